// The letters of tests/letters-today/ in a mailbox of the test mail servers, through the headers
// command and the letter view: every row shows the letter's true subject and sender, every view
// its true text, each as Python's email package reads the letter (reference.py there).

#include "mailbox/AttachmentStore.h"
#include "mailbox/ListCommands.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/ViewLetter.h"
#include "message/IdMessage.h"
#include "tests/mailbox/MailboxServerSupport.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/TestFiles.h"
#include "tests/text/LettersTodayReference.h"
#include "text/JoinLines.h"
#include "text/Trim.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::BoxSettings;
using test::FakeMailboxView;
using test::MailServers;

constexpr int kBox = 30;

TEST(LettersToday, ListedAndViewedAsPythonReadsThem) {
    const MailServers& servers = MailServers::Get();
    servers.Clear(kBox);
    const auto letters = test::PythonPieces();
    ASSERT_GE(letters.size(), 15u);
    for (const auto& [name, python] : letters) {
        servers.Deliver(
            kBox, test::ReadBytes(test::LettersTodaySourceDir() + "/tests/letters-today/" + name));
    }

    FakeMailboxView view(BoxSettings(kBox));
    MailServerConnection connection;
    test::OnlineAnswer online{connection, true};
    TIdMessage message;
    ReadHeaders(view, connection, message).Run();
    ASSERT_EQ(view.letterCount, static_cast<int>(letters.size()));

    test::TestFolder folder;
    AttachmentStore attachments(folder.Path());
    int found = 0;
    for (int row = 1; row < view.rows; ++row) {
        const std::string sender = view.GridCell(kSenderColumn, row);
        for (const auto& [name, python] : letters) {
            if (python.address != sender) {
                continue;
            }
            ++found;
            SCOPED_TRACE(name);
            EXPECT_EQ(view.GridCell(kSubjectColumn, row), Trim(python.subject));
            view.currentRow = row;
            ViewLetter(view, connection, message, attachments).Run();
            EXPECT_EQ(view.labels[MailboxLabel::Subject], Trim(python.subject));
            EXPECT_EQ(TrimRightView(JoinLines(view.text, "\n")), python.shown);
            // Only one letter has attachments: three of them.
            EXPECT_EQ(view.attachments.size(), name == "attachments-utf8-names.eml" ? 3u : 0u);
        }
    }
    EXPECT_EQ(found, static_cast<int>(letters.size()));
    servers.Clear(kBox);
}

} // namespace
} // namespace velmorant

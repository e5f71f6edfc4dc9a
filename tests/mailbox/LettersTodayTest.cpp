// The letters of tests/letters-today/ in a mailbox of the test mail servers, through the headers
// command and the letter view: every row shows the letter's true subject and sender, every view
// its true text, each as Python's email package reads the letter (reference.py there).

#include "mailbox/AttachmentStore.h"
#include "mailbox/ListCommands.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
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

    test::TestFolder folder;
    MailboxSession session(folder.Path());
    FakeMailboxView view(session, BoxSettings(kBox));
    test::OnlineAnswer online{session.Connection(), true};
    view.Run([&] { ReadHeaders(view, session).Run(); });
    ASSERT_EQ(session.LetterCount(), static_cast<int>(letters.size()));

    int found = 0;
    for (int row = 1; row < view.GridRows(); ++row) {
        const std::string sender = view.Cell(kSenderColumn, row);
        for (const auto& [name, python] : letters) {
            if (python.address != sender) {
                continue;
            }
            ++found;
            SCOPED_TRACE(name);
            EXPECT_EQ(view.Cell(kSubjectColumn, row), Trim(python.subject));
            session.SetCurrentRow(row);
            view.Run([&] { ViewLetter(view, session).Run(); });
            EXPECT_EQ(session.Shown().subject, Trim(python.subject));
            EXPECT_EQ(TrimRightView(JoinLines(session.Shown().lines, "\n")), python.shown);
            // Only one letter has attachments: three of them.
            EXPECT_EQ(session.Shown().attachments.size(),
                      name == "attachments-utf8-names.eml" ? 3u : 0u);
        }
    }
    EXPECT_EQ(found, static_cast<int>(letters.size()));
    servers.Clear(kBox);
}

} // namespace
} // namespace velmorant

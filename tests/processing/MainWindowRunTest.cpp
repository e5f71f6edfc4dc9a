// The processing run started from the main window's tool button, as the user starts it: the
// settings and rules files in the program folder, the letters in Dovecot, the workbook in
// LibreOffice.

#include "app/Unit1.h"
#include "mailbox/AttachmentStore.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "platform/system/InternetConnection.h"
#include "platform/ui/WidgetText.h"
#include "processing/ui/UnitRules.h"
#include "settings/SettingsFile.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/platform/ui/WindowParts.h"
#include "tests/processing/RunTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::DialogOf;
using test::Letter;
using test::MailServers;
using test::MessageRecorder;
using test::Part;
using test::Rows;
using test::SendersOnServer;
using test::TestFolder;
using Table = std::vector<std::vector<std::string>>;

constexpr int kBox = 26;

// The members are built before the constructor body runs, so the window already exists when the
// settings file is written, and reloadFiles() has to follow. GoogleTest makes a new fixture object
// for each test, while the mailbox on the server is shared, so it is emptied at both ends.
class MainWindowRun : public ::testing::Test {
protected:
    // Runs once, before the first fixture object. Qt needs its application object before any
    // widget, and the window is a fixture member, so the constructor body would be too late.
    static void SetUpTestSuite() {
        test::TestApplication();
        MailServers::Get().TrustAuthority();
    }

    MainWindowRun() {
        const MailServers& servers = MailServers::Get();
        servers.Clear(kBox);
        // The probe is replaced so that the result does not depend on the machine's own
        // connection.
        main.Session().Connection().SetInternetProbe([] { return true; });
        WriteSettingsFile(folder / kSettingsFileName,
                          {servers.Host(), std::to_string(servers.Pop3Port()), servers.Host(),
                           std::to_string(servers.SmtpPort()), MailServers::User(kBox),
                           servers.Password(), ""});
        // The first and third subjects hold "Заявка", the second does not. The third letter gives
        // "Имя" twice and no "Город", which covers both a repeated field and a missing one.
        for (const Letter& letter : {
                 Letter{"first@example.org",
                        "Заявка на товар",
                        {"Город: Москва", "Имя: Иван"},
                        {{"price.txt", "first price"}}},
                 Letter{"other@example.org", "Привет", {"Город: Тверь"}},
                 Letter{"second@example.org", "Заявка", {"Имя: Пётр", "Имя: Павел"}},
             }) {
            servers.Deliver(kBox, test::Compose(letter, servers.Address(kBox)));
        }
        main.show();
        main.reloadFiles();
    }
    ~MainWindowRun() override { MailServers::Get().Clear(kBox); }

    // Checks what the window shows after a run over the three letters; messagesBefore were
    // shown before the run.
    void CheckWindowAfterRun(const std::string& workbook, qsizetype messagesBefore = 0) {
        EXPECT_EQ(messages.Messages().size(), messagesBefore)
            << messages.Messages().join("\n").toStdString();
        // A value is what follows the field name, and "Имя" is given without a colon, so "Имя:
        // Иван" yields ": Иван". Of the two "Имя" lines the last wins, giving ": Павел". The
        // missing "Город" stays as an empty cell, so the name keeps its column.
        EXPECT_EQ(Rows(folder / workbook), (Table{{"EMAIL", "Город", "Имя"},
                                                  {"first@example.org", ": Москва", ": Иван"},
                                                  {"second@example.org", "", ": Павел"}}));
        EXPECT_EQ(SendersOnServer(kBox), std::multiset<std::string>{"other@example.org"});
        // The count still covers the two letters that have left the server.
        EXPECT_EQ(main.Session().LetterCount(), 3);
        EXPECT_EQ(Part<QLabel>(main, "Label3")->text(), QStringLiteral("(всего: 3)"));
        int marked = 0;
        for (int row = 1; row <= 3; ++row) {
            // The model has no header row, so letter 1 is model row 0. Whether a row should be
            // marked is decided by its sender, not by its position.
            const QAbstractItemModel& list = *Part<QTableView>(main, "StringGrid1")->model();
            const bool picked = list.index(row - 1, 1).data().toString() != "other@example.org";
            EXPECT_EQ(list.index(row - 1, 5).data().toString(),
                      picked ? QStringLiteral("Да") : QString());
            marked += picked ? 1 : 0;
        }
        // Guards the loop above: with blank sender cells every row would count as picked, giving
        // 3.
        EXPECT_EQ(marked, 2);
        // Has to be an ASSERT, because item(0) is null for an empty list and the next check
        // dereferences it.
        ASSERT_EQ(Part<QListWidget>(main, "ListView1")->count(), 1);
        EXPECT_EQ(Part<QListWidget>(main, "ListView1")->item(0)->text().toStdString(),
                  folder.Path() + kAttachmentFolderName + "/price.txt");
        EXPECT_FALSE(Part<QProgressBar>(main, "ProgressBar1")->isVisible());
        EXPECT_EQ(main.StatusText(), QString());
        // The widgets themselves, with no event processed since the run: the last letter
        // selected, the last picked letter shown.
        const QTableView& grid = *Part<QTableView>(main, "StringGrid1");
        EXPECT_EQ(grid.currentIndex().row(), 2);
        const QModelIndexList selected = grid.selectionModel()->selectedIndexes();
        // Five cells of one row are selected although the model also has a column 5, so the
        // selection stops short of the mark column.
        EXPECT_EQ(selected.size(), 5);
        for (const QModelIndex& cell : selected) {
            EXPECT_EQ(cell.row(), 2);
        }
        EXPECT_EQ(Part<QLabel>(main, "Label4")->text(), QStringLiteral("3"));
        EXPECT_EQ(Part<QLabel>(main, "Label8")->text(), QStringLiteral("second@example.org"));
        EXPECT_EQ(Part<QLabel>(main, "Label6")->text(), QStringLiteral("Заявка"));
        // The text box keeps both "Имя" lines; taking the last value does not alter the letter
        // shown.
        EXPECT_TRUE(Part<QPlainTextEdit>(main, "Memo1")
                        ->toPlainText()
                        .contains(QStringLiteral("Имя: Пётр\nИмя: Павел")))
            << Part<QPlainTextEdit>(main, "Memo1")->toPlainText().toStdString();
    }

    // Declaration order matters: the environment variable and the window both use the folder's
    // path. Destruction goes in reverse, so the window is gone before the recorder, the variable
    // and the folder.
    TestFolder folder;
    test::ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
    MessageRecorder messages;
    TMain main{folder.Path()};
};

TEST_F(MainWindowRun, ToolButtonRunsTheRulesFileIntoANewWorkbook) {
    test::WriteRules(folder.Path(), "Заявка", "", {"Город", "Имя"});
    // The constructor's reload came before the rules file was written, hence a second one.
    main.reloadFiles();
    DialogOf<TRules>(main)->workbookNameEdit->setText(QStringLiteral("orders.xlsx"));
    Part<QAction>(main, "ToolButton4")->trigger();
    CheckWindowAfterRun("orders.xlsx");
}

TEST_F(MainWindowRun, WorkbookCreatedByTheRulesFormGetsItsHeaderOnTheFirstRun) {
    // The name is typed without an extension; the form makes "orders.xls" of it.
    DialogOf<TRules>(main)->workbookNameEdit->setText(QStringLiteral("orders"));
    DialogOf<TRules>(main)->subjectEdit->setText(QStringLiteral("Заявка"));
    // Field lines are passed as Windows-1251 bytes, unlike the neighbouring edits, which take a
    // QString.
    DialogOf<TRules>(main)->SetFieldLines({Utf8ToWindows1251("Город"), Utf8ToWindows1251("Имя")});
    DialogOf<TRules>(main)->saveButton->click();
    ASSERT_EQ(messages.Messages(), QStringList{QStringLiteral("Правила обработки сохранены!")});
    // The file exists but has no cells yet, so the header found after the run was written by the
    // run.
    ASSERT_EQ(test::Inspect(folder / "orders.xls").cells.size(), 0u);
    main.reloadFiles();

    Part<QAction>(main, "ToolButton4")->trigger();
    // The message about the saved rules is already recorded, so 1 is expected and the run itself
    // may add none.
    CheckWindowAfterRun("orders.xls", 1);
}

} // namespace
} // namespace velmorant

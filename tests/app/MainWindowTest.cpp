/*
 * Tests the main window's life around its dialogs and its data folder, without a mail server.
 * Whenever the window becomes active it reads the settings and rules files again, so many tests
 * write a file, bring on an activation by closing a dialog or message box, and wait for the fields
 * to change. The fixture gives each test its own folder, key location and window. Helper objects
 * close message boxes, count activations or catch opened links while the window's own code runs.
 * The other tests cover commands, grid columns, the start of the office and the demo folder.
 */
#include "app/DemoMailbox.h"
#include "app/Unit1.h"
#include "app/UnitAbout.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "platform/system/SecretProtection.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/ui/UnitRules.h"
#include "settings/SettingsFile.h"
#include "settings/ui/UnitAdjustment.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/platform/ui/WindowParts.h"
#include "tests/support/OnlineAnswer.h"
#include "tests/support/TestFiles.h"
#include "text/Windows1251Utf8.h"

#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::DialogOf;
using test::DialogRecorder;
using test::FileMode;
using test::MessageRecorder;
using test::OnlineAnswer;
using test::Part;
using test::ReadBytes;
using test::ScopedEnvironment;
using test::TestApplication;
using test::TestFolder;
using test::WaitUntil;
using test::WhenModalShown;
using test::WriteBytes;

// The fields come in the order in which WriteSettingsFile takes them, so a test can compare the
// dialog with a file in one step. A dialog with nothing filled in equals QStringList(7), seven
// empty strings.
QStringList SettingsFields(const TAdjustment& dialog) {
    return {dialog.incomingHostEdit->text(), dialog.incomingPortEdit->text(),
            dialog.outgoingHostEdit->text(), dialog.outgoingPortEdit->text(),
            dialog.loginEdit->text(),        dialog.passwordEdit->text(),
            dialog.fullNameEdit->text()};
}

// Closes every message box that appears, counting them.
class MessageBoxCloser : public QObject {
public:
    MessageBoxCloser() {
        timer_.setInterval(5);
        // A message box holds up its caller in an event loop of its own. A timer still fires
        // inside that loop, so the box can be closed while the code under test is waiting for it.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            // The cast leaves other modal windows alone; the program's own dialogs are closed by
            // the tests through their buttons.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Closed once it has taken the activation, as a user's click would be.
                if (box->isVisible() && box->isActiveWindow()) {
                    // Count and text are taken before accept, while the box is sure to exist.
                    // Accepting hides it, so a later tick does not find it visible and count it
                    // twice.
                    ++count;
                    texts.append(box->text());
                    box->accept();
                }
            }
        });
        timer_.start();
    }
    int count = 0;
    QStringList texts;

private:
    QTimer timer_;
};

// Counts the activations a window has taken; each is handled in full (the window's reaction
// included) by the time a wait in the test sees the count go up.
class ActivationCounter : public QObject {
public:
    // Counting starts at zero when the counter is made, so activations before that moment are left
    // out. Qt drops the filter by itself when the counter is destroyed.
    explicit ActivationCounter(QWidget& window) { window.installEventFilter(this); }
    int count = 0;

protected:
    // The filter sees the event before the window does, but a test's wait can look at the count
    // only after the event has been delivered.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            ++count;
        }
        // False passes the event on; true would swallow it, and the window would never react to
        // its activation.
        return false;
    }
};

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }

    // Being visible is not enough for these tests, since the files are read on activation. Tests
    // still wait for the fields they need, rather than rely on the reading being over when this
    // returns.
    void ShowAndActivate() {
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }

    // Opens the dialog through the command and closes it with its close button, as the user
    // would, after the action.
    void OpenAndClose(void (TMain::*command)(), QPushButton* closeButton,
                      const std::function<void()>& action = {}) {
        // Has to be set up before the command runs, because the command returns only once the
        // dialog is closed. The button pointer and the action are copied into the lambda, so
        // nothing in it depends on this function's parameters.
        WhenModalShown([closeButton, action](QWidget&) {
            if (action) {
                action();
            }
            closeButton->click();
        });
        (main.*command)();
    }

    TestFolder folder;
    // Keeps the key that protects the password inside the test's folder instead of the user's own
    // data directory. It stands before the window so that the variable is set when the window is
    // built and restored only after it is gone.
    ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
    TMain main{folder.Path()};
};

TEST_F(MainWindow, FirstStartInAnEmptyFolder) {
    ShowAndActivate();
    // The settings file is created by the first activation, so its appearance shows that the
    // activation has got as far as the settings.
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(folder / kSettingsFileName); }));

    const std::vector<std::string> headings = {"№",        "От",           "Тема",
                                               "Получено", "Размер(байт)", "Удалено"};
    const QAbstractItemModel& list = *Part<QTableView>(main, "StringGrid1")->model();
    for (int column = 0; column < 6; ++column) {
        EXPECT_EQ(list.headerData(column, Qt::Horizontal).toString(),
                  QString::fromStdString(headings[column]));
        EXPECT_EQ(list.index(0, column).data().toString(), "");
    }
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(ReadBytes(folder / kSettingsFileName), "");
    // Octal 0600 lets only the owner read and write the file, which matters because it will hold a
    // password.
    EXPECT_EQ(FileMode(folder / kSettingsFileName), 0600u);
    EXPECT_EQ(SettingsFields(*DialogOf<TAdjustment>(main)), QStringList(7));
    EXPECT_TRUE(DialogOf<TRules>(main)->FieldLines().empty());
    EXPECT_TRUE(DialogOf<TRules>(main)->workbookNameEdit->text().isEmpty());
    // Only the settings file is created at the first start; a missing rules file stays missing.
    EXPECT_FALSE(std::filesystem::exists(folder / "StructField.txt"));
    EXPECT_EQ(main.Session().LetterCount(), 0);
}

// The demo's data folder as velmorant-demo-data makes it: the window says it is the demo
// mailbox, and its first activation reads back the settings (the protected password included)
// and the rules it was written with.
TEST(DemoMailboxWindow, SaysSoInTheTitleAndLoadsTheDemoSettingsAndRules) {
    // This test has no fixture, so it sets up the application, the folder and the key location
    // itself, in the order the fixture uses.
    TestApplication();
    TestFolder folder;
    ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
    const std::string data = folder.Path() + "data/";
    // One host is given for both servers, so "localhost" turns up twice in the fields below, once
    // with each port.
    WriteDemoFolder(data, {"localhost", "40110", "40025", "box01", "d3m0-pa55"});
    EXPECT_EQ(FileMode(data + kSettingsFileName), 0600u);
    // The password must not stand in the file as plain text, yet the dialog has to show it again
    // after the activation.
    EXPECT_EQ(ReadBytes(data + kSettingsFileName).find("d3m0-pa55"), std::string::npos);

    TMain main(data);
    EXPECT_EQ(main.windowTitle(), QString::fromUtf8(kDemoWindowTitle));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_TRUE(WaitUntil(
        [&] { return !DialogOf<TAdjustment>(main)->incomingHostEdit->text().isEmpty(); }));
    EXPECT_EQ(SettingsFields(*DialogOf<TAdjustment>(main)),
              (QStringList{"localhost", "40110", "localhost", "40025", "box01", "d3m0-pa55",
                           QString::fromUtf8("Отдел заявок")}));
    const TRules& rules = *DialogOf<TRules>(main);
    EXPECT_EQ(rules.workbookNameEdit->text(), QString::fromUtf8(kDemoWorkbookName));
    EXPECT_EQ(rules.subjectEdit->text(), QString::fromUtf8(kDemoSubject));
    // FieldLines returns Windows-1251 bytes, while the edit fields hold Unicode; hence the two
    // kinds of expected text.
    EXPECT_EQ(rules.FieldLines(),
              (std::vector<std::string>{Utf8ToWindows1251("Имя:"), Utf8ToWindows1251("Телефон:"),
                                        Utf8ToWindows1251("Город:")}));

    // Any other folder keeps the normal title.
    std::filesystem::remove(data + kDemoMarkerFileName);
    // The title is settled when the window is built, so a new window is made over the same folder
    // after the marker file is gone.
    EXPECT_EQ(TMain(data).windowTitle(), QStringLiteral("Velmorant Главное окно"));
}

TEST_F(MainWindow, ClosingADialogReloadsTheSettingsDroppingUnsavedEdits) {
    // The last value is given as Windows-1251 bytes and must reach the dialog as the Unicode text
    // "Имя".
    WriteSettingsFile(folder / kSettingsFileName, {"pop.mail.ru", "110", "smtp.mail.ru", "25",
                                                   "user", "secret", "\xC8\xEC\xFF"});
    ShowAndActivate();
    ASSERT_TRUE(WaitUntil(
        [&] { return DialogOf<TAdjustment>(main)->incomingHostEdit->text() == "pop.mail.ru"; }));
    const QStringList saved = {"pop.mail.ru", "110", "smtp.mail.ru", "25", "user", "secret", "Имя"};
    EXPECT_EQ(SettingsFields(*DialogOf<TAdjustment>(main)), saved);

    // The edits are made while the dialog is open and dropped by closing it without saving. The
    // main window then becomes active again and fills the fields from the file.
    OpenAndClose(&TMain::openSettings, DialogOf<TAdjustment>(main)->closeButton, [&] {
        DialogOf<TAdjustment>(main)->incomingHostEdit->setText(QStringLiteral("edited, not saved"));
        DialogOf<TAdjustment>(main)->passwordEdit->clear();
    });
    EXPECT_TRUE(WaitUntil([&] { return SettingsFields(*DialogOf<TAdjustment>(main)) == saved; }));

    // An empty file empties every field at the next activation, whichever window closed.
    WriteBytes(folder / kSettingsFileName, "");
    // The About dialog has nothing to do with settings, which shows that the reload hangs on the
    // window's activation and not on the dialog that closed.
    OpenAndClose(&TMain::showAbout, DialogOf<TAbout>(main)->CloseButton);
    EXPECT_TRUE(
        WaitUntil([&] { return SettingsFields(*DialogOf<TAdjustment>(main)) == QStringList(7); }));
}

TEST_F(MainWindow, ClosingAMessageBoxReloadsTheSettings) {
    ShowAndActivate();
    // Written after the first activation, so only a further one can bring the new host into the
    // dialog.
    WriteBytes(folder / kSettingsFileName, "changed.host\r\n");
    // Must exist before ShowMessage, which does not return until the box is closed.
    MessageBoxCloser closer;
    ShowMessage(QStringLiteral("Почта отправлена!"));
    EXPECT_EQ(closer.count, 1);
    EXPECT_TRUE(WaitUntil(
        [&] { return DialogOf<TAdjustment>(main)->incomingHostEdit->text() == "changed.host"; }));
}

TEST_F(MainWindow, RulesListKeepsItsLengthOverSeveralOpenings) {
    // The first character of a line says what it holds: & the workbook, # the subject, @ the
    // sender, * a field. The line with % adds no field, and the spaces around the first field's
    // name are dropped, so three fields come out of seven lines.
    WriteBytes(folder / "StructField.txt",
               "& orders.xls\r\n# \xC7\xE0\xFF\xE2\xEA\xE0\r\n@ \r\n"
               "*   \xD4\xE0\xEC\xE8\xEB\xE8\xFF  \r\n% \xEF\xF0\xEE\xEF\xF3\xF1\xEA\r\n"
               "* \xC3\xEE\xF0\xEE\xE4:\r\n* \xD2\xE5\xEB\xE5\xF4\xEE\xED\r\n");
    ShowAndActivate();
    const std::vector<std::string> fields = {
        "\xD4\xE0\xEC\xE8\xEB\xE8\xFF", "\xC3\xEE\xF0\xEE\xE4:", "\xD2\xE5\xEB\xE5\xF4\xEE\xED"};
    ASSERT_TRUE(WaitUntil([&] { return DialogOf<TRules>(main)->FieldLines() == fields; }));
    // Made after the first activation, so it starts at 0: opening 0 waits for a count above 0,
    // opening 1 for one above 1. Each pass thus sees a reading of its own.
    const ActivationCounter activations(main);
    for (int opening = 0; opening < 3; ++opening) {
        OpenAndClose(&TMain::openRules, DialogOf<TRules>(main)->closeButton);
        // The window is active again and has read the rules file once more.
        ASSERT_TRUE(WaitUntil([&] { return activations.count > opening; }));
        // If a reading added to the list instead of replacing it, the three fields would already
        // be six after the first opening.
        EXPECT_EQ(DialogOf<TRules>(main)->FieldLines(), fields);
    }
    EXPECT_EQ(DialogOf<TRules>(main)->fieldList->toPlainText(),
              QStringLiteral("Фамилия\nГород:\nТелефон"));
    EXPECT_EQ(DialogOf<TRules>(main)->workbookNameEdit->text(), QStringLiteral("orders.xls"));
    EXPECT_EQ(DialogOf<TRules>(main)->subjectEdit->text(), QStringLiteral("Заявка"));
    EXPECT_EQ(DialogOf<TRules>(main)->senderEdit->text(), QString());
}

// With a rules file the window starts the office a run needs as soon as it is activated, and
// without one it starts none. The start is stopped at its first step here: that it was asked
// for is what counts.
TEST_F(MainWindow, OfficeStartsWhenTheWindowOpensWithRules) {
    OfficeProcess& process = main.ProcessingOffice().Process();
    const std::function<std::string()> pipeName = process.NextPipeName;
    std::atomic<int> starts{0};
    // Counts the attempt and then throws, which ends the start before any office process is
    // launched. The counter is atomic because the start need not run on the test's thread.
    process.NextPipeName = [&starts]() -> std::string {
        ++starts;
        throw std::runtime_error("no office in this test");
    };
    const ActivationCounter activations(main);
    ShowAndActivate();
    // Waiting for a finished activation gives the zero below its meaning; checked earlier, it
    // would hold simply because nothing had happened yet.
    ASSERT_TRUE(WaitUntil([&] { return activations.count > 0; }));
    EXPECT_EQ(starts, 0) << "no rules, no office";

    WriteBytes(folder / "StructField.txt", "& orders.xls\r\n# x\r\n@ \r\n* y\r\n");
    OpenAndClose(&TMain::showAbout, DialogOf<TAbout>(main)->CloseButton);
    EXPECT_TRUE(WaitUntil([&] { return starts > 0; }));
    // Shut down while the replacement is still in place. The replacement refers to the local
    // counter, so the original function is put back before the counter goes out of scope.
    main.ProcessingOffice().Shutdown();
    process.NextPipeName = pipeName;
}

TEST_F(MainWindow, RulesButtonNeedsTheInternetButTheMenuItemDoesNot) {
    struct Case {
        bool online;
        QAction* command;
        QStringList messages;
        QStringList dialogs;
    };
    // The same dialog is reached in two ways: offline the button gives a message and opens
    // nothing, while the menu item opens the rules; online the button opens them too.
    const Case cases[] = {
        {false,
         Part<QAction>(main, "ToolButton3"),
         {QStringLiteral("Нет соединения с интернетом!")},
         {}},
        {false, Part<QAction>(main, "N7"), {}, {QStringLiteral("TRules")}},
        {true, Part<QAction>(main, "ToolButton3"), {}, {QStringLiteral("TRules")}},
    };
    for (const Case& item : cases) {
        // The answer and both recorders are made anew for each case, so one case's messages and
        // dialogs do not count for the next.
        OnlineAnswer internet(main.Session().Connection(), item.online);
        MessageRecorder messages;
        DialogRecorder dialogs;
        item.command->trigger();
        EXPECT_EQ(messages.Messages(), item.messages) << item.command->objectName().toStdString();
        EXPECT_EQ(dialogs.Opened(), item.dialogs) << item.command->objectName().toStdString();
    }
}

TEST_F(MainWindow, CommandsOpenTheirDialogs) {
    DialogRecorder dialogs;
    // The toolbar button and the menu item for the settings are both tried, hence "TAdjustment"
    // twice; the recorded order follows the order of this list.
    for (QAction* command : {Part<QAction>(main, "ToolButton1"), Part<QAction>(main, "N1"),
                             Part<QAction>(main, "N5"), Part<QAction>(main, "ToolButton12")}) {
        command->trigger();
    }
    EXPECT_EQ(dialogs.Opened(), (QStringList{"TAdjustment", "TAdjustment", "TAbout", "TNewMail"}));
}

// Closing a message box activates the window again, and that activation fails in the same way. If
// each failure were shown, every closed box would bring up the next one without end, so the
// message is held back until an activation succeeds.
TEST_F(MainWindow, FailedActivationIsShownOnceUntilAnActivationSucceeds) {
    // A password line long enough to need the key, and a damaged key.
    WriteBytes(folder / kSettingsFileName,
               "h\r\n1\r\nh\r\n1\r\nu\r\n" + std::string(80, 'A') + "\r\n\r\n");
    // Nothing has created the key's folder in this fresh test directory yet, and the damaged key
    // cannot be written without it.
    std::filesystem::create_directories(folder.Path() + "keys/velmorant");
    WriteBytes(SecretKeyPath(), "damaged");

    // Has to be in place before the window is shown, because the failure puts up its box during
    // the activation.
    MessageBoxCloser closer;
    ShowAndActivate();
    ASSERT_TRUE(WaitUntil([&] { return closer.count > 0; }));
    // Counts from here on, so the wait after the About dialog sees that dialog's activation and
    // not the earlier ones.
    const ActivationCounter activations(main);
    OpenAndClose(&TMain::showAbout, DialogOf<TAbout>(main)->CloseButton);
    // The activation after the dialog is over, with the same failure: nothing shown.
    ASSERT_TRUE(WaitUntil([&] { return activations.count > 0; }));
    EXPECT_EQ(closer.count, 1);
    EXPECT_TRUE(closer.texts.value(0).contains(QString::fromStdString(SecretKeyPath())));

    // Without a key the line reads as the older form, and activation succeeds again.
    std::filesystem::remove(SecretKeyPath());
    OpenAndClose(&TMain::showAbout, DialogOf<TAbout>(main)->CloseButton);
    // The login is the fifth line of the file; seeing it in the dialog proves that the settings
    // were read, and so that the activation succeeded.
    ASSERT_TRUE(WaitUntil([&] { return DialogOf<TAdjustment>(main)->loginEdit->text() == "u"; }));

    // The same failure later is shown again.
    WriteBytes(SecretKeyPath(), "damaged");
    OpenAndClose(&TMain::showAbout, DialogOf<TAbout>(main)->CloseButton);
    // The count goes from 1 to 2 because the success in between made the same failure worth
    // showing again.
    EXPECT_TRUE(WaitUntil([&] { return closer.count == 2; }));
}

TEST_F(MainWindow, ExitCommandsCloseTheWindow) {
    // Closing leaves the window object alive, so the second pass can show the same window again
    // and try the other command on it.
    for (QAction* command : {Part<QAction>(main, "ToolButton7"), Part<QAction>(main, "N2")}) {
        ShowAndActivate();
        command->trigger();
        EXPECT_FALSE(main.isVisible()) << command->objectName().toStdString();
    }
}

// A column the user moves keeps its heading and its cells, also when the list is drawn again.
TEST_F(MainWindow, MovedColumnsKeepTheirHeadingsAndCells) {
    ShowAndActivate();
    QTableView& grid = *Part<QTableView>(main, "StringGrid1");
    // Moves only the place on the screen: the visual order becomes 2, 0, 1, 3, 4, 5, while the
    // model's column numbers stay as they were.
    grid.horizontalHeader()->moveSection(2, 0); // "Тема" to the front
    main.reloadFiles();
    main.Session().Letters().SetListed(3, std::nullopt);
    main.Session().Letters().Row(3).subject = "Тема письма";
    main.View().LetterRowsChanged(1, 3);

    // Turns the leftmost place into the model's column, which is 2 after the move. The heading and
    // the cell are then both asked for with that number.
    const int front = grid.horizontalHeader()->logicalIndex(0);
    EXPECT_EQ(grid.model()->headerData(front, Qt::Horizontal).toString(), QStringLiteral("Тема"));
    EXPECT_EQ(grid.model()->index(2, front).data().toString(), QStringLiteral("Тема письма"));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("№"));
    // The number column is now drawn second but is still the model's column 0; model row 2 is the
    // third letter, so its cell reads "3".
    EXPECT_EQ(grid.model()->index(2, 0).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(grid.model()->rowCount(), 3);

    main.Session().Letters().SetListed(0, std::nullopt);
    // From 1 to 0 is an empty range, the way to report a listing without letters; the grid must
    // then drop all three rows.
    main.View().LetterRowsChanged(1, 0);
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

// Receives the URLs the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt finds this slot by its name at run time, so it must stay a slot, in a class with
    // Q_OBJECT, and match the string given to setUrlHandler.
    void Open(const QUrl& url) { opened.append(url); }
};

TEST_F(MainWindow, AboutLinkOpensTheProgramsPage) {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    // Shown with show, which returns at once, so the test itself can go on to click the link.
    DialogOf<TAbout>(main)->show();
    QTest::mouseClick(DialogOf<TAbout>(main)->SiteLabel, Qt::LeftButton);
    // The handler is removed while the catcher still exists; left in place, it would point to a
    // destroyed object after the test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QString::fromLatin1(kProgramWebPage))});
}

} // namespace
} // namespace velmorant

#include "MainWindowTest.moc"

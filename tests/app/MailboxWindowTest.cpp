/*
 * Drives the program's main window through its actions against test mail servers and checks what
 * the user sees: grid, labels, letter text, messages, dialogs, saved files. The fixture ties one
 * numbered box on those servers to one window; a test empties the box, delivers letters, triggers
 * commands and compares the widgets with what was delivered or with what is left on the server.
 * Settings go straight into the settings dialog, so they must be in place before a command that
 * connects. The last test swaps the incoming server for a scripted one, to see the window while a
 * command waits.
 */
#include "app/Unit1.h"
#include "clients/IdPOP3.h"
#include "compose/ui/UnitNewMail.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "platform/ui/WidgetText.h"
#include "settings/ui/UnitAdjustment.h"
#include "tests/mailbox/ConnectionFaults.h"
#include "tests/mailbox/MailboxServerSupport.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/platform/ui/WindowParts.h"
#include "tests/support/CodePageText.h"
#include "tests/support/OnlineAnswer.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "text/CyrillicCodePages.h"
#include "text/Windows1251Utf8.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::BoxSettings;
using test::DialogOf;
using test::DialogRecorder;
using test::Koi8r;
using test::MailServers;
using test::MakeLetter;
using test::MessageRecorder;
using test::OnlineAnswer;
using test::Part;
using test::ReadBytes;
using test::TestApplication;
using test::TestFolder;

// Goes through the same conversion as the window's commands, so a comparison with its result shows
// that a command converted the text once, not that the conversion table is right. Widget text is
// turned into the converter's form first and back afterwards.
QString Koi(const QString& text) {
    return ToWidgetText(Win_KoiConvert(FromWidgetText(text)));
}

// The main window over one test box, its commands run as the user runs them: through their
// actions, so an error ends the command with a message.
class MailboxWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }

    // Has to come before Deliver, which sends to the box remembered here. Emptying the box first
    // keeps letters of an earlier use out of the counts, and the settings then point the window at
    // that box.
    void UseBox(int box) {
        this->box = box;
        MailServers::Get().Clear(box);
        DialogOf<TAdjustment>(main)->SetSettings(BoxSettings(box));
    }
    void Deliver(const std::string& letter) const { MailServers::Get().Deliver(box, letter); }

    QTableView& Grid() const { return *Part<QTableView>(main, "StringGrid1"); }
    // Rows count from 1, as the letters do, while the model counts from 0; columns count from 0 in
    // both. Cell(1, 2) therefore reads the model's index (0, 2), the subject of the first letter.
    QString Cell(int row, int column) const {
        return Grid().model()->index(row - 1, column).data().toString();
    }
    // Returns the first matching row, or 0 when no row has the subject. 0 is never a real row, so
    // a caller can test for it before passing the result to Cell or ClickRow.
    int RowWithSubject(const QString& subject) const {
        for (int row = 1; row <= Grid().model()->rowCount(); ++row) {
            if (Cell(row, 2) == subject) {
                return row;
            }
        }
        return 0;
    }
    // A click on the row's subject cell.
    void ClickRow(int row) {
        const QModelIndex cell = Grid().model()->index(row - 1, 2);
        Grid().setCurrentIndex(cell);
        // No mouse event is made, so the signal is sent by hand; setting the current cell alone
        // would not emit it.
        emit Grid().clicked(cell);
    }
    QStringList Attachments() const {
        QStringList items;
        for (int index = 0; index < Part<QListWidget>(main, "ListView1")->count(); ++index) {
            items.append(Part<QListWidget>(main, "ListView1")->item(index)->text());
        }
        return items;
    }
    // Nothing of a command is left behind: normal cursor, empty status, no progress.
    void ExpectIdle() const {
        // Qt keeps override cursors on a stack, so a null pointer here means that each one a
        // command set has been restored.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(main.StatusText(), "");
        EXPECT_FALSE(Part<QProgressBar>(main, "ProgressBar1")->isVisible());
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // window takes its path, and the online answer needs the window's connection. Moving them
    // would use a member before it is built.
    TestFolder folder;
    MessageRecorder messages;
    TMain main{folder.Path()};
    // Makes the window's connection count as online, so the tests do not depend on the network of
    // the machine.
    OnlineAnswer online{main.Session().Connection(), true};
    int box = 0;
};

// Walks one window through listing, reading, converting, saving and replying, then through a
// second letter. The steps build on each other: each command works on the row clicked or the
// letter opened before it.
TEST_F(MailboxWindow, ListViewSaveConvertAndReplyThroughTheWindow) {
    UseBox(13);
    // The subject has a space at each end and must be shown without them. The date 14:03:09 +0300
    // is expected as 11:03:09, the same moment with the three hours of the offset taken off.
    Deliver(MakeLetter("From: Polka <polka@example.ru>\nSubject: " + Koi8r(" Отчёт ") +
                           "\nDate: Tue, 05 Mar 2024 14:03:09 +0300\n"
                           "Content-Type: text/plain; charset=koi8-r",
                       Koi8r("Привет") + "\nsecond line\n"));
    Deliver(MakeLetter("From: b@example.com\nSubject: plain\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"b\"",
                       "--b\nContent-Type: text/plain\n\nhello\n"
                       "--b\nContent-Type: application/octet-stream; name=\"data.bin\"\n"
                       "Content-Transfer-Encoding: base64\n\nAAECAw==\n--b--\n"));

    Part<QAction>(main, "ToolButton10")->trigger();
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
    ExpectIdle();
    EXPECT_EQ(main.Session().LetterCount(), 2);
    EXPECT_EQ(Part<QLabel>(main, "Label3")->text(), "(всего: 2)");
    ASSERT_EQ(Grid().model()->rowCount(), 2);
    // The order of the listing is not assumed, so the row is looked up. The check that follows
    // stops the test on 0, which would otherwise become model row -1.
    const int report = RowWithSubject("Отчёт");
    ASSERT_NE(report, 0);
    EXPECT_EQ(
        (QStringList{Cell(report, 0), Cell(report, 1), Cell(report, 3), Cell(report, 5)}),
        (QStringList{QString::number(report), "polka@example.ru", "05 мар. 2024 11:03:09", ""}));

    // A click selects columns 0 to 4 of the row.
    ClickRow(report);
    const QModelIndexList selected = Grid().selectionModel()->selectedIndexes();
    // Five different indexes, all in one row and none in column 5, can only be columns 0 to 4 of
    // the six.
    EXPECT_EQ(selected.size(), 5);
    for (const QModelIndex& item : selected) {
        EXPECT_EQ(item.row(), report - 1);
        EXPECT_NE(item.column(), 5);
    }

    Part<QAction>(main, "ToolButton9")->trigger();
    ExpectIdle();
    // The line break that ends the letter is not shown: "second line" closes the text without one.
    EXPECT_EQ(Part<QPlainTextEdit>(main, "Memo1")->toPlainText(), "Привет\nsecond line");
    EXPECT_EQ(Part<QLabel>(main, "Label4")->text(), QString::number(report));
    EXPECT_EQ(Part<QLabel>(main, "Label6")->text(), "Отчёт");
    EXPECT_EQ(Part<QLabel>(main, "Label8")->text(), "polka@example.ru");
    EXPECT_EQ(Part<QLabel>(main, "Label11")->text(), "05 мар. 2024 11:03:09");

    // The text converted by hand, then saved as it stands.
    Part<QAction>(main, "Windows1251Koi8r1")->trigger();
    // Only the Cyrillic line is passed through Koi for the expected text; the plain ASCII line
    // must come through the conversion unchanged.
    EXPECT_EQ(Part<QPlainTextEdit>(main, "Memo1")->toPlainText(), Koi("Привет") + "\nsecond line");
    // Converts the text back, so the file saved next holds the readable letter and not the
    // converted one.
    Part<QAction>(main, "Koi8rWindows12512")->trigger();
    Part<QAction>(main, "N10")->trigger();
    EXPECT_EQ(messages.Messages().last(), "Письмо сохранено!");
    const std::string rule(58, '-');
    // The file is compared byte by byte, in Windows-1251 and with CR LF line ends, although the
    // memo holds Unicode text with plain line feeds. The first rule runs straight into the date
    // line; only the closing rule has a line end of its own.
    EXPECT_EQ(ReadBytes(folder / "LettersFrom.txt"),
              Utf8ToWindows1251(rule +
                                "Получено: 05 мар. 2024 11:03:09\r\nОт: "
                                "polka@example.ru\r\nТема: Отчёт\r\n\r\nПривет\r\n"
                                "second line\r\n" +
                                rule + "\r\n"));

    // The reply fills the compose dialog and opens it.
    DialogRecorder dialogs;
    Part<QAction>(main, "N9")->trigger();
    EXPECT_EQ(dialogs.Opened(), QStringList{"TNewMail"});
    EXPECT_EQ(DialogOf<TNewMail>(main)->addressEdit->text(), "polka@example.ru");
    EXPECT_EQ(DialogOf<TNewMail>(main)->subjectEdit->text(), "RE: Отчёт");
    EXPECT_EQ(DialogOf<TNewMail>(main)->letterText->toPlainText(),
              "-----Исходное письмо-----\nОт: polka@example.ru\nПолучено: 05 мар. 2024 "
              "11:03:09\nТема: Отчёт\n\nПривет\nsecond line");

    // The other letter: its text part and its attachment in the folder beside the program.
    ClickRow(RowWithSubject("plain"));
    Part<QAction>(main, "ToolButton9")->trigger();
    EXPECT_EQ(Part<QPlainTextEdit>(main, "Memo1")->toPlainText(), "hello");
    EXPECT_EQ(Attachments(), QStringList{QString::fromStdString(folder / "Attach/data.bin")});
    // The length is given because the first byte is zero: built from the literal alone, the string
    // would end there and be empty.
    EXPECT_EQ(ReadBytes(folder / "Attach/data.bin"), std::string("\0\1\2\3", 4));

    // The grid's subject converted twice in a row is converted twice; the label stays.
    const QString subject = Cell(report, 2);
    ClickRow(report);
    Part<QAction>(main, "WinKoi8r1")->trigger();
    Part<QAction>(main, "WinKoi8r1")->trigger();
    EXPECT_EQ(Cell(report, 2),
              ToWidgetText(Win_KoiConvert(Win_KoiConvert(FromWidgetText(subject)))));
    // Clicking a row selects it without opening it, so the label still belongs to the letter
    // opened last, "plain".
    EXPECT_EQ(Part<QLabel>(main, "Label6")->text(), "plain");
}

// Today's letters listed through the window: their true subjects, and columns that start at
// their given widths and grow until no text of the grid is cut.
TEST_F(MailboxWindow, GridShowsDecodedSubjectsAndCutsNoText) {
    UseBox(31);
    for (const char* name : {"gmail-alternative-utf8-base64.eml",
                             "yandex-alternative-utf8-base64.eml", "koi8r-classic.eml"}) {
        Deliver(test::ReadBytes(test::SourceDir() + "/tests/letters-today/" + name));
    }
    Part<QAction>(main, "ToolButton10")->trigger();
    EXPECT_TRUE(messages.Messages().isEmpty()) << messages.Messages().join("|").toStdString();
    ASSERT_EQ(Grid().model()->rowCount(), 3);
    for (const QString& subject :
         {QStringLiteral("Заявка на поставку оборудования для цеха №2"),
          QStringLiteral("Заявка: поставка в Алматы 🚚"), QStringLiteral("Заявка на I квартал")}) {
        EXPECT_NE(RowWithSubject(subject), 0) << subject.toStdString();
    }
    EXPECT_EQ(Cell(RowWithSubject(QStringLiteral("Заявка на I квартал")), 3),
              QStringLiteral("24 янв. 2024 03:12:30"));

    // The text of a cell starts after a margin on each side, as the item delegate draws it.
    QTableView& grid = Grid();
    // Qt's item delegate leaves the style's focus margin plus one pixel on each side of the text.
    // With a margin of 2 that makes 2 * (2 + 1) = 6 pixels.
    const int margins =
        2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1);
    const int startWidths[] = {43, 182, 391, 118, 79, 57};
    for (int column = 0; column < 6; ++column) {
        EXPECT_GE(grid.columnWidth(column), startWidths[column]) << column;
        const QString heading = grid.model()->headerData(column, Qt::Horizontal).toString();
        // The heading is measured in the header's font and the cells below in the grid's, since
        // the two can differ.
        EXPECT_LE(grid.horizontalHeader()->fontMetrics().horizontalAdvance(heading) + margins,
                  grid.columnWidth(column))
            << heading.toStdString();
        for (int row = 1; row <= 3; ++row) {
            const QString text = Cell(row, column);
            EXPECT_LE(grid.fontMetrics().horizontalAdvance(text) + margins,
                      grid.columnWidth(column))
                << text.toStdString();
        }
    }
}

// The faults of tests/mailbox/ConnectionFaults.h, as the commands over a fake view show them.
TEST_F(MailboxWindow, FailuresAreShownInOrderAndLeaveTheWindowAsItWas) {
    UseBox(14);
    for (const test::ConnectionFault& fault : test::ConnectionFaults()) {
        SCOPED_TRACE(fault.name);
        // Taken afresh in each pass, so a fault spoils working settings and does not add to the
        // fault before it.
        ConnectionSettings settings = BoxSettings(box);
        fault.spoil(settings);
        DialogOf<TAdjustment>(main)->SetSettings(settings);
        // A letter is put in the grid by hand, so that a failed listing which cleared or redrew
        // the rows would be noticed by the "kept" check below.
        main.Session().Letters().SetListed(1, std::nullopt);
        main.Session().Letters().Row(1).subject = "kept";
        main.View().LetterRowsChanged(1, 1);
        OnlineAnswer answer(main.Session().Connection(), fault.online);
        // The recorder gathers messages over all passes; remembering the count lets mid(before)
        // pick out those of this fault alone.
        const qsizetype before = messages.Messages().size();
        DialogRecorder dialogs;
        Part<QAction>(main, "ToolButton10")->trigger();
        std::vector<std::string> shown;
        for (const QString& text : messages.Messages().mid(before)) {
            shown.push_back(text.toStdString());
        }
        test::ExpectShown(shown, fault);
        EXPECT_EQ(dialogs.Opened(),
                  fault.opensSettings ? QStringList{"TAdjustment"} : QStringList{});
        EXPECT_EQ(Cell(1, 2), "kept");
        EXPECT_FALSE(main.Session().Connection().Pop3().IsConnected());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (!fault.online) {
            ExpectIdle();
        }
    }
    // Nothing listed yet: the delete commands and the save refuse without connecting.
    const int before = static_cast<int>(messages.Messages().size());
    Part<QAction>(main, "N8")->trigger();
    Part<QAction>(main, "ToolButton16")->trigger();
    Part<QAction>(main, "ToolButton17")->trigger();
    EXPECT_EQ(messages.Messages().mid(before),
              (QStringList(3, "Нет отображённых заголовков писем!")));
}

// Rows keep their numbers after a delete, while the server's list gets shorter, and POP3 numbers
// letters anew in each session. With a in row 1 and c in row 3, the server no longer has a number
// 3 once a is gone, yet row 3 must still lead to c.
TEST_F(MailboxWindow, DeletesMarkTheirRowsAndReachTheRightLetters) {
    UseBox(15);
    // Each body repeats its subject, so the text shown later tells which letter was really
    // fetched.
    for (const char* subject : {"a", "b", "c"}) {
        Deliver(MakeLetter(std::string("Subject: ") + subject, std::string(subject) + "\n"));
    }
    // A count alone lists nothing, so the deletes still refuse.
    Part<QAction>(main, "ToolButton8")->trigger();
    EXPECT_EQ(messages.Messages().last(), "Число писем на вашем почтовом сервере - 3");
    Part<QAction>(main, "N8")->trigger();
    EXPECT_EQ(messages.Messages().last(), "Нет отображённых заголовков писем!");

    Part<QAction>(main, "ToolButton10")->trigger();
    const int a = RowWithSubject("a");
    const int c = RowWithSubject("c");
    ClickRow(a);
    Part<QAction>(main, "N8")->trigger();
    ExpectIdle();
    EXPECT_EQ(Cell(a, 5), "Да");
    // Marking the row is not enough: by the time the command returns, the letter must be gone from
    // the server too.
    EXPECT_EQ(MailServers::Get().List(box).size(), 2u);

    ClickRow(c);
    Part<QAction>(main, "ToolButton9")->trigger();
    EXPECT_EQ(Part<QPlainTextEdit>(main, "Memo1")->toPlainText(), "c");

    // By now a is already deleted, so this command has only b and c left to remove, and must
    // finish with all three rows marked.
    Part<QAction>(main, "ToolButton16")->trigger();
    ExpectIdle();
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(Cell(row, 5), "Да") << row;
    }
    EXPECT_TRUE(MailServers::Get().List(box).empty());
}

TEST_F(MailboxWindow, TheWindowKeepsPaintingWhileAServerIsSlow) {
    // A POP3 server that takes its time over the count; the SMTP side is the test server's.
    test::ScriptedServer server;
    // The refused CAPA leaves the client to log in with USER and PASS. A count of 0 then means no
    // letter is asked for, so QUIT follows STAT directly.
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .SendLine("-ERR")
        .Expect("USER box")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK")
        .Expect("STAT")
        .Wait(600)
        .SendLine("+OK 0 0")
        .Expect("QUIT")
        .SendLine("+OK")
        .ExpectClose();
    server.Start();
    ConnectionSettings settings = BoxSettings(16);
    settings.incomingHost = "127.0.0.1";
    settings.incomingPort = std::to_string(server.Port());
    settings.login = "box";
    settings.password = "secret";
    DialogOf<TAdjustment>(main)->SetSettings(settings);

    QString statusSeen;
    bool busySeen = false;
    // Must fire before the server's delayed answer to STAT. If the command blocked the event loop,
    // the timer could not run before the checks, and statusSeen would still be empty and busySeen
    // false.
    QTimer::singleShot(200, [&] {
        statusSeen = main.StatusText();
        busySeen = QApplication::overrideCursor() != nullptr;
    });
    Part<QAction>(main, "ToolButton10")->trigger();
    // The timer ran inside the command, while it waited for the server.
    EXPECT_EQ(statusSeen, "Чтение заголовков писем...");
    EXPECT_TRUE(busySeen);
    EXPECT_EQ(Part<QLabel>(main, "Label3")->text(), "(всего: 0)");
    EXPECT_TRUE(server.Finish().empty());
}

} // namespace
} // namespace velmorant

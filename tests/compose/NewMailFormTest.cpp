// The compose dialog inside the program: the reply of the letter view prefills it, and its send
// button sends with the main window's connection, settings and message.

#include "app/Unit1.h"
#include "compose/ui/UnitNewMail.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MailboxView.h"
#include "settings/ui/UnitAdjustment.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/platform/ui/WindowParts.h"
#include "tests/support/MailServers.h"
#include "tests/support/OnlineAnswer.h"
#include "tests/support/TestFiles.h"
#include "text/Windows1251Utf8.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <memory>

namespace velmorant {
namespace {

using test::DialogOf;
using test::DialogRecorder;
using test::MailServers;
using test::MessageRecorder;
using test::OnlineAnswer;
using test::Part;

// This program's own box (tests/support/MailServers.h).
constexpr int kBox = 29;

// Each test gets a whole main window working in its own folder. The folder members are declared
// above the window, and TearDown destroys the window first, so the directory outlives everything
// that may still write to it.
class NewMailInProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::TestApplication(); }

    void SetUp() override { window = std::make_unique<TMain>(folder); }
    void TearDown() override { window.reset(); }

    const test::TestFolder scratch;
    const std::string folder = scratch.Path();
    std::unique_ptr<TMain> window;
};

TEST_F(NewMailInProgram, ReplyReplacesTheTextAndFillsAddressAndSubject) {
    TNewMail& form = *DialogOf<TNewMail>(*window);
    // Text and address are filled beforehand to show that a reply replaces them and does not add
    // to them.
    form.letterText->setPlainText(QStringLiteral("набранное раньше"));
    form.addressEdit->setText(QStringLiteral("old@example.ru"));
    // The shown letter is set by hand instead of being fetched, and the view is then told of the
    // change. The text in Memo1 is put in after that, so the update cannot overwrite it.
    ShownLetter& shown = window->Session().Shown();
    shown.number = 1;
    shown.sender = "ivan@example.ru";
    // 5 March 2024 14:03:09.
    shown.received = 45356 + (14 * 3600 + 3 * 60 + 9) / 86400.0;
    shown.subject = "Вопрос";
    window->View().ShownLetterChanged();
    // The text as the user left it in the text area.
    Part<QPlainTextEdit>(*window, "Memo1")->setPlainText(QStringLiteral("Первая строка\nВторая"));
    // Has to exist before the reply is made, as it records the dialogs opened from then on.
    DialogRecorder dialogs;

    window->replyToLetter();

    EXPECT_EQ(dialogs.Opened(), QStringList{QStringLiteral("TNewMail")});
    // Formatted with the program's own function and month names: the test is about where the date
    // goes in the quoted header, not about how it looks.
    const QString received =
        QString::fromStdString(ListDate(shown.received, window->Session().Months()));
    EXPECT_EQ(form.letterText->toPlainText(), QStringLiteral("-----Исходное письмо-----\n"
                                                             "От: ivan@example.ru\n"
                                                             "Получено: ") +
                                                  received +
                                                  QStringLiteral("\nТема: Вопрос\n"
                                                                 "\n"
                                                                 "Первая строка\n"
                                                                 "Вторая"));
    EXPECT_EQ(form.addressEdit->text(), QStringLiteral("ivan@example.ru"));
    EXPECT_EQ(form.subjectEdit->text(), QStringLiteral("RE: Вопрос"));
}

// The file names are Unicode in the form: a Cyrillic attachment path must reach the file system
// and the log as typed.
TEST_F(NewMailInProgram, SendButtonSendsWithTheMainWindowsConnection) {
    const MailServers& servers = MailServers::Get();
    servers.TrustAuthority();
    // The connection data is typed into the fields of the settings dialog, and the send has to
    // pick it up from there. The compose form is given none of it.
    TAdjustment& settings = *DialogOf<TAdjustment>(*window);
    settings.incomingHostEdit->setText(QString::fromStdString(servers.Host()));
    settings.incomingPortEdit->setText(QString::number(servers.Pop3Port()));
    settings.outgoingHostEdit->setText(QString::fromStdString(servers.Host()));
    settings.outgoingPortEdit->setText(QString::number(servers.SmtpPort()));
    settings.loginEdit->setText(QString::fromStdString(MailServers::User(kBox)));
    settings.passwordEdit->setText(QString::fromStdString(servers.Password()));

    TNewMail& form = *DialogOf<TNewMail>(*window);
    const std::string attachment = folder + "отчёт за март.txt";
    test::WriteBytes(attachment, "report\n");
    form.addressEdit->setText(QString::fromStdString(servers.Address(kBox)));
    form.subjectEdit->setText(QStringLiteral("Проверка"));
    form.attachmentEdit->setText(QString::fromStdString(attachment));
    form.letterText->setPlainText(QStringLiteral("Текст «письма»\n"));
    const OnlineAnswer online(window->Session().Connection(), true);

    // While the send runs (its messages come from inside it) neither a second click nor a
    // close can act.
    form.show();
    QStringList messages;
    // The handler is called from within the click on the send button, so its checks run while the
    // send is still under way. Both ways of closing the form, the exit button and reject(), must
    // do nothing at that moment.
    const MessageHandler previous = SetMessageHandler([&](const QString& text) {
        messages.append(text);
        EXPECT_FALSE(form.sendButton->isEnabled());
        form.exitButton->click();
        form.reject();
        EXPECT_TRUE(form.isVisible());
    });
    form.sendButton->click();
    // The handler holds references to locals of this test, so the previous one goes back as soon
    // as the send is over.
    SetMessageHandler(previous);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Почта отправлена!")});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Отправлено 1 писем. "));
    EXPECT_TRUE(form.sendButton->isEnabled());
    // The text as it came back through both code-page tables, its line break kept.
    EXPECT_EQ(form.letterText->toPlainText(), QStringLiteral("Текст <письма>\n"));
    // No override cursor may be left behind once the send has finished.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The record of sent letters is kept in Windows-1251, so the expected pieces are converted
    // before the search. Its line ends are CR LF, although the form uses a bare line feed.
    const std::string record = test::ReadBytes(folder + "LettersTo.txt");
    EXPECT_NE(record.find(Utf8ToWindows1251("Вложение: " + attachment + "\r\n")),
              std::string::npos);
    EXPECT_NE(record.find(Utf8ToWindows1251("\r\n\r\nТекст <письма>\r\n---")), std::string::npos);

    // A missing attachment leads to one message naming the full path, and the form stays open for
    // a correction.
    const std::string missing = folder + "нет такого.pdf";
    form.attachmentEdit->setText(QString::fromStdString(missing));
    const MessageRecorder recorder;
    form.sendButton->click();
    EXPECT_EQ(recorder.Messages(), QStringList{QString::fromStdString(
                                       "Файл для вложения не найден или не читается: " + missing)});
    // The same button that was ignored during the send closes the form now.
    form.exitButton->click();
    EXPECT_FALSE(form.isVisible());
    // Empties the mailbox, so that the letter delivered here is not found by a later test.
    servers.Clear(kBox);
}

} // namespace
} // namespace velmorant

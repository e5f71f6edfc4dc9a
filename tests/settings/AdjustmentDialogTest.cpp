/*
 * Drives the TAdjustment dialog through its own widgets: the tests fill the fields, click the save
 * button and then look at the bytes of the settings file, the dialog's result and the recorded
 * messages. Round trips save first, clear or change the widgets, and load the file again, so that
 * a value seen afterwards must have come from the file. The fixture gives each test its own
 * folder, which holds the settings and serves as the base of XDG_DATA_HOME, so saved files and
 * keys do not pass from one test to the next.
 */
#include "platform/system/SecretProtection.h"
#include "settings/PasswordLine.h"
#include "settings/ui/UnitAdjustment.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::MessageRecorder;
using test::ReadBytes;
using test::ScopedEnvironment;
using test::TestApplication;
using test::TestFolder;
using test::WriteBytes;

const QString kMissingField =
    QStringLiteral("Не все поля для соединения с почтовым сервером заполнены!");

class AdjustmentDialog : public ::testing::Test {
protected:
    // Widgets need an application object, and the dialog is a member of the fixture. The
    // application is therefore made before the first fixture object is constructed.
    static void SetUpTestSuite() { TestApplication(); }

    // Sets the seven text fields in the order of their lines in the file. QStringList::value gives
    // an empty string past the end of the list, so Fill({}) clears all seven, Fill({"typed"}) sets
    // the first and clears the rest, and six values leave the full name empty. The security boxes
    // are not touched.
    void Fill(const QStringList& values) {
        QLineEdit* fields[] = {dialog.incomingHostEdit, dialog.incomingPortEdit,
                               dialog.outgoingHostEdit, dialog.outgoingPortEdit,
                               dialog.loginEdit,        dialog.passwordEdit,
                               dialog.fullNameEdit};
        for (int index = 0; index < 7; ++index) {
            fields[index]->setText(values.value(index));
        }
    }

    // The order of these members matters: the folder must exist before its path is used, and the
    // environment must be changed before the dialog is built. They are destroyed in reverse, so
    // the dialog goes before its folder.
    TestFolder folder;
    ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
    TAdjustment dialog{folder.Path()};
    MessageRecorder messages;
};

TEST_F(AdjustmentDialog, EachEmptyRequiredFieldStopsTheSaveWithOneMessage) {
    const std::string before = "kept\r\n";
    WriteBytes(dialog.SettingsFilePath(), before);
    // Fields in the order they are checked; a blank-only field counts as empty.
    const QStringList filled = {"pop.mail.ru", "110", "smtp.mail.ru", "25", "login", "pw"};
    // Each round keeps the fields before the chosen one valid, makes that one blank and clears
    // those after it. For index 4 the hosts and ports are good while login and password are both
    // missing, and still just one message may appear. The full name is not in the list, as it is
    // not required.
    for (int empty = 0; empty < filled.size(); ++empty) {
        QStringList values = filled;
        values[empty] = QStringLiteral("  \t ");
        for (int later = empty + 1; later < values.size(); ++later) {
            values[later].clear();
        }
        Fill(values);
        // Resets what an earlier round may have left, so the check of the result below speaks for
        // this click.
        dialog.setResult(0);
        // The recorder collects over all rounds, so the new message is counted from here.
        const qsizetype shown = messages.Messages().size();
        dialog.saveButton->click();
        EXPECT_EQ(messages.Messages().size(), shown + 1) << "field " << empty;
        EXPECT_EQ(messages.Messages().last(), kMissingField);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        // The old bytes must survive: the fields have to be checked before the file is opened for
        // writing.
        EXPECT_EQ(ReadBytes(dialog.SettingsFilePath()), before);
    }
}

TEST_F(AdjustmentDialog, SaveWritesTheFileAndClosesAndActivationReadsItBack) {
    // Blanks around a value are cut before it is stored, in the password too: " x " comes back as
    // "x". The empty full name does not stop the save.
    Fill({" pop.mail.ru ", "110 ", "smtp.mail.ru", " 25", "user", " x ", ""});
    dialog.saveButton->click();
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    Fill({});
    dialog.LoadSettingsFile();
    EXPECT_EQ(dialog.incomingHostEdit->text(), QStringLiteral("pop.mail.ru"));
    EXPECT_EQ(dialog.incomingPortEdit->text(), QStringLiteral("110"));
    EXPECT_EQ(dialog.outgoingPortEdit->text(), QStringLiteral("25"));
    EXPECT_EQ(dialog.passwordEdit->text(), QStringLiteral("x"));
    EXPECT_EQ(dialog.fullNameEdit->text(), QString());
}

TEST_F(AdjustmentDialog, RussianTextIsStoredInWindows1251) {
    Fill({"почта.рф", "110", "smtp", "25", "Иван", "пароль", "Иван Петров"});
    dialog.saveButton->click();
    const std::string content = ReadBytes(dialog.SettingsFilePath());
    // Windows-1251 takes one byte a character: eight for the host and two for CRLF make the ten
    // compared here. UTF-8 would need fifteen for the host alone.
    EXPECT_EQ(content.substr(0, 10), "\xEF\xEE\xF7\xF2\xE0.\xF0\xF4\r\n");
    // The line ends on both sides make this match the full name as a whole line.
    EXPECT_NE(content.find("\r\n\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2\r\n"), std::string::npos);
    Fill({});
    dialog.LoadSettingsFile();
    EXPECT_EQ(dialog.passwordEdit->text(), QStringLiteral("пароль"));
    EXPECT_EQ(dialog.fullNameEdit->text(), QStringLiteral("Иван Петров"));
}

TEST_F(AdjustmentDialog, MissingFileIsCreatedEmptyAndTheFieldsKeepTheirText) {
    Fill({"typed"});
    // Nothing has been saved in this folder yet. Loading creates the file, and its lack of lines
    // must not wipe what the user has typed.
    dialog.LoadSettingsFile();
    EXPECT_EQ(ReadBytes(dialog.SettingsFilePath()), "");
    EXPECT_EQ(dialog.incomingHostEdit->text(), QStringLiteral("typed"));
}

TEST_F(AdjustmentDialog, FailedWriteIsReportedAndTheDialogStaysOpen) {
    // The "missing/" folder is never created, so the settings file in it cannot be opened. The six
    // required fields are filled below because an empty one would stop the save before it reached
    // the write.
    TAdjustment unwritable(folder.Path() + "missing/");
    QLineEdit* fields[] = {unwritable.incomingHostEdit, unwritable.incomingPortEdit,
                           unwritable.outgoingHostEdit, unwritable.outgoingPortEdit,
                           unwritable.loginEdit,        unwritable.passwordEdit};
    for (QLineEdit* field : fields) {
        field->setText(QStringLiteral("v"));
    }
    unwritable.setResult(0);
    unwritable.saveButton->click();
    // Asserted, not just expected, since first() below needs a message to look at. That message
    // must name the file that could not be written.
    ASSERT_EQ(messages.Messages().size(), 1);
    EXPECT_TRUE(messages.Messages().first().contains(
        QString::fromStdString(unwritable.SettingsFilePath())));
    EXPECT_NE(unwritable.result(), QDialog::Accepted);
}

TEST_F(AdjustmentDialog, EachServerHasItsSecurityChoiceSavedAfterTheSevenLines) {
    for (QComboBox* box : {dialog.incomingSecurityBox, dialog.outgoingSecurityBox}) {
        ASSERT_EQ(box->count(), 4);
        EXPECT_EQ(box->itemText(0), QStringLiteral("Автоматически"));
        EXPECT_EQ(box->itemText(1), QStringLiteral("SSL/TLS"));
        EXPECT_EQ(box->itemText(2), QStringLiteral("STARTTLS"));
        EXPECT_EQ(box->itemText(3), QStringLiteral("Без шифрования"));
        EXPECT_EQ(box->currentIndex(), 0) << "the default asks for TLS";
    }
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("IncomingSecurityBox")),
              dialog.incomingSecurityBox);
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("OutgoingSecurityBox")),
              dialog.outgoingSecurityBox);
    EXPECT_TRUE(dialog.plainTextNote->text().contains(QStringLiteral("открытым текстом")));

    Fill({"pop", "110", "smtp", "25", "user", "pw", ""});
    dialog.incomingSecurityBox->setCurrentIndex(3);
    dialog.outgoingSecurityBox->setCurrentIndex(1);
    dialog.saveButton->click();
    const std::string content = ReadBytes(dialog.SettingsFilePath());
    // A rfind limited to position 0 tests for a prefix. The password line depends on the key and
    // is not compared; the checks cover the lines before it and those after it.
    EXPECT_EQ(content.rfind("pop\r\n110\r\nsmtp\r\n25\r\nuser\r\n", 0), 0u);
    // After the password line and the empty full name.
    EXPECT_EQ(content.substr(content.size() - 19), "\r\n\r\nnone\r\nssl/tls\r\n");

    // Both boxes go back to the default, so None (index 3) and ImplicitTLS (index 1) below can
    // only come from the file.
    dialog.incomingSecurityBox->setCurrentIndex(0);
    dialog.outgoingSecurityBox->setCurrentIndex(0);
    dialog.LoadSettingsFile();
    EXPECT_EQ(dialog.Settings().incomingSecurity, ConnectionSecurity::None);
    EXPECT_EQ(dialog.Settings().outgoingSecurity, ConnectionSecurity::ImplicitTLS);
}

// The key of the saved password is gone: the field stays empty and says so, the settings say the
// password is unreadable until one is typed, and the dialog asks for it before saving.
TEST_F(AdjustmentDialog, UnreadablePasswordIsAskedForAgain) {
    Fill({"pop", "110", "smtp", "25", "user", "secret", ""});
    dialog.saveButton->click();
    // Also shows that the save made a key at this path, since unlink fails on a missing file.
    ASSERT_EQ(::unlink(SecretKeyPath().c_str()), 0);

    dialog.LoadSettingsFile();
    EXPECT_EQ(dialog.passwordEdit->text(), QString());
    EXPECT_FALSE(dialog.passwordEdit->placeholderText().isEmpty());
    EXPECT_TRUE(dialog.Settings().passwordUnreadable);
    // An unreadable password must not cost the other settings: the login is still loaded.
    EXPECT_EQ(dialog.Settings().login, "user");

    dialog.passwordEdit->setText(QStringLiteral("secret"));
    // Typing is enough to clear the mark; no save has happened yet.
    EXPECT_FALSE(dialog.Settings().passwordUnreadable);
    // The old key is gone, so this save has to work with a new one for the load after it to read
    // the password back.
    dialog.saveButton->click();
    dialog.LoadSettingsFile();
    EXPECT_EQ(dialog.passwordEdit->text(), QStringLiteral("secret"));
    EXPECT_FALSE(dialog.Settings().passwordUnreadable);
    EXPECT_TRUE(dialog.passwordEdit->placeholderText().isEmpty());
}

TEST_F(AdjustmentDialog, PasswordShowsAsterisks) {
    EXPECT_EQ(dialog.passwordEdit->echoMode(), QLineEdit::Password);
    // The masking character comes from the style, so the field's own style is asked, with the
    // field passed along for a style that decides by widget.
    EXPECT_EQ(dialog.passwordEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                      nullptr, dialog.passwordEdit),
              '*');
}

} // namespace
} // namespace velmorant

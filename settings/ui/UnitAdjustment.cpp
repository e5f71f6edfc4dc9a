/*
 * Builds the connection settings dialog and moves its values between the controls and the settings
 * file. The constructor only lays out the controls; LoadSettingsFile fills them and has to be
 * called separately. Saving collects the controls through Settings(), checks the required values
 * and writes the file before accepting the dialog, while closing rejects it without writing.
 * passwordUnreadable_ carries the news of a password that could not be decrypted from loading to
 * the next reading of the controls.
 */
#include "settings/ui/UnitAdjustment.h"

#include "platform/system/TextFile.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"
#include "text/Trim.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace velmorant {

namespace {

// One row of a security box. The caption and hint are UTF-8 literals and are converted when the
// box is filled.
struct SecurityChoice {
    ConnectionSecurity security;
    const char* caption;
    const char* hint;
};

// In the order of ConnectionSecurity, which is the order of the box's items.
constexpr SecurityChoice kSecurityChoices[] = {
    {ConnectionSecurity::Automatic, "Автоматически",
     "SSL/TLS на портах 995 и 465, на других портах обязательно STARTTLS (STLS); без шифрования "
     "только с сервером на этом компьютере"},
    {ConnectionSecurity::ImplicitTLS, "SSL/TLS", "Защищённое соединение с самого начала"},
    {ConnectionSecurity::StartTLS, "STARTTLS",
     "Соединение переводится в защищённое командой STARTTLS (STLS); без неё программа не входит"},
    {ConnectionSecurity::None, "Без шифрования",
     "Логин, пароль и письма передаются открытым текстом"},
};

// Items are added in table order, so an item's index is also its index in kSecurityChoices;
// Security relies on this to read the choice back.
QComboBox* MakeSecurityBox(QWidget* parent, const char* name, int left, int top, int width) {
    auto* box = Named(new QComboBox(parent), name);
    for (const SecurityChoice& choice : kSecurityChoices) {
        box->addItem(QString::fromUtf8(choice.caption));
        box->setItemData(box->count() - 1, QString::fromUtf8(choice.hint), Qt::ToolTipRole);
    }
    // The height is taken from the widget style's size hint; the caller fixes just the position
    // and width.
    box->setGeometry(left, top, width, box->sizeHint().height());
    return box;
}

// Uses the enum value as the item index. A new ConnectionSecurity value therefore needs its row at
// the matching position in kSecurityChoices, or the box would show a different choice from the one
// set.
void SetSecurity(QComboBox& box, ConnectionSecurity security) {
    box.setCurrentIndex(static_cast<int>(security));
}

// Qt reports -1 when no item is selected; that must not be used as a table index, so it reads as
// Automatic.
ConnectionSecurity Security(const QComboBox& box) {
    const int index = box.currentIndex();
    return index < 0 ? ConnectionSecurity::Automatic : kSecurityChoices[index].security;
}

} // namespace

TAdjustment::TAdjustment(const std::string& folder, QWidget* parent)
    : QDialog(parent), folder_(folder) {
    Named(this, "TAdjustment");
    setWindowTitle(QStringLiteral("Настройка подключения "));
    SetWindowButtons(this, Qt::Dialog);
    // The dialog's 636 x 243 with every control where it always stood; the security choices take
    // the free row above the buttons, and the note on plain text a row below them.
    setFixedSize(636, 286);

    // This group fills the dialog and is the parent of what follows. Qt's default Tab order is the
    // order of creation, so moving these blocks around also changes how the keyboard steps through
    // the fields.
    settingsGroup = Named(new QGroupBox(this), "GroupBox1");
    settingsGroup->setGeometry(0, 0, 636, 286);

    incomingGroup =
        Named(new QGroupBox(QStringLiteral("Сервер входящей почты"), settingsGroup), "GroupBox2");
    // Controls inside the group are placed from its own corner: incomingHostEdit at 60, 24 stands
    // at 68, 48 in the dialog.
    incomingGroup->setGeometry(8, 24, 305, 57);
    // An asterisk marks the settings MissingSettings asks for when both servers are needed. The
    // full name and the security choices have none, so a change to that list should be matched in
    // the labels.
    incomingHostLabel = MakeLabel(incomingGroup, "Label1", "* Домен", 6, 28);
    incomingHostEdit = MakeEdit(incomingGroup, "Edit4", 60, 24, 121);
    incomingPortLabel = MakeLabel(incomingGroup, "Label2", "* Порт", 186, 28);
    incomingPortEdit = MakeEdit(incomingGroup, "Edit1", 234, 24, 65);

    outgoingGroup =
        Named(new QGroupBox(QStringLiteral("Сервер исходящей почты"), settingsGroup), "GroupBox3");
    // The left edge at 312 falls just inside incomingGroup's right end (8 + 305 = 313), so the two
    // frames meet without a gap.
    outgoingGroup->setGeometry(312, 24, 305, 57);
    outgoingHostLabel = MakeLabel(outgoingGroup, "Label3", "* Домен", 6, 28);
    outgoingHostEdit = MakeEdit(outgoingGroup, "Edit2", 60, 24, 137);
    outgoingPortLabel = MakeLabel(outgoingGroup, "Label4", "* Порт", 200, 28);
    outgoingPortEdit = MakeEdit(outgoingGroup, "Edit3", 244, 24, 57);

    loginLabel = MakeLabel(settingsGroup, "Label5", "* Имя входа  (login)", 16, 92);
    loginEdit = MakeEdit(settingsGroup, "Edit5", 152, 88, 121);
    passwordLabel = MakeLabel(settingsGroup, "Label6", "* Пароль", 296, 92);
    passwordEdit = MakeEdit(settingsGroup, "Edit6", 360, 88, 121);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // Typed password characters show as "*".
    passwordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    fullNameLabel = MakeLabel(settingsGroup, "Label7", "Имя Фамилия", 16, 128);
    fullNameEdit = MakeEdit(settingsGroup, "Edit7", 152, 124, 329);

    incomingSecurityLabel =
        MakeLabel(settingsGroup, "IncomingSecurityLabel", "Защита POP3", 16, 162);
    incomingSecurityBox = MakeSecurityBox(settingsGroup, "IncomingSecurityBox", 152, 158, 137);
    outgoingSecurityLabel =
        MakeLabel(settingsGroup, "OutgoingSecurityLabel", "Защита SMTP", 296, 162);
    outgoingSecurityBox = MakeSecurityBox(settingsGroup, "OutgoingSecurityBox", 380, 158, 137);

    saveButton = MakeButton(settingsGroup, "BitBtn1", "Сохранить", QStyle::SP_DialogSaveButton);
    saveButton->setGeometry(206, 192, 91, 33);
    closeButton = MakeButton(settingsGroup, "BitBtn2", "Закрыть", QStyle::SP_DialogCloseButton);
    closeButton->setGeometry(312, 192, 89, 33);

    plainTextNote = MakeLabel(settingsGroup, "PlainTextNote",
                              "«Без шифрования»: логин, пароль и письма идут по сети открытым "
                              "текстом, и их может прочитать любой на пути до сервера. Выбирайте "
                              "его, только если сервер не умеет шифровать, а сети до него вы "
                              "доверяете.",
                              16, 234, 604);
    plainTextNote->setWordWrap(true);
    // The wrapped note has a fixed space: it runs from 234 to 278, below the buttons, which end at
    // 225, and inside the dialog's 286. A longer text needs both this height and the dialog's
    // raised.
    plainTextNote->setFixedHeight(44);

    // Saving can throw, for instance when the file cannot be written, and Qt does not support
    // exceptions leaving a slot, so both handlers are wrapped in Guarded.
    connect(saveButton, &QPushButton::clicked, this, Guarded([this] { saveSettings(); }));
    connect(closeButton, &QPushButton::clicked, this, Guarded([this] { closeDialog(); }));
}

// The parts are joined without a separator, so a non-empty folder must end in a slash: "data/"
// gives "data/MailConnext.txt", but "data" gives "dataMailConnext.txt".
std::string TAdjustment::SettingsFilePath() const {
    return folder_ + kSettingsFileName;
}

// Without a file the controls keep what they show, and just an empty file is created. Exceptions
// from reading or creating the file pass to the caller.
void TAdjustment::LoadSettingsFile() {
    const std::string path = SettingsFilePath();
    if (FileExists(path)) {
        SetSettings(ReadSettingsFile(path));
    } else {
        CreateEmptySettingsFile(path);
    }
}

// Returns the text as typed, since trimming is left to WriteSettingsFile. passwordUnreadable is
// reported only while the password field is blank: once a new password is typed the settings count
// as readable, although passwordUnreadable_ itself stays set until the next SetSettings.
ConnectionSettings TAdjustment::Settings() const {
    return ConnectionSettings{
        .incomingHost = FieldText(*incomingHostEdit),
        .incomingPort = FieldText(*incomingPortEdit),
        .outgoingHost = FieldText(*outgoingHostEdit),
        .outgoingPort = FieldText(*outgoingPortEdit),
        .login = FieldText(*loginEdit),
        .password = FieldText(*passwordEdit),
        .fullName = FieldText(*fullNameEdit),
        .incomingSecurity = Security(*incomingSecurityBox),
        .outgoingSecurity = Security(*outgoingSecurityBox),
        .passwordUnreadable = passwordUnreadable_ && TrimView(FieldText(*passwordEdit)).empty(),
    };
}

void TAdjustment::SetSettings(const ConnectionSettings& settings) {
    SetFieldText(*incomingHostEdit, settings.incomingHost);
    SetFieldText(*incomingPortEdit, settings.incomingPort);
    SetFieldText(*outgoingHostEdit, settings.outgoingHost);
    SetFieldText(*outgoingPortEdit, settings.outgoingPort);
    SetFieldText(*loginEdit, settings.login);
    SetFieldText(*passwordEdit, settings.password);
    SetFieldText(*fullNameEdit, settings.fullName);
    SetSecurity(*incomingSecurityBox, settings.incomingSecurity);
    SetSecurity(*outgoingSecurityBox, settings.outgoingSecurity);
    // The empty password field alone cannot show that decryption failed, so the flag is kept
    // beside it.
    passwordUnreadable_ = settings.passwordUnreadable;
    // The prompt shows only while the field is empty; the null string removes one left by an
    // earlier call.
    passwordEdit->setPlaceholderText(passwordUnreadable_ ? QStringLiteral("введите пароль заново")
                                                         : QString());
}

void TAdjustment::saveSettings() {
    const ConnectionSettings settings = Settings();
    // The default asks for both servers. It also stops an unreadable password from being
    // overwritten with an empty one, as a blank password field fails this test.
    if (!HasRequiredSettings(settings)) {
        ShowMessage(QStringLiteral("Не все поля для соединения с почтовым сервером заполнены!"));
        return;
    }
    WriteSettingsFile(SettingsFilePath(), settings);
    // Reached only after the file is written: if writing throws, the dialog stays open with the
    // user's input.
    accept();
}

void TAdjustment::closeDialog() {
    reject();
}

} // namespace velmorant

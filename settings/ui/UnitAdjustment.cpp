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

QComboBox* MakeSecurityBox(QWidget* parent, const char* name, int left, int top, int width) {
    auto* box = Named(new QComboBox(parent), name);
    for (const SecurityChoice& choice : kSecurityChoices) {
        box->addItem(QString::fromUtf8(choice.caption));
        box->setItemData(box->count() - 1, QString::fromUtf8(choice.hint), Qt::ToolTipRole);
    }
    box->setGeometry(left, top, width, box->sizeHint().height());
    return box;
}

void SetSecurity(QComboBox& box, ConnectionSecurity security) {
    box.setCurrentIndex(static_cast<int>(security));
}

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

    GroupBox1 = Named(new QGroupBox(this), "GroupBox1");
    GroupBox1->setGeometry(0, 0, 636, 286);

    GroupBox2 =
        Named(new QGroupBox(QStringLiteral("Сервер входящей почты"), GroupBox1), "GroupBox2");
    GroupBox2->setGeometry(8, 24, 305, 57);
    Label1 = MakeLabel(GroupBox2, "Label1", "* Домен", 6, 28);
    Edit4 = MakeEdit(GroupBox2, "Edit4", 60, 24, 121);
    Label2 = MakeLabel(GroupBox2, "Label2", "* Порт", 186, 28);
    Edit1 = MakeEdit(GroupBox2, "Edit1", 234, 24, 65);

    GroupBox3 =
        Named(new QGroupBox(QStringLiteral("Сервер исходящей почты"), GroupBox1), "GroupBox3");
    GroupBox3->setGeometry(312, 24, 305, 57);
    Label3 = MakeLabel(GroupBox3, "Label3", "* Домен", 6, 28);
    Edit2 = MakeEdit(GroupBox3, "Edit2", 60, 24, 137);
    Label4 = MakeLabel(GroupBox3, "Label4", "* Порт", 200, 28);
    Edit3 = MakeEdit(GroupBox3, "Edit3", 244, 24, 57);

    Label5 = MakeLabel(GroupBox1, "Label5", "* Имя входа  (login)", 16, 92);
    Edit5 = MakeEdit(GroupBox1, "Edit5", 152, 88, 121);
    Label6 = MakeLabel(GroupBox1, "Label6", "* Пароль", 296, 92);
    Edit6 = MakeEdit(GroupBox1, "Edit6", 360, 88, 121);
    Edit6->setEchoMode(QLineEdit::Password);
    // Typed password characters show as "*".
    Edit6->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Label7 = MakeLabel(GroupBox1, "Label7", "Имя Фамилия", 16, 128);
    Edit7 = MakeEdit(GroupBox1, "Edit7", 152, 124, 329);

    incomingSecurityLabel = MakeLabel(GroupBox1, "IncomingSecurityLabel", "Защита POP3", 16, 162);
    incomingSecurityBox = MakeSecurityBox(GroupBox1, "IncomingSecurityBox", 152, 158, 137);
    outgoingSecurityLabel = MakeLabel(GroupBox1, "OutgoingSecurityLabel", "Защита SMTP", 296, 162);
    outgoingSecurityBox = MakeSecurityBox(GroupBox1, "OutgoingSecurityBox", 380, 158, 137);

    BitBtn1 = MakeButton(GroupBox1, "BitBtn1", "Сохранить", QStyle::SP_DialogSaveButton);
    BitBtn1->setGeometry(206, 192, 91, 33);
    BitBtn2 = MakeButton(GroupBox1, "BitBtn2", "Закрыть", QStyle::SP_DialogCloseButton);
    BitBtn2->setGeometry(312, 192, 89, 33);

    plainTextNote = MakeLabel(GroupBox1, "PlainTextNote",
                              "«Без шифрования»: логин, пароль и письма идут по сети открытым "
                              "текстом, и их может прочитать любой на пути до сервера. Выбирайте "
                              "его, только если сервер не умеет шифровать, а сети до него вы "
                              "доверяете.",
                              16, 234, 604);
    plainTextNote->setWordWrap(true);
    plainTextNote->setFixedHeight(44);

    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
}

std::string TAdjustment::SettingsFilePath() const {
    return folder_ + kSettingsFileName;
}

void TAdjustment::LoadSettingsFile() {
    const std::string path = SettingsFilePath();
    if (FileExists(path)) {
        SetSettings(ReadSettingsFile(path));
    } else {
        CreateEmptySettingsFile(path);
    }
}

ConnectionSettings TAdjustment::Settings() const {
    return ConnectionSettings{
        .incomingHost = FieldText(*Edit4),
        .incomingPort = FieldText(*Edit1),
        .outgoingHost = FieldText(*Edit2),
        .outgoingPort = FieldText(*Edit3),
        .login = FieldText(*Edit5),
        .password = FieldText(*Edit6),
        .fullName = FieldText(*Edit7),
        .incomingSecurity = Security(*incomingSecurityBox),
        .outgoingSecurity = Security(*outgoingSecurityBox),
        .passwordUnreadable = passwordUnreadable_ && TrimView(FieldText(*Edit6)).empty(),
    };
}

void TAdjustment::SetSettings(const ConnectionSettings& settings) {
    SetFieldText(*Edit4, settings.incomingHost);
    SetFieldText(*Edit1, settings.incomingPort);
    SetFieldText(*Edit2, settings.outgoingHost);
    SetFieldText(*Edit3, settings.outgoingPort);
    SetFieldText(*Edit5, settings.login);
    SetFieldText(*Edit6, settings.password);
    SetFieldText(*Edit7, settings.fullName);
    SetSecurity(*incomingSecurityBox, settings.incomingSecurity);
    SetSecurity(*outgoingSecurityBox, settings.outgoingSecurity);
    passwordUnreadable_ = settings.passwordUnreadable;
    Edit6->setPlaceholderText(passwordUnreadable_ ? QStringLiteral("введите пароль заново")
                                                  : QString());
}

void TAdjustment::BitBtn1Click() {
    const ConnectionSettings settings = Settings();
    if (!HasRequiredSettings(settings)) {
        ShowMessage(QStringLiteral("Не все поля для соединения с почтовым сервером заполнены!"));
        return;
    }
    WriteSettingsFile(SettingsFilePath(), settings);
    accept();
}

void TAdjustment::BitBtn2Click() {
    reject();
}

} // namespace velmorant

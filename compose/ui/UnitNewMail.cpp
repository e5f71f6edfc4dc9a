#include "compose/ui/UnitNewMail.h"

#include "compose/AddressWorkbook.h"
#include "compose/NewMailSend.h"
#include "platform/system/TextFile.h"
#include "platform/ui/BusyCursor.h"
#include "platform/ui/CommandGuard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"
#include "platform/workbook/SpreadsheetApplication.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace velmorant {

namespace {

// A button that shows only a picture; its accessible name says what it does, since there is no
// caption to read.
QPushButton* MakePictureButton(QWidget* parent, const char* name) {
    auto* button = Named(new QPushButton(parent), name);
    button->setIcon(parent->style()->standardIcon(QStyle::SP_DirOpenIcon));
    button->setToolTip(QStringLiteral("Выбрать файл"));
    button->setAccessibleName(QStringLiteral("Выбрать файл"));
    button->setAutoDefault(false);
    button->setFixedSize(25, 25);
    return button;
}

// The form as the send sees it.
class NewMailForm final : public NewMailView {
public:
    NewMailForm(TNewMail& form, const NewMailServices& services)
        : form_(form), services_(services) {}
    ~NewMailForm() override { SetBusyCursor(false); }

    void SetStatusText(const std::string& text) override {
        form_.SetStatusText(QString::fromStdString(text));
        form_.StatusBar1->repaint();
    }
    void SetBusyCursor(bool busy) override { velmorant::SetBusyCursor(busy); }
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    void ShowMessage(const std::string& text) override {
        velmorant::ShowMessage(QString::fromStdString(text));
    }
    ConnectionSettings Settings() override {
        return services_.settings ? services_.settings() : ConnectionSettings{};
    }
    void OpenSettingsDialog() override {
        if (services_.openSettings)
            services_.openSettings();
    }

    bool OneAddressMode() const override { return form_.RadioButton1->isChecked(); }
    std::string RecipientText() const override { return FieldText(*form_.Edit1); }
    // The two file names are Unicode text in the form, not letter text.
    std::string AddressWorkbookPath() const override {
        return QFile::encodeName(form_.Edit3->text()).toStdString();
    }
    std::string SubjectText() const override { return FieldText(*form_.Edit2); }
    std::string AttachmentPath() const override {
        return QFile::encodeName(form_.Edit4->text()).toStdString();
    }
    std::string AttachmentText() const override { return FieldText(*form_.Edit4); }
    std::vector<std::string> TextLines() const override {
        // A last line break ends the last line; it opens no empty line of its own.
        return SplitLines(FromWidgetText(form_.Memo1->toPlainText()));
    }
    void SetTextLines(const std::vector<std::string>& lines) override {
        std::vector<std::string> shown = lines;
        // The send gives back the lines it took: a last line break stays where it was.
        if (form_.Memo1->toPlainText().endsWith(QLatin1Char('\n')))
            shown.emplace_back();
        form_.Memo1->setPlainText(ToWidgetLines(shown));
    }

private:
    TNewMail& form_;
    const NewMailServices& services_;
};

// Marks a send as running and keeps the two buttons off meanwhile: the send lets pending events
// through between letters, and a second click must not start a second send over the same
// connection.
class SendRunning {
public:
    SendRunning(bool& running, std::initializer_list<QPushButton*> buttons)
        : running_(running), buttons_(buttons) {
        running_ = true;
        for (QPushButton* button : buttons_)
            button->setEnabled(false);
    }
    ~SendRunning() {
        running_ = false;
        for (QPushButton* button : buttons_)
            button->setEnabled(true);
    }
    SendRunning(const SendRunning&) = delete;
    SendRunning& operator=(const SendRunning&) = delete;

private:
    bool& running_;
    std::vector<QPushButton*> buttons_;
};

} // namespace

TNewMail::TNewMail(CalcOffice& office, QWidget* parent) : QDialog(parent), office_(office) {
    Named(this, "TNewMail");
    setWindowTitle(QStringLiteral("Отправка почты"));
    SetWindowButtons(this, Qt::Dialog);
    resize(560, 480);

    GroupBox1 = Named(new QGroupBox(QStringLiteral("Кому"), this), "GroupBox1");
    RadioButton1 = Named(new QRadioButton(QStringLiteral("Один адрес (имя@домен.xx)"), GroupBox1),
                         "RadioButton1");
    RadioButton1->setChecked(true);
    Edit1 = Named(new QLineEdit(GroupBox1), "Edit1");
    RadioButton2 = Named(new QRadioButton(QStringLiteral("Массив адресов (файл EXCEL)"), GroupBox1),
                         "RadioButton2");
    Edit3 = Named(new QLineEdit(GroupBox1), "Edit3");
    Edit3->setReadOnly(true);
    BitBtn4 = MakePictureButton(GroupBox1, "BitBtn4");
    auto* recipients = new QGridLayout(GroupBox1);
    recipients->addWidget(RadioButton1, 0, 0);
    recipients->addWidget(Edit1, 0, 1);
    recipients->addWidget(RadioButton2, 1, 0);
    recipients->addWidget(Edit3, 1, 1);
    recipients->addWidget(BitBtn4, 1, 2);
    recipients->setColumnStretch(1, 1);

    Label1 = Named(new QLabel(QStringLiteral("Тема: "), this), "Label1");
    Edit2 = Named(new QLineEdit(this), "Edit2");
    Label2 = Named(new QLabel(QStringLiteral("Прикрепить файл: "), this), "Label2");
    Edit4 = Named(new QLineEdit(this), "Edit4");
    BitBtn3 = MakePictureButton(this, "BitBtn3");
    auto* letter = new QGridLayout;
    letter->addWidget(Label1, 0, 0);
    letter->addWidget(Edit2, 0, 1, 1, 2);
    letter->addWidget(Label2, 1, 0);
    letter->addWidget(Edit4, 1, 1);
    letter->addWidget(BitBtn3, 1, 2);
    letter->setColumnStretch(1, 1);

    Label3 = Named(new QLabel(QStringLiteral("Текст сообщения:"), this), "Label3");
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");

    BitBtn1 = MakeButton(this, "BitBtn1", "Отправить", QStyle::SP_ArrowRight);
    BitBtn1->setMinimumSize(97, 33);
    BitBtn2 = MakeButton(this, "BitBtn2", "Выйти", QStyle::SP_DialogCloseButton);
    BitBtn2->setMinimumSize(97, 33);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addStretch(1);

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(true);
    // A permanent label: a plain status message is cleared when the pointer crosses a menu.
    StatusPanel = Named(new QLabel(StatusBar1), "StatusPanel");
    StatusBar1->addPermanentWidget(StatusPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(GroupBox1);
    layout->addLayout(letter);
    layout->addWidget(Label3);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
    connect(BitBtn3, &QPushButton::clicked, this, Guarded([this] { BitBtn3Click(); }));
    connect(BitBtn4, &QPushButton::clicked, this, Guarded([this] { BitBtn4Click(); }));
}

QString TNewMail::StatusText() const {
    return StatusPanel->text();
}

void TNewMail::SetStatusText(const QString& text) {
    StatusPanel->setText(text);
}

bool TNewMail::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        RunGuarded([this] { FormActivate(); });
    }
    return QDialog::event(event);
}

void TNewMail::FormActivate() {
    SetStatusText(QString());
}

void TNewMail::SetServices(NewMailServices services) {
    services_ = std::move(services);
}

void TNewMail::BitBtn1Click() {
    if (services_.connection == nullptr || services_.message == nullptr)
        throw std::logic_error("The compose form has no connection to send with.");
    const SendRunning running(sending_, {BitBtn1, BitBtn2});
    NewMailForm view(*this, services_);
    NewMailSend send(view, *services_.connection, *services_.message, services_.folder,
                     [this](const std::string& path) {
                         SpreadsheetApplication application(office_);
                         return ReadAddressColumn(application, path);
                     });
    send.Run();
}

void TNewMail::BitBtn2Click() {
    reject();
}

void TNewMail::reject() {
    if (!sending_)
        QDialog::reject();
}

void TNewMail::BitBtn3Click() {
    const QString path = AskOpenFileName(this);
    if (!path.isEmpty()) {
        Edit4->setText(path);
    }
}

void TNewMail::BitBtn4Click() {
    const QString path = AskOpenFileName(this);
    if (!path.isEmpty()) {
        Edit3->setText(path);
    }
}

} // namespace velmorant

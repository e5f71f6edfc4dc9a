/*
 * Builds the compose dialog and runs a send from it. A click on the send button reaches
 * sendLetters, which marks the send as running, wraps the dialog in a NewMailForm and hands that
 * to NewMailSend; the send then reads the fields and shows its progress through this wrapper.
 * Pending events are let through during the send, so the sending_ flag and the disabled buttons
 * keep the dialog from closing or starting a second send. SetServices must have supplied a
 * connection and a message before the first send.
 */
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
    // Push buttons in a QDialog are auto-default, so without this Enter in a text field could open
    // the file dialog.
    button->setAutoDefault(false);
    button->setFixedSize(25, 25);
    return button;
}

// The form as the send sees it.
class NewMailForm final : public NewMailView {
public:
    // Keeps references only: the dialog and its services must outlive this object, which lives for
    // one sendLetters call.
    NewMailForm(TNewMail& form, const NewMailServices& services)
        : form_(form), services_(services) {}
    // Covers a send that ends by an exception, before it could switch the cursor back itself.
    // After a normal end this is a second switch-off.
    ~NewMailForm() override { SetBusyCursor(false); }

    void SetStatusText(const std::string& text) override {
        form_.SetStatusText(QString::fromStdString(text));
        // Painted at once, since the send may block on the network next without returning to the
        // event loop.
        form_.statusBar->repaint();
    }
    // The namespace is needed: the bare name would find this method and call itself without end.
    void SetBusyCursor(bool busy) override { velmorant::SetBusyCursor(busy); }
    // Clicks and close requests are delivered inside this call, in the middle of a send;
    // SendRunning and reject() exist for them.
    void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
    void ShowMessage(const std::string& text) override {
        velmorant::ShowMessage(QString::fromStdString(text));
    }
    ConnectionSettings Settings() override {
        // Calling an empty std::function throws, so settings that were not supplied count as
        // default ones.
        return services_.settings ? services_.settings() : ConnectionSettings{};
    }
    void OpenSettingsDialog() override {
        if (services_.openSettings)
            services_.openSettings();
    }

    bool OneAddressMode() const override { return form_.oneAddressButton->isChecked(); }
    std::string RecipientText() const override { return FieldText(*form_.addressEdit); }
    // The two file names are Unicode text in the form, not letter text.
    std::string AddressWorkbookPath() const override {
        return QFile::encodeName(form_.addressWorkbookEdit->text()).toStdString();
    }
    std::string SubjectText() const override { return FieldText(*form_.subjectEdit); }
    std::string AttachmentPath() const override {
        return QFile::encodeName(form_.attachmentEdit->text()).toStdString();
    }
    // Reads the same field as AttachmentPath, but as letter text for the log; this string is not
    // meant for opening the file.
    std::string AttachmentText() const override { return FieldText(*form_.attachmentEdit); }
    std::vector<std::string> TextLines() const override {
        // A last line break ends the last line; it opens no empty line of its own.
        return SplitLines(FromWidgetText(form_.letterText->toPlainText()));
    }
    void SetTextLines(const std::vector<std::string>& lines) override {
        // For "a\nb\n" the send took the lines "a" and "b"; the empty third line added here puts
        // the final break back. Without it each send would shorten the text by one break.
        std::vector<std::string> shown = lines;
        // The send gives back the lines it took: a last line break stays where it was.
        if (form_.letterText->toPlainText().endsWith(QLatin1Char('\n')))
            shown.emplace_back();
        // setPlainText also clears the undo history, so the user cannot step back to the text as
        // it was before the send.
        form_.letterText->setPlainText(ToWidgetLines(shown));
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
    // The flag is set before the constructor returns, so it already holds when the send first lets
    // events through.
    SendRunning(bool& running, std::initializer_list<QPushButton*> buttons)
        : running_(running), buttons_(buttons) {
        running_ = true;
        for (QPushButton* button : buttons_)
            button->setEnabled(false);
    }
    // Also runs when the send throws, so a failed send leaves the form usable. The buttons are
    // enabled whatever their state was before.
    ~SendRunning() {
        running_ = false;
        for (QPushButton* button : buttons_)
            button->setEnabled(true);
    }
    // A copy would clear the flag and enable the buttons at its own end, while the send is still
    // running.
    SendRunning(const SendRunning&) = delete;
    SendRunning& operator=(const SendRunning&) = delete;

private:
    bool& running_;
    // A vector and not the initializer_list itself, whose array is gone once the constructor call
    // is over, while the destructor still needs the buttons.
    std::vector<QPushButton*> buttons_;
};

} // namespace

// Every widget gets a Qt parent, which deletes it; the raw pointers in the class own nothing.
TNewMail::TNewMail(CalcOffice& office, QWidget* parent) : QDialog(parent), office_(office) {
    Named(this, "TNewMail");
    setWindowTitle(QStringLiteral("Отправка почты"));
    SetWindowButtons(this, Qt::Dialog);
    resize(560, 480);

    recipientGroup = Named(new QGroupBox(QStringLiteral("Кому"), this), "GroupBox1");
    oneAddressButton =
        Named(new QRadioButton(QStringLiteral("Один адрес (имя@домен.xx)"), recipientGroup),
              "RadioButton1");
    // Radio buttons with the same parent exclude each other, so both must stay in recipientGroup.
    // OneAddressMode relies on this and asks only the first one.
    oneAddressButton->setChecked(true);
    addressEdit = Named(new QLineEdit(recipientGroup), "Edit1");
    addressListButton =
        Named(new QRadioButton(QStringLiteral("Массив адресов (файл EXCEL)"), recipientGroup),
              "RadioButton2");
    addressWorkbookEdit = Named(new QLineEdit(recipientGroup), "Edit3");
    // The workbook path comes only from the file dialog. attachmentEdit can be typed into, so its
    // path may name no file until the send checks it.
    addressWorkbookEdit->setReadOnly(true);
    addressWorkbookButton = MakePictureButton(recipientGroup, "BitBtn4");
    auto* recipients = new QGridLayout(recipientGroup);
    recipients->addWidget(oneAddressButton, 0, 0);
    recipients->addWidget(addressEdit, 0, 1);
    recipients->addWidget(addressListButton, 1, 0);
    recipients->addWidget(addressWorkbookEdit, 1, 1);
    recipients->addWidget(addressWorkbookButton, 1, 2);
    recipients->setColumnStretch(1, 1);

    subjectLabel = Named(new QLabel(QStringLiteral("Тема: "), this), "Label1");
    subjectEdit = Named(new QLineEdit(this), "Edit2");
    attachmentLabel = Named(new QLabel(QStringLiteral("Прикрепить файл: "), this), "Label2");
    attachmentEdit = Named(new QLineEdit(this), "Edit4");
    attachmentButton = MakePictureButton(this, "BitBtn3");
    auto* letter = new QGridLayout;
    letter->addWidget(subjectLabel, 0, 0);
    // Spans two columns, so that the subject ends level with the picture button in the row below.
    letter->addWidget(subjectEdit, 0, 1, 1, 2);
    letter->addWidget(attachmentLabel, 1, 0);
    letter->addWidget(attachmentEdit, 1, 1);
    letter->addWidget(attachmentButton, 1, 2);
    letter->setColumnStretch(1, 1);

    textLabel = Named(new QLabel(QStringLiteral("Текст сообщения:"), this), "Label3");
    letterText = Named(new QPlainTextEdit(this), "Memo1");

    sendButton = MakeButton(this, "BitBtn1", "Отправить", QStyle::SP_ArrowRight);
    sendButton->setMinimumSize(97, 33);
    exitButton = MakeButton(this, "BitBtn2", "Выйти", QStyle::SP_DialogCloseButton);
    exitButton->setMinimumSize(97, 33);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sendButton);
    buttons->addWidget(exitButton);
    buttons->addStretch(1);

    statusBar = Named(new QStatusBar(this), "StatusBar1");
    statusBar->setSizeGripEnabled(true);
    // A permanent label: a plain status message is cleared when the pointer crosses a menu.
    statusPanel = Named(new QLabel(statusBar), "StatusPanel");
    statusBar->addPermanentWidget(statusPanel, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 0);
    layout->addWidget(recipientGroup);
    layout->addLayout(letter);
    layout->addWidget(textLabel);
    // The only widget here with a stretch factor, so the letter text takes the height gained when
    // the dialog grows.
    layout->addWidget(letterText, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);

    // The handlers go through Guarded because sendLetters can throw, and Qt does not support
    // exceptions that leave a slot.
    connect(sendButton, &QPushButton::clicked, this, Guarded([this] { sendLetters(); }));
    connect(exitButton, &QPushButton::clicked, this, Guarded([this] { exitDialog(); }));
    connect(attachmentButton, &QPushButton::clicked, this, Guarded([this] { chooseAttachment(); }));
    connect(addressWorkbookButton, &QPushButton::clicked, this,
            Guarded([this] { chooseAddressWorkbook(); }));
}

QString TNewMail::StatusText() const {
    return statusPanel->text();
}

void TNewMail::SetStatusText(const QString& text) {
    statusPanel->setText(text);
}

bool TNewMail::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        RunGuarded([this] { clearStatus(); });
    }
    // The event still goes to QDialog after the status is cleared, so normal activation handling
    // is kept.
    return QDialog::event(event);
}

void TNewMail::clearStatus() {
    SetStatusText(QString());
}

void TNewMail::FillDraft(const std::string& address, const std::string& subject,
                         const std::vector<std::string>& lines) {
    letterText->setPlainText(Utf8WidgetLines(lines));
    addressEdit->setText(QString::fromStdString(address));
    subjectEdit->setText(QString::fromStdString(subject));
}

// The connection and the message are held as plain pointers; their owner must keep them alive for
// as long as the dialog can send.
void TNewMail::SetServices(NewMailServices services) {
    services_ = std::move(services);
}

void TNewMail::sendLetters() {
    // Tested before anything is disabled, as both pointers are dereferenced below. The two
    // functions may stay unset, since NewMailForm tests them itself.
    if (services_.connection == nullptr || services_.message == nullptr)
        throw std::logic_error("The compose form has no connection to send with.");
    // Declared first and so destroyed last: the buttons come back only after the send and its view
    // are gone.
    const SendRunning running(sending_, {sendButton, exitButton});
    NewMailForm view(*this, services_);
    NewMailSend send(view, *services_.connection, *services_.message, services_.folder,
                     [this](const std::string& path) {
                         // Created only when the send asks for the addresses, so a letter to one
                         // address does not need it. It is destroyed on return, before the first
                         // letter goes out.
                         SpreadsheetApplication application(office_);
                         return ReadAddressColumn(application, path);
                     });
    // The returned counts are not needed here, because Run has already shown the result to the
    // user.
    send.Run();
}

void TNewMail::exitDialog() {
    reject();
}

void TNewMail::reject() {
    // Esc, the close button and exitDialog all end up here. Closing is ignored during a send,
    // whose objects on the stack still refer to this dialog.
    if (!sending_)
        QDialog::reject();
}

void TNewMail::chooseAttachment() {
    const QString path = AskOpenFileName(this);
    // An empty path leaves the earlier choice in the field.
    if (!path.isEmpty()) {
        attachmentEdit->setText(path);
    }
}

void TNewMail::chooseAddressWorkbook() {
    const QString path = AskOpenFileName(this);
    if (!path.isEmpty()) {
        // Sets the path only; it is used for sending while addressListButton is the checked
        // choice.
        addressWorkbookEdit->setText(path);
    }
}

} // namespace velmorant

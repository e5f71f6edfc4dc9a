#pragma once

// The compose dialog: one letter with at most one attached file, to one address or to every
// address of a workbook column. Created once and kept, so what the user typed stays between
// openings.

#include "settings/SettingsFile.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace velmorant {

class CalcOffice;
class MailServerConnection;
class TIdMessage;

// What the send uses of the main window.
struct NewMailServices {
    MailServerConnection* connection = nullptr;
    TIdMessage* message = nullptr;
    // The settings dialog's fields as they stand.
    std::function<ConnectionSettings()> settings;
    // Opens the settings dialog.
    std::function<void()> openSettings;
    // The program's folder (ending in "/"), where the log of sent letters lives.
    std::string folder;
};

class TNewMail : public QDialog {
    Q_OBJECT

public:
    // The address workbooks are read in the office, which must outlive the dialog.
    explicit TNewMail(CalcOffice& office, QWidget* parent = nullptr);

    void SetServices(NewMailServices services);

    // Fills the form with a letter to write (a reply): the address, the subject and the text
    // (UTF-8, one string per line).
    void FillDraft(const std::string& address, const std::string& subject,
                   const std::vector<std::string>& lines);

    // Status-bar panel 0.
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // Empties status-bar panel 0; runs each time the dialog becomes active.
    void clearStatus();
    // "Отправить": the letter to one address or to every address of the chosen workbook.
    void sendLetters();
    // "Выйти": closes the dialog.
    void exitDialog();
    // Chooses the file to attach into attachmentEdit.
    void chooseAttachment();
    // Chooses the address workbook into addressWorkbookEdit.
    void chooseAddressWorkbook();

    QGroupBox* recipientGroup;
    QRadioButton* oneAddressButton;
    QRadioButton* addressListButton;
    QLineEdit* addressEdit;
    QLineEdit* subjectEdit;
    QLineEdit* addressWorkbookEdit;
    QLineEdit* attachmentEdit;
    QLabel* subjectLabel;
    QLabel* attachmentLabel;
    QLabel* textLabel;
    QPlainTextEdit* letterText;
    QPushButton* sendButton;
    QPushButton* exitButton;
    QPushButton* attachmentButton;
    QPushButton* addressWorkbookButton;
    QStatusBar* statusBar;
    QLabel* statusPanel;

    // Closing (Esc, the window's close button) waits while a send is running: the send lets
    // pending events through between letters.
    void reject() override;

protected:
    bool event(QEvent* event) override;

private:
    CalcOffice& office_;
    NewMailServices services_;
    bool sending_ = false;
};

} // namespace velmorant

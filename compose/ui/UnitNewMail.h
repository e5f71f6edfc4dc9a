#pragma once

// The compose dialog: one letter with at most one attached file, to one address or to every
// address of a workbook column. Created once and kept, so what the user typed stays between
// openings.

#include "settings/SettingsFile.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <string>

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

    // Status-bar panel 0.
    QString StatusText() const;
    void SetStatusText(const QString& text);

    // Empties status-bar panel 0; runs each time the dialog becomes active.
    void FormActivate();
    // "Отправить": the letter to one address or to every address of the chosen workbook.
    void BitBtn1Click();
    // "Выйти": closes the dialog.
    void BitBtn2Click();
    // Chooses the file to attach into Edit4.
    void BitBtn3Click();
    // Chooses the address workbook into Edit3.
    void BitBtn4Click();

    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel;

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

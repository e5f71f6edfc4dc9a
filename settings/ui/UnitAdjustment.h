#pragma once

// The connection settings dialog. Its fields are the settings in memory: the main window loads
// the file into them at every activation, and the connection code reads them.

#include "settings/SettingsFile.h"

#include <QDialog>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmorant {

class TAdjustment : public QDialog {
    Q_OBJECT

public:
    // The settings file lives in the folder (a path ending in "/").
    explicit TAdjustment(const std::string& folder, QWidget* parent = nullptr);

    std::string SettingsFilePath() const;

    // Reads the settings file into the fields, dropping unsaved edits; creates the file empty
    // when it is missing, leaving the fields as they are.
    void LoadSettingsFile();

    // The fields' texts as they stand (not trimmed).
    ConnectionSettings Settings() const;
    void SetSettings(const ConnectionSettings& settings);

    // "Сохранить": checks the required fields, writes the file, closes the dialog.
    void BitBtn1Click();
    // "Закрыть": closes without saving.
    void BitBtn2Click();

    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox3;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QLineEdit* Edit7;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    // The connection security of each server: "Автоматически", "SSL/TLS", "STARTTLS", "Без
    // шифрования", in the order of ConnectionSecurity; and what "Без шифрования" means.
    QLabel* incomingSecurityLabel;
    QComboBox* incomingSecurityBox;
    QLabel* outgoingSecurityLabel;
    QComboBox* outgoingSecurityBox;
    QLabel* plainTextNote;

private:
    std::string folder_;
    // The file's password could not be decrypted; holds until a password is typed or loaded.
    bool passwordUnreadable_ = false;
};

} // namespace velmorant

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
    void saveSettings();
    // "Закрыть": closes without saving.
    void closeDialog();

    QGroupBox* settingsGroup;
    QGroupBox* incomingGroup;
    QGroupBox* outgoingGroup;
    QLabel* incomingHostLabel;
    QLabel* incomingPortLabel;
    QLabel* outgoingHostLabel;
    QLabel* outgoingPortLabel;
    QLabel* loginLabel;
    QLabel* passwordLabel;
    QLabel* fullNameLabel;
    QLineEdit* incomingPortEdit;
    QLineEdit* outgoingHostEdit;
    QLineEdit* outgoingPortEdit;
    QLineEdit* incomingHostEdit;
    QLineEdit* loginEdit;
    QLineEdit* passwordEdit;
    QLineEdit* fullNameEdit;
    QPushButton* saveButton;
    QPushButton* closeButton;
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

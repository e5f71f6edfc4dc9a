#pragma once

// The connection settings file MailConnext.txt: seven lines in Windows-1251, each ended by CR LF.

#include <string>

namespace velmorant {

inline constexpr char kSettingsFileName[] = "MailConnext.txt";

// Values are Windows-1251 byte strings; ports stay text until a connection needs them.
struct ConnectionSettings {
    std::string incomingHost;
    std::string incomingPort;
    std::string outgoingHost;
    std::string outgoingPort;
    std::string login;
    std::string password;
    std::string fullName;

    bool operator==(const ConnectionSettings&) const = default;
};

// Whether every setting a connection needs (both hosts and ports, the login and the password)
// holds more than blanks and control characters; the full name is not needed.
bool HasRequiredSettings(const ConnectionSettings& settings);

// The settings a file holds, each line as it stands (not trimmed), the password decoded from
// its line. Lines missing at the end read as empty. Throws std::runtime_error when the file
// cannot be read.
ConnectionSettings ReadSettingsFile(const std::string& path);

// Replaces the file whole with the trimmed values and the protected password line, mode 0600
// (the file holds the login and password). Throws std::runtime_error naming the file when it
// cannot be written; the old file then stays.
void WriteSettingsFile(const std::string& path, const ConnectionSettings& settings);

// Creates an empty settings file (mode 0600) unless one exists. Throws std::runtime_error naming
// the file when it cannot be created.
void CreateEmptySettingsFile(const std::string& path);

} // namespace velmorant

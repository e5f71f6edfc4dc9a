#pragma once

// The connection settings file MailConnext.txt: seven lines in Windows-1251, each ended by CR LF,
// then the connection security of the incoming and of the outgoing server, a line each. A file
// written before those two lines existed reads as "Автоматически" for both.

#include "base/ConnectionSecurity.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    ConnectionSecurity incomingSecurity = ConnectionSecurity::Automatic;
    ConnectionSecurity outgoingSecurity = ConnectionSecurity::Automatic;
    // The password line was in the protected form but did not open with the user's key (the
    // key was lost or replaced): password is empty and must be entered again. Never written.
    bool passwordUnreadable = false;

    bool operator==(const ConnectionSettings&) const = default;
};

// What the user is told when the saved password cannot be decrypted (UTF-8).
inline constexpr char kPasswordUnreadableMessage[] =
    "Сохранённый пароль не удаётся расшифровать: ключ шифрования паролей утерян или заменён. "
    "Введите пароль заново в настройках подключения и сохраните их. Пока этого не сделано, "
    "программа не подключается к серверам.";

// The word of a security choice in the settings file, and back; a word the program does not
// know reads as nothing (the reader then takes "Автоматически", which asks for TLS).
std::string_view SecurityKeyword(ConnectionSecurity security);
std::optional<ConnectionSecurity> SecurityFromKeyword(std::string_view keyword);

// The servers a command talks to: reading the mailbox and the processing run need the incoming
// server alone, sending needs the outgoing one too (and the dialog asks for both).
enum class ServersNeeded { Incoming, Both };

// The settings the connections to those servers need (host and port of each, the login and the
// password) that hold nothing but blanks and control characters, named as the user knows them
// (UTF-8), in the dialog's order. The full name is never needed.
std::vector<std::string> MissingSettings(const ConnectionSettings& settings,
                                         ServersNeeded servers = ServersNeeded::Both);
// MissingSettings finds nothing.
bool HasRequiredSettings(const ConnectionSettings& settings,
                         ServersNeeded servers = ServersNeeded::Both);

// The settings a file holds, each line as it stands (not trimmed), the password decoded from
// its line (passwordUnreadable when it cannot be). Lines missing at the end read as empty, and
// missing security lines as Automatic. Throws std::runtime_error when the file cannot be read.
ConnectionSettings ReadSettingsFile(const std::string& path);

// Replaces the file whole with the trimmed values, the protected password line and the two
// security lines, mode 0600 (the file holds the login and password). Throws std::runtime_error
// naming the file when it cannot be written; the old file then stays.
void WriteSettingsFile(const std::string& path, const ConnectionSettings& settings);

// Creates an empty settings file (mode 0600) unless one exists. Throws std::runtime_error naming
// the file when it cannot be created.
void CreateEmptySettingsFile(const std::string& path);

} // namespace velmorant

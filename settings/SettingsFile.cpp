/*
 * Reads and writes the connection settings as nine lines of text and reports which settings a
 * connection still lacks. A line is known by its position alone, so ReadSettingsFile and
 * WriteSettingsFile must keep the fields in the same order. The password goes through the
 * functions of PasswordLine.h, and the security choices through the words in kSecurityWords.
 */
#include "settings/SettingsFile.h"

#include "base/UniqueFd.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/TextFile.h"
#include "settings/PasswordLine.h"
#include "text/Trim.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace velmorant {

namespace {

constexpr mode_t kPrivateFileMode = 0600;

void AppendLine(std::string& content, std::string_view line) {
    content.append(line);
    content.append("\r\n");
}

struct SecurityWord {
    ConnectionSecurity security;
    std::string_view keyword;
};

// These words are stored in users' files: after a change to one, files holding the old word would
// read as Automatic. The first entry is also SecurityKeyword's fallback.
constexpr SecurityWord kSecurityWords[] = {
    {ConnectionSecurity::Automatic, "auto"},
    {ConnectionSecurity::ImplicitTLS, "ssl/tls"},
    {ConnectionSecurity::StartTLS, "starttls"},
    {ConnectionSecurity::None, "none"},
};

// Blanks around the word are ignored but case counts: " none " gives None, while "NONE" and an
// empty line give Automatic.
ConnectionSecurity SecurityLine(std::string_view line) {
    return SecurityFromKeyword(TrimView(line)).value_or(ConnectionSecurity::Automatic);
}

} // namespace

std::string_view SecurityKeyword(ConnectionSecurity security) {
    for (const SecurityWord& word : kSecurityWords) {
        if (word.security == security) {
            return word.keyword;
        }
    }
    return kSecurityWords[0].keyword;
}

std::optional<ConnectionSecurity> SecurityFromKeyword(std::string_view keyword) {
    for (const SecurityWord& word : kSecurityWords) {
        if (word.keyword == keyword) {
            return word.security;
        }
    }
    return std::nullopt;
}

std::vector<std::string> MissingSettings(const ConnectionSettings& settings,
                                         ServersNeeded servers) {
    const bool outgoing = servers == ServersNeeded::Both;
    const struct {
        const std::string* value;
        const char* label;
        bool needed;
    } fields[] = {
        {&settings.incomingHost, "сервер входящих сообщений (POP3)", true},
        {&settings.incomingPort, "порт входящих сообщений", true},
        {&settings.outgoingHost, "сервер исходящих сообщений (SMTP)", outgoing},
        {&settings.outgoingPort, "порт исходящих сообщений", outgoing},
        {&settings.login, "логин", true},
        {&settings.password, "пароль", true},
    };
    std::vector<std::string> missing;
    for (const auto& field : fields) {
        // A value of blanks alone counts as missing, because WriteSettingsFile would trim it to an
        // empty line.
        if (field.needed && TrimView(*field.value).empty()) {
            missing.emplace_back(field.label);
        }
    }
    return missing;
}

bool HasRequiredSettings(const ConnectionSettings& settings, ServersNeeded servers) {
    return MissingSettings(settings, servers).empty();
}

ConnectionSettings ReadSettingsFile(const std::string& path) {
    std::vector<std::string> lines = SplitLines(ReadFileIfExists(path).value_or(std::string()));
    // Makes the fixed indexes below valid for a file of any length. A seven-line file gains empty
    // lines[7] and lines[8], and lines after the ninth are dropped.
    lines.resize(9);
    // Kept as an optional because an unreadable password and an empty one both end up as empty
    // text; passwordUnreadable tells them apart.
    const std::optional<std::string> password = DecodePasswordLine(lines[5]);
    return ConnectionSettings{
        .incomingHost = lines[0],
        .incomingPort = lines[1],
        .outgoingHost = lines[2],
        .outgoingPort = lines[3],
        .login = lines[4],
        .password = password.value_or(std::string()),
        .fullName = lines[6],
        .incomingSecurity = SecurityLine(lines[7]),
        .outgoingSecurity = SecurityLine(lines[8]),
        .passwordUnreadable = !password,
    };
}

void WriteSettingsFile(const std::string& path, const ConnectionSettings& settings) {
    // The content is complete before the file is touched, so an exception from EncodePasswordLine
    // leaves the old file as it was.
    std::string content;
    AppendLine(content, Trim(settings.incomingHost));
    AppendLine(content, Trim(settings.incomingPort));
    AppendLine(content, Trim(settings.outgoingHost));
    AppendLine(content, Trim(settings.outgoingPort));
    AppendLine(content, Trim(settings.login));
    AppendLine(content, EncodePasswordLine(Trim(settings.password)));
    AppendLine(content, Trim(settings.fullName));
    AppendLine(content, SecurityKeyword(settings.incomingSecurity));
    AppendLine(content, SecurityKeyword(settings.outgoingSecurity));
    WriteFileAtomically(path, content, kPrivateFileMode);
}

void CreateEmptySettingsFile(const std::string& path) {
    // Exclusive creation: a file that turned up meanwhile is never emptied.
    const UniqueFd created(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode));
    // EEXIST counts as success, since the caller only needs the file to be there.
    if (!created && errno != EEXIST) {
        throw std::runtime_error("Не удалось создать файл " + path + ": " + std::strerror(errno));
    }
}

} // namespace velmorant

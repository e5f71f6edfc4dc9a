#pragma once

// Mailbox tests against the test mail servers: the settings of a box, letters made up for it,
// and finding a letter's row in the grid.

#include "tests/support/FakeMailboxView.h"
#include "tests/support/MailServers.h"
#include "tests/support/OnlineAnswer.h"

#include <string>

namespace velmorant::test {

// The settings of the box as the settings dialog would hold them.
inline ConnectionSettings BoxSettings(int box) {
    const MailServers& servers = MailServers::Get();
    servers.TrustAuthority();
    ConnectionSettings settings;
    settings.incomingHost = "localhost";
    settings.incomingPort = std::to_string(servers.Pop3Port());
    settings.outgoingHost = "localhost";
    settings.outgoingPort = std::to_string(servers.SmtpPort());
    settings.login = MailServers::User(box);
    settings.password = servers.Password();
    settings.fullName = "Test";
    return settings;
}

// A letter with LF line ends: the header lines given, then the body.
inline std::string MakeLetter(const std::string& headers, const std::string& body) {
    return headers + "\n\n" + body;
}

// The size the server lists for a letter stored with LF line ends (it counts CR LF).
inline int ListedSize(const std::string& letter) {
    int size = 0;
    for (const char c : letter) {
        size += c == '\n' ? 2 : 1;
    }
    return size;
}

// The listed row whose subject is the text; 0 when none is.
inline int RowWithSubject(const FakeMailboxView& view, const std::string& subject) {
    return view.RowWithSubject(subject);
}

} // namespace velmorant::test

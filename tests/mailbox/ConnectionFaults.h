#pragma once

// The failures of a command's connection to the incoming server, as one table that the commands
// over a fake view (tests/mailbox/ListCommandsTest.cpp) and the main window
// (tests/app/MailboxWindowTest.cpp) both run: what the user is shown, in order, and whether the
// settings dialog opens.

#include "mailbox/MailServerConnection.h"
#include "settings/SettingsFile.h"
#include "tests/support/ClosedPort.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant::test {

struct ConnectionFault {
    const char* name;
    // The online test's answer.
    bool online;
    // Turns the box's settings into the faulty ones.
    std::function<void(ConnectionSettings&)> spoil;
    // The start of each text shown, in order (the last one the failure that ended the command).
    std::vector<std::string> shown;
    bool opensSettings;
};

inline std::vector<ConnectionFault> ConnectionFaults() {
    return {
        {"offline",
         false,
         [](ConnectionSettings&) {},
         {kNoInternetMessage, kNoIncomingServerMessage},
         false},
        {"letters in the port field",
         true,
         [](ConnectionSettings& settings) { settings.incomingPort = "11O"; },
         {"Неверный номер порта: \"11O\""},
         false},
        // The message, the dialog (closed without saving), then the server's refusal of the
        // login in its own words: not a failure to reach the server.
        {"empty password",
         true,
         [](ConnectionSettings& settings) { settings.password = ""; },
         {kMissingSettingsMessage, "Authentication failed."},
         true},
        // In Russian what failed and what to do, then the system's own text.
        {"nothing listens on the port",
         true,
         [](ConnectionSettings& settings) { settings.incomingPort = std::to_string(ClosedPort()); },
         {"Сервер отказал в соединении. Проверьте адрес и порт сервера в настройках.\nCould not "
          "connect to "},
         false},
    };
}

// Each text shown starts with the one the fault's row expects.
inline void ExpectShown(const std::vector<std::string>& shown, const ConnectionFault& fault) {
    ASSERT_EQ(shown.size(), fault.shown.size()) << ::testing::PrintToString(shown);
    for (std::size_t index = 0; index < shown.size(); ++index) {
        EXPECT_EQ(shown[index].rfind(fault.shown[index], 0), 0u) << shown[index];
    }
}

} // namespace velmorant::test

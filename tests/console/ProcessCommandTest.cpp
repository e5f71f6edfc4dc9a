// What velmorant --process asks of the settings before it starts a run: the incoming server, the
// login and a password it can read; the outgoing server is for sending and is not asked for.

#include "console/ProcessCommand.h"

#include "mailbox/MailServerConnection.h"
#include "platform/system/SecretProtection.h"
#include "processing/ProcessingRun.h"
#include "settings/SettingsFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace velmorant {
namespace {

using test::ScopedEnvironment;
using test::TestFolder;

TEST(ProcessCommand, SettingsCheckAsksForTheIncomingServerAndAReadablePassword) {
    struct Case {
        const char* what;
        ConnectionSettings settings;
        bool keyLost;
        int status;
        std::string output;
    };
    const ConnectionSettings full{"pop", "110", "smtp", "25", "box", "secret", ""};
    const ConnectionSettings noOutgoing{"pop", "110", "", " ", "box", "secret", ""};
    const ConnectionSettings noIncoming{"", "110", "smtp", "25", "box", "secret", ""};
    const Case cases[] = {
        // Past the settings the command stops at the missing rules, before any connection.
        {"no outgoing server", noOutgoing, false, kNotConfiguredStatus,
         std::string(kNoRulesFileMessage) + "\n"},
        {"no incoming server", noIncoming, false, kNotConfiguredStatus,
         std::string(kMissingSettingsMessage) + "Не заданы: сервер входящих сообщений (POP3)"},
        {"key lost", full, true, kNotConfiguredStatus, kPasswordUnreadableMessage},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        TestFolder folder;
        ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
        WriteSettingsFile(folder / kSettingsFileName, item.settings);
        if (item.keyLost) {
            ASSERT_EQ(::unlink(SecretKeyPath().c_str()), 0);
        }
        std::ostringstream out;
        EXPECT_EQ(RunProcessCommand(folder.Path(), out, [] { return true; }), item.status);
        EXPECT_EQ(out.str().rfind(item.output, 0), 0u) << out.str();
    }
}

} // namespace
} // namespace velmorant

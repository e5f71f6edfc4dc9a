// What velmorant --process asks of the settings before it starts a run: the incoming server, the
// login and the password; the outgoing server is for sending and is not asked for.

#include "console/ProcessCommand.h"

#include "mailbox/MailServerConnection.h"
#include "processing/ProcessingRun.h"
#include "settings/SettingsFile.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sstream>

namespace velmorant {
namespace {

using test::ScopedEnvironment;
using test::TestFolder;

TEST(ProcessCommand, SettingsCheckAsksForTheIncomingServerAlone) {
    struct Case {
        const char* what;
        ConnectionSettings settings;
        int status;
        std::string output;
    };
    const ConnectionSettings noOutgoing{"pop", "110", "", " ", "box", "secret", ""};
    const ConnectionSettings noIncoming{"", "110", "smtp", "25", "box", "secret", ""};
    const Case cases[] = {
        // Past the settings the command stops at the missing rules, before any connection.
        {"no outgoing server", noOutgoing, kNotConfiguredStatus,
         std::string(kNoRulesFileMessage) + "\n"},
        {"no incoming server", noIncoming, kNotConfiguredStatus,
         std::string(kMissingSettingsMessage) + "Не заданы: сервер входящих сообщений (POP3)"},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        TestFolder folder;
        ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
        WriteSettingsFile(folder / kSettingsFileName, item.settings);
        std::ostringstream out;
        EXPECT_EQ(RunProcessCommand(folder.Path(), out, [] { return true; }), item.status);
        EXPECT_EQ(out.str().rfind(item.output, 0), 0u) << out.str();
    }
}

} // namespace
} // namespace velmorant

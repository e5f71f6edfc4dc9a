/*
 * Tests the systemd service and timer pair that runs the mail processing at intervals: the text of
 * the units, their installing and their removal. MakeTimerUnits gives the text, which the install
 * tests compare with the files written under systemd/user in the configuration folder. ConfigHome
 * points that folder into a TestFolder and FakeSystemctl records the commands, so these tests
 * touch neither the user's own units nor a real manager. Each ConfigHome is declared after its
 * TestFolder, so the environment is put back before the folder object goes.
 */
#include "console/ProcessTimer.h"

#include "tests/support/TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace velmorant {
namespace {

using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;
using ::testing::HasSubstr;
using Calls = std::vector<std::vector<std::string>>;

// XDG_CONFIG_HOME pointed at a folder of the test's own for its length.
class ConfigHome {
public:
    explicit ConfigHome(const std::string& folder) {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            old_ = old;
        }
        ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (old_) {
            ::setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

private:
    // Empty when the variable was not set at all, which the destructor must tell from a variable
    // set to an empty string.
    std::optional<std::string> old_;
};

// systemctl --user as a test sees it: each call recorded, the answers chosen.
struct FakeSystemctl {
    Calls calls;
    int reloadStatus = 0;
    int otherStatus = 0;
    // The function captures this, so the FakeSystemctl has to outlive it. It reads the first
    // argument, so a call with no arguments is not allowed.
    Systemctl Function() {
        return [this](const std::vector<std::string>& arguments) {
            calls.push_back(arguments);
            return arguments.front() == "daemon-reload" ? reloadStatus : otherStatus;
        };
    }
};

TEST(ProcessTimer, UnitsRunTheCommandOnTheFolderEveryPeriodWithPathsQuotedForSystemd) {
    const TimerUnits units =
        MakeTimerUnits("/opt/my apps/velmorant", "/home/u/data 100%$\"x\\/", 15);
    // Percent and dollar signs are doubled, because systemd expands both, while the quote and the
    // backslash each get a backslash. The slash at the end of the folder is dropped.
    EXPECT_THAT(units.service, HasSubstr("[Service]\nType=oneshot\n"
                                         "ExecStart=\"/opt/my apps/velmorant\" --process "
                                         "\"/home/u/data 100%%$$\\\"x\\\\\"\n"));
    // OnActiveSec gives the first run a minute after the timer starts; OnUnitActiveSec counts from
    // the last start of the service, so alone it would have nothing to count from.
    EXPECT_THAT(units.timer, HasSubstr("[Timer]\nOnActiveSec=1min\nOnUnitActiveSec=15min\n"
                                       "Unit=velmorant-process.service\n"));
    EXPECT_THAT(units.timer, HasSubstr("[Install]\nWantedBy=timers.target\n"));
    // A newline would end the ExecStart line and turn the rest of the path into a line of its own,
    // so it is refused.
    EXPECT_THROW(MakeTimerUnits("/usr/bin/velmorant", "/home/u/a\nb", 5), std::invalid_argument);
}

TEST(ProcessTimer, InstalledUnitsAreEnabledAndRemovedAgain) {
    TestFolder config;
    const ConfigHome home(config.Path());
    const std::string units = config / "systemd/user/";
    FakeSystemctl systemctl;
    std::ostringstream out;

    EXPECT_EQ(InstallProcessTimer(10, "/usr/bin/velmorant", "/home/u/.local/share/velmorant/", out,
                                  systemctl.Function()),
              0);
    EXPECT_EQ(ReadBytes(units + kServiceUnitName),
              MakeTimerUnits("/usr/bin/velmorant", "/home/u/.local/share/velmorant", 10).service);
    EXPECT_EQ(ReadBytes(units + kTimerUnitName),
              MakeTimerUnits("/usr/bin/velmorant", "/home/u/.local/share/velmorant", 10).timer);
    // The reload comes first, so that the manager knows the new timer by the time it is enabled.
    EXPECT_EQ(systemctl.calls,
              (Calls{{"daemon-reload"}, {"enable", "--now", "velmorant-process.timer"}}));
    EXPECT_THAT(out.str(), HasSubstr("Таймер включён: обработка писем каждые 10 мин."));

    systemctl.calls.clear();
    std::ostringstream removed;
    EXPECT_EQ(RemoveProcessTimer(removed, systemctl.Function()), 0);
    EXPECT_FALSE(std::filesystem::exists(units + kServiceUnitName));
    EXPECT_FALSE(std::filesystem::exists(units + kTimerUnitName));
    // The reverse order on removal: the timer is stopped first, and the last reload makes the
    // manager forget the units.
    EXPECT_EQ(systemctl.calls,
              (Calls{{"disable", "--now", "velmorant-process.timer"}, {"daemon-reload"}}));
    EXPECT_THAT(removed.str(), HasSubstr("Таймер обработки писем удалён."));

    std::ostringstream again;
    // With the files gone and systemctl failing, removal still ends with 0, so it can be repeated.
    systemctl.otherStatus = 1;
    EXPECT_EQ(RemoveProcessTimer(again, systemctl.Function()), 0);
    EXPECT_THAT(again.str(), HasSubstr("Таймер обработки писем не был установлен."));
}

// systemd-analyze checks the units as systemd reads them (scripts/install-deps.sh installs it;
// where it is missing the case is skipped, which fails the run in CI).
TEST(ProcessTimer, SystemdReadsTheUnitsWithoutComplaint) {
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    TestFolder checked;
    const TimerUnits real = MakeTimerUnits("/bin/true", "/home/u/data 100%", 10);
    WriteBytes(checked / kServiceUnitName, real.service);
    WriteBytes(checked / kTimerUnitName, real.timer);
    // The output goes to a file so that a failure can show what systemd-analyze said.
    const std::string command = "cd '" + checked.Path() + "' && systemd-analyze verify ./" +
                                kServiceUnitName + " ./" + kTimerUnitName + " >verify.log 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadBytes(checked / "verify.log");
}

TEST(ProcessTimer, WithoutAUserManagerTheUnitsAreWrittenAndTheWayToEnableThemShown) {
    TestFolder config;
    const ConfigHome home(config.Path());
    FakeSystemctl systemctl;
    systemctl.reloadStatus = 1;
    std::ostringstream out;
    EXPECT_EQ(InstallProcessTimer(5, "/usr/bin/velmorant", "/data", out, systemctl.Function()), 0);
    EXPECT_TRUE(std::filesystem::exists(config / "systemd/user/velmorant-process.timer"));
    // After the failed reload no enable is tried; the user gets the command to run instead.
    EXPECT_EQ(systemctl.calls, Calls{{"daemon-reload"}});
    EXPECT_THAT(out.str(), HasSubstr("systemctl --user enable --now velmorant-process.timer\n"));
}

TEST(ProcessTimer, UnitsThatCannotBeWrittenFailTheCommand) {
    TestFolder config;
    // A regular file in place of the folder makes creating anything below it fail, even for root,
    // whom permissions would not stop.
    WriteBytes(config / "not-a-folder", "");
    const ConfigHome home(config / "not-a-folder");
    FakeSystemctl systemctl;
    std::ostringstream out;
    EXPECT_EQ(InstallProcessTimer(5, "/usr/bin/velmorant", "/data", out, systemctl.Function()), 1);
    EXPECT_THAT(out.str(), HasSubstr("velmorant: таймер не установлен: "));
    EXPECT_TRUE(systemctl.calls.empty());
}

} // namespace
} // namespace velmorant

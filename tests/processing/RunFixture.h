#pragma once

// A processing run against the test mail servers and a real LibreOffice, in a program folder of
// its own: driven through a FakeMailboxView as the window drives it, or as velmorant --process
// runs it, from the files of the folder.

#include "base/CommandRefused.h"
#include "console/ProcessCommand.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "message/IdMessage.h"
#include "platform/system/InternetConnection.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/ProcessingRun.h"
#include "processing/ResultWorkbook.h"
#include "settings/SettingsFile.h"
#include "tests/platform/workbook/CasesOffice.h"
#include "tests/processing/RunTestSupport.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/TestFiles.h"

#include <functional>
#include <gtest/gtest.h>
#include <streambuf>

namespace velmorant::test {

// An output stream's buffer that keeps everything written and shows each line as it ends.
class LineWatcher : public std::streambuf {
public:
    explicit LineWatcher(std::function<void(const std::string&)> onLine)
        : onLine_(std::move(onLine)) {}
    const std::string& Text() const { return text_; }

protected:
    int_type overflow(int_type character) override {
        if (character == traits_type::eof()) {
            return traits_type::not_eof(character);
        }
        text_ += traits_type::to_char_type(character);
        line_ += traits_type::to_char_type(character);
        if (character == '\n') {
            if (onLine_) {
                onLine_(line_);
            }
            line_.clear();
        }
        return character;
    }

private:
    std::function<void(const std::string&)> onLine_;
    std::string text_;
    std::string line_;
};

// How velmorant --process ended.
struct CommandOutcome {
    int status;
    std::string output; // its error stream
};

class RunFixture : public ::testing::Test {
protected:
    // The box of the run's tests.
    static constexpr int kBox = 25;

    static void SetUpTestSuite() { MailServers::Get().TrustAuthority(); }

    RunFixture() : view(session, Settings(MailServers::Get().Pop3Port())) {
        MailServers::Get().Clear(kBox);
        connection.SetInternetProbe([] { return true; });
    }
    ~RunFixture() override { MailServers::Get().Clear(kBox); }

    static ConnectionSettings Settings(int pop3Port) {
        const MailServers& servers = MailServers::Get();
        ConnectionSettings settings;
        settings.incomingHost = servers.Host();
        settings.incomingPort = std::to_string(pop3Port);
        settings.outgoingHost = servers.Host();
        settings.outgoingPort = std::to_string(servers.SmtpPort());
        settings.login = MailServers::User(kBox);
        settings.password = servers.Password();
        return settings;
    }

    void Deliver(const Letter& letter) {
        MailServers::Get().Deliver(kBox, Compose(letter, MailServers::Get().Address(kBox)));
    }

    // One run as the window starts it; the error that ends it early, if any.
    std::string Run(const std::string& workbookName = "orders.xlsx") {
        SpreadsheetResultWorkbook workbook(office);
        ProcessingRun run(view, session, workbook, folder.Path());
        try {
            run.Run(Utf8ToWindows1251(workbookName));
        } catch (const CommandRefused& refusal) {
            // As the window's guard shows it.
            view.ShowMessage(refusal.what());
        } catch (const std::exception& failure) {
            return failure.what();
        }
        return "";
    }

    // The settings file of the folder with view.settings, as the settings dialog saves it.
    void WriteSettings() { WriteSettingsFile(folder / kSettingsFileName, view.settings); }

    // One run as velmorant --process starts it on the folder, with the settings file written
    // first; onLine sees each line the command writes, as it writes it.
    CommandOutcome RunCommand(std::function<void(const std::string&)> onLine = nullptr) {
        WriteSettings();
        return RunCommandAsItIs(std::move(onLine));
    }
    // ... on the folder's files as they are.
    CommandOutcome RunCommandAsItIs(std::function<void(const std::string&)> onLine = nullptr) {
        LineWatcher watcher(std::move(onLine));
        std::ostream out(&watcher);
        const int status = RunProcessCommand(folder.Path(), out, [] { return true; });
        return {status, watcher.Text()};
    }

    std::string Workbook() const { return folder / "orders.xlsx"; }

    TestFolder folder;
    // The office of the runs the window starts, as the window owns its own.
    CalcOffice& office = OfficeOfTheCases();
    MailboxSession session{folder.Path()};
    MailServerConnection& connection = session.Connection();
    TIdMessage& message = session.Message();
    FakeMailboxView view;
};

} // namespace velmorant::test

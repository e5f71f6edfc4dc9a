#pragma once

// A processing run against the test mail servers and a real LibreOffice, driven through a
// FakeMailboxView in a program folder of its own.

#include "mailbox/MailServerConnection.h"
#include "message/IdMessage.h"
#include "platform/system/InternetConnection.h"
#include "processing/ProcessingRun.h"
#include "processing/ResultWorkbook.h"
#include "tests/processing/RunTestSupport.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace velmorant::test {

class RunFixture : public ::testing::Test {
protected:
    // The box of the run's tests.
    static constexpr int kBox = 25;

    static void SetUpTestSuite() { MailServers::Get().TrustAuthority(); }

    RunFixture() : view(Settings(MailServers::Get().Pop3Port())) {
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
        SpreadsheetResultWorkbook workbook;
        ProcessingRun run(view, connection, workbook, message, folder.Path());
        try {
            run.Run(Utf8ToWindows1251(workbookName));
        } catch (const std::exception& failure) {
            return failure.what();
        }
        return "";
    }

    std::string Workbook() const { return folder / "orders.xlsx"; }

    TestFolder folder;
    MailServerConnection connection;
    TIdMessage message;
    FakeMailboxView view;
};

} // namespace velmorant::test

// The headers of 1,000 letters read from Dovecot: through the main window's "Читать заголовки"
// (offscreen, the window shown and painting) and by the POP3 client alone (STAT, then TOP n 0
// and LIST n for every letter), in the same run against the same mailbox.

#include "app/Unit1.h"
#include "clients/IdPOP3.h"
#include "clients/MailTlsPolicy.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "message/IdMessage.h"
#include "platform/system/InternetConnection.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "settings/SettingsFile.h"
#include "settings/ui/UnitAdjustment.h"
#include "tests/mailbox/MailboxServerSupport.h"
#include "tests/platform/ui/WindowParts.h"
#include "tests/support/MailServers.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace velmorant {
namespace {

using test::MailServers;

constexpr int kBox = 16;
constexpr int kLetters = 1000;

std::string Letter(int number) {
    std::string letter = "Return-Path: <sender" + std::to_string(number) +
                         "@example.ru>\n"
                         "Received: from mail.example.ru (mail.example.ru [192.0.2.10])\n"
                         "\tby mx.velmorant.test with ESMTPS id 4F2A1B2C3D\n"
                         "\tfor <box16@velmorant.test>; Tue, 05 Mar 2024 14:03:09 +0300\n"
                         "From: =?koi8-r?B?8M/My8E=?= <sender" +
                         std::to_string(number) +
                         "@example.ru>\n"
                         "To: box16@velmorant.test\n"
                         "Subject: =?koi8-r?B?8NLJ18XUIA==?= " +
                         std::to_string(number) +
                         "\n"
                         "Date: Tue, 05 Mar 2024 14:03:09 +0300\n"
                         "Message-ID: <" +
                         std::to_string(number) +
                         ".bench@example.ru>\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: text/plain; charset=koi8-r\n"
                         "Content-Transfer-Encoding: 8bit\n\n";
    for (int line = 0; line < 30; ++line) {
        letter += "\xF4\xC5\xCB\xD3\xD4 \xD0\xC9\xD3\xD8\xCD\xC1, line " + std::to_string(line) +
                  " of the body of a letter of ordinary length\n";
    }
    return letter;
}

// Fills the box once; a box that already holds the letters is kept.
void FillMailbox() {
    const MailServers& servers = MailServers::Get();
    servers.TrustAuthority();
    if (servers.List(kBox).size() == kLetters) {
        return;
    }
    servers.Clear(kBox);
    for (int number = 1; number <= kLetters; ++number) {
        servers.Deliver(kBox, Letter(number));
    }
}

void ClientOnly(benchmark::State& state) {
    FillMailbox();
    const ConnectionSettings settings = test::BoxSettings(kBox);
    for (auto _ : state) {
        TIdPOP3 pop3;
        TIdMessage message;
        pop3.SetHost(settings.incomingHost);
        pop3.SetPort(std::stoi(settings.incomingPort));
        pop3.SetUsername(settings.login);
        pop3.SetPassword(settings.password);
        ApplyMailTlsPolicy(pop3);
        pop3.Connect();
        const int count = pop3.MessageCount();
        long long sizes = 0;
        for (int number = 1; number <= count; ++number) {
            pop3.FetchHeader(number, message);
            sizes += pop3.MessageSize(number);
        }
        pop3.Disconnect();
        benchmark::DoNotOptimize(sizes);
        if (count != kLetters) {
            state.SkipWithError("the mailbox does not hold the letters");
        }
    }
    state.counters["letters"] = kLetters;
}

void ThroughTheWindow(benchmark::State& state) {
    FillMailbox();
    const std::string folder = MailServers::Get().Directory() + "/bench-program/";
    std::filesystem::create_directories(folder);
    // The shown window reloads its settings from the file at every activation; the password's
    // key lives beside the servers, not in the user's own folder.
    setenv("XDG_DATA_HOME", (folder + "key").c_str(), 1);
    WriteSettingsFile(folder + kSettingsFileName, test::BoxSettings(kBox));
    // A message would wait for a click that never comes: it ends the benchmark instead.
    std::string message;
    SetMessageHandler([&message](const QString& text) { message = text.toStdString(); });
    SetModalDialogHandler([](QDialog&) { return 0; });
    TMain main(folder);
    main.Session().Connection().SetInternetProbe([] { return true; });
    main.show();
    QApplication::processEvents();
    for (auto _ : state) {
        main.readHeaders();
        if (!message.empty()) {
            state.SkipWithError(message.c_str());
            break;
        }
        if (main.Session().LetterCount() != kLetters) {
            state.SkipWithError("the window did not list the letters");
        }
    }
    state.counters["letters"] = kLetters;
    SetMessageHandler({});
    SetModalDialogHandler({});
}

BENCHMARK(ClientOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(ThroughTheWindow)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
} // namespace velmorant

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

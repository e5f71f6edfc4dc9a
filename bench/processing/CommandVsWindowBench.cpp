// The processing run over 1,000 picked letters in Dovecot, into a new workbook in LibreOffice:
// started by velmorant --process (the console view, no window) and by the main window's
// "Обработка писем" (offscreen, the window shown and painting), in the same program against the
// same letters and the same warmed-up office. The command should take no longer than the window.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF
//   cmake --build build/bench --target processing_command_bench
//   bench/processing/run-command.sh

#include "app/Unit1.h"
#include "console/ProcessCommand.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "platform/system/InternetConnection.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "processing/RowLedger.h"
#include "processing/RulesFile.h"
#include "settings/SettingsFile.h"
#include "tests/mailbox/MailboxServerSupport.h"
#include "tests/processing/TestLetters.h"
#include "tests/support/MailServers.h"
#include "text/Windows1251Utf8.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <sstream>

namespace velmorant {
namespace {

using test::MailServers;

constexpr int kBox = 31;
constexpr int kLetters = 1000;
const std::vector<std::string> kFields = {"Фамилия:", "Город:", "Телефон:"};

// A short order: three field lines among a few lines of text, about 1 KB.
test::Letter Order(int number) {
    const std::string tag = std::to_string(number);
    return {"client" + tag + "@example.org",
            "Заявка " + tag,
            {"Здравствуйте!", "Фамилия: Иванов " + tag, "Город: Москва",
             "Телефон: +7 999 123-45-" + tag, "Просим сообщить сроки поставки и цену.",
             "С уважением, отдел закупок."}};
}

// The program folder with the settings and rules files, as the window saves them.
std::string ProgramFolder() {
    const std::string folder = MailServers::Get().Directory() + "/bench-command/";
    std::filesystem::create_directories(folder);
    // The password's key lives beside the servers, not in the user's own folder.
    setenv("XDG_DATA_HOME", (folder + "key").c_str(), 1);
    WriteSettingsFile(folder + kSettingsFileName, test::BoxSettings(kBox));
    ProcessingRules rules;
    rules.workbookName = "orders.xlsx";
    rules.subject = Utf8ToWindows1251("Заявка");
    for (const std::string& field : kFields) {
        rules.fields.push_back(Utf8ToWindows1251(field));
    }
    WriteRulesFile(folder + kRulesFileName, rules);
    return folder;
}

// Before each timed run: every letter back in the box, no workbook, no ledger.
void Reset(const std::string& folder) {
    const MailServers& servers = MailServers::Get();
    servers.Clear(kBox);
    for (int number = 1; number <= kLetters; ++number) {
        servers.Deliver(kBox, test::Compose(Order(number), servers.Address(kBox)));
    }
    std::filesystem::remove(folder + "orders.xlsx");
    std::filesystem::remove(RowLedger::PathFor(folder + "orders.xlsx"));
}

void Prepare() {
    MailServers::Get().TrustAuthority();
    // An office is started once before any timing, so that neither side pays for a cold start
    // of the program from disk.
    CalcOffice office;
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    excel.Quit();
}

void Check(benchmark::State& state, const std::string& what) {
    if (!what.empty()) {
        state.SkipWithError(what.c_str());
    } else if (!MailServers::Get().List(kBox).empty()) {
        state.SkipWithError("letters left on the server");
    }
}

void BM_Command(benchmark::State& state) {
    Prepare();
    const std::string folder = ProgramFolder();
    for (auto _ : state) {
        state.PauseTiming();
        Reset(folder);
        std::ostringstream out;
        state.ResumeTiming();

        const int status = RunProcessCommand(folder, out, [] { return true; });

        state.PauseTiming();
        Check(state, status == 0 ? "" : out.str());
        state.ResumeTiming();
    }
    state.counters["letters"] = kLetters;
}

void BM_Window(benchmark::State& state) {
    Prepare();
    const std::string folder = ProgramFolder();
    // A message would wait for a click that never comes: it ends the benchmark instead.
    std::string message;
    SetMessageHandler([&message](const QString& text) { message = text.toStdString(); });
    SetModalDialogHandler([](QDialog&) { return 0; });
    {
        TMain main(folder);
        main.Session().Connection().SetInternetProbe([] { return true; });
        main.show();
        main.activateWindow();
        QApplication::processEvents();
        for (auto _ : state) {
            state.PauseTiming();
            Reset(folder);
            state.ResumeTiming();

            main.processLetters();

            state.PauseTiming();
            Check(state, message);
            state.ResumeTiming();
        }
    }
    state.counters["letters"] = kLetters;
    SetMessageHandler({});
    SetModalDialogHandler({});
}

BENCHMARK(BM_Command)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Window)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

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

// Sending one letter to 200 addresses through Postfix: the compose send (connection to both
// servers, the address list read from a workbook with LibreOffice, a log record a letter)
// against the SMTP client sending the same 200 letters directly, in the same run. Needs the
// test mail servers (bench/compose/run.sh starts them).

#include "clients/IdSMTP.h"
#include "clients/MailTlsPolicy.h"
#include "compose/AddressWorkbook.h"
#include "compose/NewMailSend.h"
#include "compose/OutgoingLetter.h"
#include "compose/SentLettersLog.h"
#include "mailbox/MailServerConnection.h"
#include "message/IdMessage.h"
#include "platform/system/InternetConnection.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestFiles.h"
#include "text/CyrillicCodePages.h"
#include "text/Windows1251Utf8.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace velmorant {
namespace {

namespace fs = std::filesystem;
constexpr int kLetters = 200;

// The shared set-up: settings, the 200 addresses (boxes 17 to 24 in turn), their workbook and
// the letter, made once.
struct Setup {
    Setup() {
        const test::MailServers& servers = test::MailServers::Get();
        servers.TrustAuthority();
        settings.incomingHost = settings.outgoingHost = servers.Host();
        settings.incomingPort = std::to_string(servers.Pop3Port());
        settings.outgoingPort = std::to_string(servers.SmtpPort());
        settings.login = test::MailServers::User(17);
        settings.password = servers.Password();
        for (int index = 0; index < kLetters; ++index)
            addresses.push_back(servers.Address(17 + index % 8));
        folder = scratch.Path();
        workbook = folder + "addresses.xlsx";
        CalcOffice office;
        SpreadsheetApplication application(office);
        application.Workbooks().Add();
        std::vector<std::vector<std::string>> rows;
        for (const std::string& address : addresses)
            rows.push_back({address});
        application.WorkSheets(1).PutRows(1, 1, rows);
        application.save(workbook);
        application.Quit();
        lines = {Utf8ToWindows1251("Добрый день!"),
                 Utf8ToWindows1251("Высылаем отчёт за март, просим подтвердить получение."), "",
                 Utf8ToWindows1251("С уважением, отдел продаж")};
        subject = Utf8ToWindows1251("Отчёт за март");
    }

    const test::TestFolder scratch;
    ConnectionSettings settings;
    std::vector<std::string> addresses;
    std::string folder;
    std::string workbook;
    std::vector<std::string> lines;
    std::string subject;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// The compose form, quiet.
class BenchView : public NewMailView {
public:
    void SetStatusText(const std::string&) override {}
    void SetBusyCursor(bool) override {}
    void ProcessPendingEvents() override {}
    void ShowMessage(const std::string& text) override {
        if (text != "Почта отправлена!")
            throw std::runtime_error("the send said: " + text);
    }
    ConnectionSettings Settings() override { return Shared().settings; }
    void OpenSettingsDialog() override {}
    bool OneAddressMode() const override { return false; }
    std::string RecipientText() const override { return {}; }
    std::string AddressWorkbookPath() const override { return Shared().workbook; }
    std::string SubjectText() const override { return Shared().subject; }
    std::string AttachmentPath() const override { return {}; }
    std::string AttachmentText() const override { return {}; }
    std::vector<std::string> TextLines() const override { return Shared().lines; }
    void SetTextLines(const std::vector<std::string>&) override {}
};

// Milliseconds a letter, over every iteration of the state.
void SetLetterCounters(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    const double milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["ms/letter"] =
        milliseconds / (static_cast<double>(state.iterations()) * kLetters);
}

// The same letters, the same connection settings and TLS policy, straight through the client.
void BM_SmtpClientDirect(benchmark::State& state) {
    Setup& setup = Shared();
    OutgoingLetter letter;
    letter.sender = SenderAddressText(setup.settings.login, setup.settings.incomingHost);
    for (const std::string& line : setup.lines)
        letter.body.push_back(Win_KoiConvert(line));
    letter.subject = Win_KoiConvert(setup.subject);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TIdSMTP smtp;
        smtp.SetHost(setup.settings.outgoingHost);
        smtp.SetPort(std::stoi(setup.settings.outgoingPort));
        smtp.SetUsername(setup.settings.login);
        smtp.SetPassword(setup.settings.password);
        ApplyMailTlsPolicy(smtp);
        smtp.Connect();
        TIdMessage message;
        letter.date = LocalNow();
        for (const std::string& address : setup.addresses) {
            FillMessage(message, letter);
            SetRecipient(message, address);
            smtp.SendMessage(message);
        }
        smtp.Disconnect();
    }
    SetLetterCounters(state, start);
}
BENCHMARK(BM_SmtpClientDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole send of the compose form: both servers connected, the list read from the workbook,
// a log record written after every letter and the log synced once at the end.
void BM_ComposeSendToWorkbookList(benchmark::State& state) {
    Setup& setup = Shared();
    // The office is up before the timing, as it is in the program by its first send.
    CalcOffice office;
    SpreadsheetApplication(office).Workbooks().Add();
    double workbookSeconds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        BenchView view;
        MailServerConnection connection;
        connection.SetInternetProbe([] { return true; });
        TIdMessage message;
        NewMailSend send(
            view, connection, message, setup.folder,
            [&office, &workbookSeconds](const std::string& path) {
                const auto start = std::chrono::steady_clock::now();
                SpreadsheetApplication application(office);
                auto addresses = ReadAddressColumn(application, path);
                workbookSeconds +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                return addresses;
            });
        const SendReport report = send.Run();
        if (report.sent != kLetters)
            state.SkipWithError("not every letter was sent");
    }
    SetLetterCounters(state, start);
    state.counters["workbook ms"] =
        benchmark::Counter(workbookSeconds * 1000, benchmark::Counter::kAvgIterations);
    fs::remove(setup.folder + "LettersTo.txt");
}
BENCHMARK(BM_ComposeSendToWorkbookList)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// What the send adds besides the letters, one piece at a time: the connection to both servers
// (POP3 with its login, SMTP), and the 200 log records (each written whole, the log synced once
// at the end as the send does).
void BM_ConnectBothServers(benchmark::State& state) {
    BenchView view;
    MailServerConnection connection;
    connection.SetInternetProbe([] { return true; });
    for (auto _ : state) {
        connection.ConnectToHost(view);
        connection.Disconnect();
    }
}
BENCHMARK(BM_ConnectBothServers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_LogRecordsOfOneSend(benchmark::State& state) {
    Setup& setup = Shared();
    SentLetterRecord record;
    record.sentAt = LocalDateTimeText();
    record.from = "box17@localhost";
    record.subject = setup.subject;
    record.lines = setup.lines;
    for (auto _ : state) {
        for (const std::string& address : setup.addresses) {
            record.to = address;
            SaveLetterTo(setup.folder, record, RecordSync::Caller);
        }
        SyncSentLettersLog(setup.folder);
        state.PauseTiming();
        fs::remove(setup.folder + "LettersTo.txt");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LogRecordsOfOneSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace velmorant

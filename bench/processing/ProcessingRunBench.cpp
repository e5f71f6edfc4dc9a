// The processing run over 100 and 1,000 picked letters of about 5 KB with 5 fields each, in
// Dovecot, into a new workbook in LibreOffice: the time per letter, the share of the run spent
// in workbook calls, the POP3 client alone over the same letters, and the office's start-up
// apart from all of it. The letters come in two kinds with the same text: the old KOI8-R kind
// (a KOI8-R word for the subject, 8-bit text read through the program's table) and today's UTF-8
// kind (a UTF-8 word, multipart/alternative with the plain and the HTML text in base64, read by
// charset); the reading and the decoding of one letter apart from the run show what the decoding
// itself costs.
//
//   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORANT_TESTS=OFF
//   cmake --build build/bench --target processing_bench
//   bench/processing/run.sh

#include "clients/IdPOP3.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "message/HeaderText.h"
#include "message/IdMessage.h"
#include "message/LetterText.h"
#include "platform/system/InternetConnection.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "processing/ProcessingRun.h"
#include "processing/ResultWorkbook.h"
#include "processing/RulesFile.h"
#include "tests/processing/TestLetters.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/LetterStream.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestFiles.h"
#include "text/Windows1251Utf8.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>

namespace velmorant {
namespace {

using Clock = std::chrono::steady_clock;
using test::MailServers;

constexpr int kBox = 30;
const std::vector<std::string> kFields = {"Фамилия:", "Имя:", "Город:", "Телефон:", "Товар:"};

// A letter of about 5 KB: a greeting, the five field lines, and ordinary text around them.
test::Letter BenchLetter(int number) {
    test::Letter letter;
    letter.from = "client" + std::to_string(number) + "@example.org";
    letter.subject = "Заявка номер " + std::to_string(number);
    letter.lines = {"Здравствуйте!", ""};
    const std::vector<std::string> values = {"Иванов", "Пётр", "Москва", "+7 999 123-45-67",
                                             "Станок токарный, 2 шт."};
    for (std::size_t field = 0; field < kFields.size(); ++field) {
        letter.lines.push_back(kFields[field] + " " + values[field] + " " + std::to_string(number));
    }
    std::size_t size = 0;
    while (size < 4600) {
        letter.lines.push_back("Просим рассмотреть заявку в ближайшее время и сообщить сроки "
                               "поставки, цену и условия оплаты.");
        size += letter.lines.back().size();
    }
    return letter;
}

// kUtf8Plain is the KOI8-R letter's shape in UTF-8 (one 8-bit text/plain part), so that the two
// differ in the charset alone; kUtf8 is a letter as mail services send it today.
enum LetterKind { kKoi8r = 0, kUtf8 = 1, kUtf8Plain = 2 };

const char* KindLabel(LetterKind kind) {
    return kind == kKoi8r ? "KOI8-R" : kind == kUtf8 ? "UTF-8" : "UTF-8, KOI8-R's shape";
}

std::string Base64Lines(const std::string& bytes) {
    std::string encoded = test::Base64(bytes);
    std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 76) {
        lines += encoded.substr(at, 76) + "\r\n";
    }
    return lines;
}

// The letter as a mail service sends it today: a UTF-8 B word for the subject and
// multipart/alternative with the plain text and an HTML one, both UTF-8 in base64.
std::string Utf8Letter(const test::Letter& letter, const std::string& to) {
    std::string plain;
    std::string html = "<html><body>";
    for (const std::string& line : letter.lines) {
        plain += line + "\r\n";
        html += "<div>" + line + "</div>";
    }
    html += "</body></html>";
    const std::string boundary = "000000000000f3c1a5060f0e7c42";
    return "From: <" + letter.from + ">\r\nTo: <" + to + ">\r\nSubject: =?UTF-8?B?" +
           test::Base64(letter.subject) +
           "?=\r\nDate: Tue, 15 Dec 2026 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"" +
           boundary + "\"\r\n\r\n--" + boundary +
           "\r\nContent-Type: text/plain; charset=\"UTF-8\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(plain) + "--" + boundary +
           "\r\nContent-Type: text/html; charset=\"UTF-8\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\n" +
           Base64Lines(html) + "--" + boundary + "--\r\n";
}

std::string Utf8PlainLetter(const test::Letter& letter, const std::string& to) {
    std::string text;
    for (const std::string& line : letter.lines) {
        text += line + "\r\n";
    }
    return "From: <" + letter.from + ">\r\nTo: <" + to + ">\r\nSubject: =?UTF-8?B?" +
           test::Base64(letter.subject) +
           "?=\r\nDate: Tue, 15 Dec 2026 10:20:30 +0300\r\nMIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
           text;
}

std::string LetterBytes(LetterKind kind, int number, const std::string& to) {
    switch (kind) {
    case kKoi8r:
        return test::Compose(BenchLetter(number), to);
    case kUtf8:
        return Utf8Letter(BenchLetter(number), to);
    case kUtf8Plain:
        break;
    }
    return Utf8PlainLetter(BenchLetter(number), to);
}

void Deliver(int count, LetterKind kind = kKoi8r) {
    const MailServers& servers = MailServers::Get();
    servers.Clear(kBox);
    for (int number = 1; number <= count; ++number) {
        servers.Deliver(kBox, LetterBytes(kind, number, servers.Address(kBox)));
    }
}

ConnectionSettings Settings() {
    const MailServers& servers = MailServers::Get();
    return {servers.Host(),
            std::to_string(servers.Pop3Port()),
            servers.Host(),
            std::to_string(servers.SmtpPort()),
            MailServers::User(kBox),
            servers.Password(),
            ""};
}

// The workbook calls of a run, timed.
class TimedWorkbook : public ResultWorkbook {
public:
    explicit TimedWorkbook(CalcOffice& office) : inner(office) {}
    std::vector<std::string> Open(const std::string& path, const ProcessingRules& rules) override {
        const Timer timer(openAndSave);
        return inner.Open(path, rules);
    }
    void WriteRow(const std::string& address,
                  const std::vector<std::optional<std::string>>& values) override {
        const Timer timer(rows);
        inner.WriteRow(address, values);
    }
    void Save(const std::function<void(const std::string&)>& beforeReplace) override {
        const Timer timer(openAndSave);
        inner.Save(beforeReplace);
    }
    void Discard() noexcept override { inner.Discard(); }

    SpreadsheetResultWorkbook inner;
    Clock::duration openAndSave{};
    Clock::duration rows{};

private:
    struct Timer {
        explicit Timer(Clock::duration& total) : total(total) {}
        ~Timer() { total += Clock::now() - start; }
        Clock::duration& total;
        Clock::time_point start = Clock::now();
    };
};

class ProgramFolder {
public:
    ProgramFolder() {
        ProcessingRules rules;
        rules.subject = Utf8ToWindows1251("Заявка");
        for (const std::string& field : kFields) {
            rules.fields.push_back(Utf8ToWindows1251(field));
        }
        WriteRulesFile(folder_ / kRulesFileName, rules);
    }
    const std::string& Path() const { return folder_.Path(); }

private:
    test::TestFolder folder_;
};

void Prepare(CalcOffice& office) {
    MailServers::Get().TrustAuthority();
    // The office is started before any timing.
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    excel.Quit();
}

void BM_ProcessingRun(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto kind = static_cast<LetterKind>(state.range(1));
    state.SetLabel(KindLabel(kind));
    CalcOffice office;
    Prepare(office);
    ProgramFolder folder;
    double openAndSaveSeconds = 0;
    double rowSeconds = 0;
    double runSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Deliver(count, kind);
        std::filesystem::remove(folder.Path() + "orders.xlsx");
        MailboxSession session(folder.Path());
        test::FakeMailboxView view(session, Settings());
        session.Connection().SetInternetProbe([] { return true; });
        TimedWorkbook workbook(office);
        state.ResumeTiming();

        const auto start = Clock::now();
        ProcessingRun(view, session, workbook, folder.Path()).Run("orders.xlsx");
        const auto spent = Clock::now() - start;

        state.PauseTiming();
        runSeconds += std::chrono::duration<double>(spent).count();
        openAndSaveSeconds += std::chrono::duration<double>(workbook.openAndSave).count();
        rowSeconds += std::chrono::duration<double>(workbook.rows).count();
        if (!MailServers::Get().List(kBox).empty() || !view.messages.empty()) {
            state.SkipWithError("letters left on the server or a message shown");
        }
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["ms/letter"] = runSeconds * 1000 / count / runs;
    // Opening (and setting up) and saving the workbook, once a run.
    state.counters["open+save ms"] = openAndSaveSeconds * 1000 / runs;
    state.counters["row ms"] = rowSeconds * 1000 / count / runs;
    state.counters["workbook share"] = (openAndSaveSeconds + rowSeconds) / runSeconds;
}
BENCHMARK(BM_ProcessingRun)
    ->ArgsProduct({{100, 1000}, {kKoi8r, kUtf8, kUtf8Plain}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The POP3 client alone over the same mailbox as a run drives it: STAT, UIDL, TOP and LIST of
// every letter, RETR and DELE of every picked one, and no goodbye (the letters stay).
void BM_Pop3ClientAlone(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CalcOffice office;
    Prepare(office);
    Deliver(count);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        MailboxSession session("/nonexistent/");
        test::FakeMailboxView view(session, Settings());
        MailServerConnection& connection = session.Connection();
        connection.SetInternetProbe([] { return true; });
        connection.ConnectToHost(view);
        TIdMessage& message = session.Message();
        TIdPOP3& pop3 = connection.Pop3();
        const int letters = pop3.MessageCount();
        benchmark::DoNotOptimize(pop3.FetchUIDL());
        for (int number = 1; number <= letters; ++number) {
            pop3.FetchHeader(number, message);
            benchmark::DoNotOptimize(pop3.MessageSize(number));
            pop3.FetchMessage(number, message);
            pop3.DeleteMessage(number);
        }
        connection.Disconnect(false);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["ms/letter"] =
        benchmark::Counter(seconds * 1000 / count / static_cast<double>(state.iterations()));
    MailServers::Get().Clear(kBox);
}
BENCHMARK(BM_Pop3ClientAlone)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Reading one fetched letter as the run does, without the server and the workbook: the reader
// alone, and the decoding the run adds to it (the decoded subject and sender, the text shown).
void BM_LetterReading(benchmark::State& state) {
    const auto kind = static_cast<LetterKind>(state.range(0));
    state.SetLabel(KindLabel(kind));
    const std::string retrieved = test::AsRetrieved(LetterBytes(kind, 1, "box@example.org"));
    for (auto _ : state) {
        TIdMessage message;
        test::LetterStream(retrieved).Read(message);
        benchmark::DoNotOptimize(message.Parts().Count());
    }
}
BENCHMARK(BM_LetterReading)
    ->Arg(kKoi8r)
    ->Arg(kUtf8)
    ->Arg(kUtf8Plain)
    ->Unit(benchmark::kMicrosecond);

void BM_LetterDecoding(benchmark::State& state) {
    const auto kind = static_cast<LetterKind>(state.range(0));
    state.SetLabel(KindLabel(kind));
    TIdMessage message;
    test::LetterStream(test::AsRetrieved(LetterBytes(kind, 1, "box@example.org"))).Read(message);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodedSubject(message));
        benchmark::DoNotOptimize(DecodedSender(message));
        benchmark::DoNotOptimize(LetterText(message));
    }
}
BENCHMARK(BM_LetterDecoding)
    ->Arg(kKoi8r)
    ->Arg(kUtf8)
    ->Arg(kUtf8Plain)
    ->Unit(benchmark::kMicrosecond);

// A fresh office (fresh private profile) until the first empty workbook: what the first run
// after the program's start pays once.
void BM_OfficeStartup(benchmark::State& state) {
    for (auto _ : state) {
        CalcOffice office;
        SpreadsheetApplication excel(office);
        excel.Workbooks().Add();
        excel.Quit();
    }
}
BENCHMARK(BM_OfficeStartup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
} // namespace velmorant

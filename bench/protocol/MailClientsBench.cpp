// The two mail clients against the test servers (scripts/mail-servers.sh), run through
// bench/protocol/clients-run.sh, which times Python's poplib and smtplib on the same servers
// in the same run:
//   HeaderListing  one connection: STAT, UIDL, then TOP n 0 and LIST n for each of 1,000
//                  letters of about 5 KB, the sequence the message list command uses
//   PipelinedSend  one connection: 100 letters of about 5 KB sent pipelined to Postfix
// Plain text on both, so the figures are the clients' own and not the TLS library's.
#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "tests/support/MailServers.h"

#include <benchmark/benchmark.h>
#include <stdexcept>

namespace velmorant {
namespace {

using test::MailServers;

constexpr int kListingBox = 1;
constexpr int kSendingBox = 2;
constexpr int kLetters = 1000;
constexpr int kSentLetters = 100;

// About 5 KB: a header as a real server hands it out and a body of text lines.
std::string BenchLetter(int number) {
    std::string letter = "Return-Path: <sender@velmorant.test>\r\n"
                         "Received: from mail.example.org (mail.example.org [192.0.2.10])\r\n"
                         "\tby mail.velmorant.test (Postfix) with ESMTPS id 4F1C2A0123\r\n"
                         "\tfor <box01@velmorant.test>; Tue, 15 Dec 2026 08:00:00 +0000 (UTC)\r\n"
                         "Received: from [10.0.0.5] (workstation.example.org [10.0.0.5])\r\n"
                         "\tby mail.example.org with ESMTPSA id 77A1B2\r\n"
                         "\tfor <box01@velmorant.test>; Tue, 15 Dec 2026 07:59:58 +0000\r\n"
                         "Message-ID: <" +
                         std::to_string(number) +
                         ".bench@example.org>\r\n"
                         "Date: Tue, 15 Dec 2026 07:59:58 +0300\r\n"
                         "From: =?KOI8-R?B?8MXU0s/XIPDF1NI=?= <sender@velmorant.test>\r\n"
                         "To: box01@velmorant.test\r\n"
                         "Subject: =?KOI8-R?B?88/P0anFzsnFIM7PzcXSIA==?=" +
                         std::to_string(number) +
                         "\r\n"
                         "MIME-Version: 1.0\r\n"
                         "Content-Type: text/plain; charset=koi8-r\r\n"
                         "Content-Transfer-Encoding: 8bit\r\n"
                         "X-Mailer: bench\r\n"
                         "\r\n";
    const std::string line =
        "The quick brown fox jumps over the lazy dog, line of the benchmark letter body.\r\n";
    while (letter.size() + line.size() < 5000)
        letter += line;
    return letter;
}

void FillListingBox() {
    const MailServers& servers = MailServers::Get();
    if (servers.List(kListingBox).size() == kLetters)
        return;
    servers.Clear(kListingBox);
    for (int i = 1; i <= kLetters; ++i)
        servers.Deliver(kListingBox, BenchLetter(i));
}

// STAT, UIDL, then TOP n 0 and LIST n for every letter; the number of letters seen.
int ListHeaders(TIdPOP3& client, TIdMessage& message) {
    client.Connect();
    const int count = client.MessageCount();
    const auto ids = client.FetchUIDL();
    std::int64_t bytes = 0;
    for (int n = 1; n <= count; ++n) {
        client.FetchHeader(n, message);
        bytes += client.MessageSize(n);
        benchmark::DoNotOptimize(message.Subject.data());
    }
    client.Disconnect();
    benchmark::DoNotOptimize(bytes);
    return ids && ids->size() == static_cast<std::size_t>(count) ? count : -1;
}

void HeaderListing(benchmark::State& state) {
    const MailServers& servers = MailServers::Get();
    FillListingBox();
    TIdPOP3 client;
    client.SetHost(servers.Host());
    client.SetPort(servers.Pop3Port());
    client.SetUsername(MailServers::User(kListingBox));
    client.SetPassword(servers.Password());
    TIdMessage message;
    // Untimed: Dovecot indexes letters new to it on the first listing, and the Python run,
    // which comes later, would find that done.
    ListHeaders(client, message);
    for (auto _ : state) {
        if (ListHeaders(client, message) != kLetters)
            throw std::runtime_error("the listing box does not hold the benchmark letters");
    }
    state.counters["letters"] = kLetters;
}

void PipelinedSend(benchmark::State& state) {
    const MailServers& servers = MailServers::Get();
    TIdSMTP client;
    client.SetHost(servers.Host());
    client.SetPort(servers.SmtpPort());
    client.SetUsername(MailServers::User(kSendingBox));
    client.SetPassword(servers.Password());
    client.SetHeloName("bench.velmorant.test");
    TIdMessage message;
    message.SetFrom(TIdEMailAddressItem(servers.Address(kSendingBox), "Bench"));
    message.Recipients.SetAddressesText(servers.Address(kSendingBox));
    message.Subject = "pipelined";
    message.ContentType = "text/plain; charset=koi8-r";
    const std::string line =
        "The quick brown fox jumps over the lazy dog, line of the benchmark letter body.";
    message.Body.assign(5000 / (line.size() + 2), line);
    for (auto _ : state) {
        client.Connect();
        for (int i = 0; i < kSentLetters; ++i)
            client.SendMessage(message);
        client.Disconnect();
        state.PauseTiming();
        servers.WaitForLetters(kSendingBox, kSentLetters, std::chrono::seconds(60));
        servers.Clear(kSendingBox);
        state.ResumeTiming();
    }
    state.counters["letters"] = kSentLetters;
}

BENCHMARK(HeaderListing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PipelinedSend)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace
} // namespace velmorant

BENCHMARK_MAIN();

// ReceiveLine over a loopback socket against a plain recv loop that only counts LFs, both fed
// the same 100 MiB of 76-character lines by a local sender in the same run. The goal: lines
// delivered at no less than a third of the raw loop's throughput.
#include "base/UniqueFd.h"
#include "protocol/IdIOHandlerSocket.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velmorant {
namespace {

// Measures how fast lines come through TIdIOHandlerStack against the barest loop that can find
// them. Each iteration starts a Sender, whose thread writes the shared Stream() to one connection,
// while the benchmark thread connects to its port and reads. Connecting and closing happen with
// the timer paused. The sender must outlive the reading side, because its destructor waits for the
// thread to finish.
constexpr std::size_t kStreamBytes = 100u << 20;
constexpr std::size_t kLineBytes = 78; // 76 characters and CR LF

// Built on the first call and then shared by the benchmark and sender threads; initialising a
// local static is thread-safe, so either may ask first.
const std::string& Stream() {
    static const std::string stream = [] {
        std::string line;
        for (std::size_t i = 0; i < kLineBytes - 2; ++i)
            line += static_cast<char>('A' + i % 26);
        line += "\r\n";
        std::string all;
        all.reserve(kStreamBytes);
        // Whole lines only: 104,857,600 bytes hold 1,344,328 lines of 78, which is 104,857,584,
        // and the last 16 bytes stay unused. So StreamLines() divides without a remainder.
        while (all.size() + kLineBytes <= kStreamBytes)
            all += line;
        return all;
    }();
    return stream;
}

std::size_t StreamLines() {
    return Stream().size() / kLineBytes;
}

// Listens on 127.0.0.1, and for one connection sends the whole stream and closes.
class Sender {
public:
    Sender() {
        listener_.Reset(socket(AF_INET, SOCK_STREAM, 0));
        // The port stays 0, so the system picks a free one; getsockname reads it back into the
        // same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_.Get(), 1) != 0 ||
            getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        // The socket is already listening, so a client may connect before the thread reaches
        // accept.
        thread_ = std::thread([this] {
            const UniqueFd accepted(accept(listener_.Get(), nullptr, nullptr));
            const int connection = accepted.Get();
            const std::string& stream = Stream();
            std::size_t sent = 0;
            while (sent < stream.size()) {
                // send may take only part of what is offered, so the offset moves by the count
                // returned. With MSG_NOSIGNAL a reader that has gone gives an error, which ends
                // the loop, and not a fatal SIGPIPE.
                ssize_t result =
                    send(connection, stream.data() + sent, stream.size() - sent, MSG_NOSIGNAL);
                if (result <= 0)
                    break;
                sent += static_cast<std::size_t>(result);
            }
        });
    }
    ~Sender() { thread_.join(); }
    int Port() const { return port_; }

private:
    UniqueFd listener_;
    int port_ = 0;
    std::thread thread_;
};

void RawRecvCountingLineFeeds(benchmark::State& state) {
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sender sender;
        UniqueFd client(socket(AF_INET, SOCK_STREAM, 0));
        const int connection = client.Get();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(sender.Port()));
        if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            state.SkipWithError("cannot connect");
        state.ResumeTiming();
        char buffer[32768];
        lines = 0;
        for (;;) {
            ssize_t received = recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            const char* at = buffer;
            const char* end = buffer + received;
            // memchr gives null when no LF is left, which ends the scan. A line split between two
            // buffers is counted once, where its LF is.
            while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at)))) {
                ++lines;
                ++at;
            }
        }
        state.PauseTiming();
        client.Reset();
        state.ResumeTiming();
    }
    if (lines != StreamLines())
        state.SkipWithError("lines lost");
    state.SetBytesProcessed(state.iterations() * Stream().size());
    // lines is reset in each iteration and holds the last one's count, hence the multiplication.
    state.counters["lines/s"] =
        benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}

// Copying is settled at compile time, so the loop has no branch for it: true takes each line as a
// std::string, false only asks the view for its size.
template <bool Copying>
void ReceiveLineOverSocket(benchmark::State& state) {
    std::size_t lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Sender sender;
        TIdIOHandlerStack handler;
        handler.SetHost("127.0.0.1");
        handler.SetPort(sender.Port());
        handler.Open();
        state.ResumeTiming();
        const std::size_t total = StreamLines();
        std::size_t bytes = 0;
        // Ends on the line count, not on the connection closing, so it asks for exactly as many
        // lines as the sender writes.
        for (lines = 0; lines < total; ++lines) {
            if constexpr (Copying) {
                std::string line = handler.ReceiveLine();
                bytes += line.size();
            } else {
                bytes += handler.ReceiveLineView().size();
            }
        }
        benchmark::DoNotOptimize(bytes);
        state.PauseTiming();
        handler.Close();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * Stream().size());
    state.counters["lines/s"] =
        benchmark::Counter(double(lines) * state.iterations(), benchmark::Counter::kIsRate);
}

void ReceiveLine(benchmark::State& state) {
    ReceiveLineOverSocket<true>(state);
}

void ReceiveLineView(benchmark::State& state) {
    ReceiveLineOverSocket<false>(state);
}

// Real time, since the reader also waits for a sender working in another thread, which its own CPU
// time would not show.
BENCHMARK(RawRecvCountingLineFeeds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReceiveLine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReceiveLineView)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace velmorant

BENCHMARK_MAIN();

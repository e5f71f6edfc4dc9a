#pragma once

// A loopback relay between a POP3 client and a real server that cuts the connection at a chosen
// command: before it reaches the server, or after the first bytes of the server's answer. It
// hides STLS from the capability list so the dialogue stays readable. One client at a time.

#include "base/UniqueFd.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace velmorant::test {

class FaultProxy {
public:
    // Relays to 127.0.0.1:serverPort.
    explicit FaultProxy(int serverPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int Port() const { return port_; }

    // The answer bytes relayed before the cut: none (the command never reaches the server), or
    // the whole first line of the answer.
    static constexpr int kBeforeCommand = -1;
    static constexpr int kAfterFirstLine = -2;

    // Cuts at the occurrence-th client line (from 1) that starts with prefix, after answerBytes
    // bytes of its answer (or one of the two constants above).
    void CutAt(const std::string& prefix, int occurrence, int answerBytes);
    // Answers every client line that starts with prefix with "-ERR" itself, as a server without
    // that command would; the server never sees it.
    void Refuse(const std::string& prefix);
    // Whether the cut was made.
    bool Cut() const { return cut_; }

private:
    void Serve();
    void Relay(int client, int server);

    int serverPort_;
    UniqueFd listener_;
    int port_ = 0;
    UniqueFd wakeRead_;
    UniqueFd wakeWrite_;
    std::mutex mutex_;
    std::string prefix_;
    std::string refused_;
    int occurrence_ = 0;
    int answerBytes_ = 0;
    std::atomic<bool> cut_{false};
    std::thread thread_;
};

} // namespace velmorant::test

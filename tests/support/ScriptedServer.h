#pragma once

// A loopback server for protocol tests that plays a script: expect these client lines, send
// these bytes (whole lines, partial lines, oversized lines, nothing), wait, start TLS, close.
// It listens on 127.0.0.1 (or ::1) on a free port and runs on its own thread; every way the
// client strays from the script is collected and returned by Finish.

#include "base/UniqueFd.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velmorant::test {

enum class TestCertificate { Valid, Expired, WrongHost, UnknownAuthority };

// Makes OpenSSL in this process trust the test certificate authority.
void TrustTestAuthority();
std::string TestCertificatesDirectory();

class ScriptedServer {
public:
    struct Options {
        // TLS from the accept on.
        bool implicitTLS = false;
        TestCertificate certificate = TestCertificate::Valid;
        bool ipv6 = false;
        // Longest the server waits for the client at any step.
        int patienceMs = 10000;
    };

    ScriptedServer();
    explicit ScriptedServer(Options options);
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    ~ScriptedServer();

    // One client line, compared without its CR LF (a line ending without CR is a mismatch).
    ScriptedServer& Expect(std::string line);
    // Exactly these bytes, all of them delivered by a single receive: they left the client in
    // one write.
    ScriptedServer& ExpectInOneWrite(std::string bytes);
    // Client lines up to and including endLine, whatever they are; they are kept (each with
    // its CR LF, endLine left out) for Captured.
    ScriptedServer& CaptureUntil(std::string endLine);
    // The client closes without sending anything more.
    ScriptedServer& ExpectClose();
    ScriptedServer& Send(std::string bytes);
    ScriptedServer& SendLine(const std::string& line) { return Send(line + "\r\n"); }
    // A line of length bytes of fill before its CR LF, for line-limit cases.
    ScriptedServer& SendLongLine(std::size_t length, char fill = 'x') {
        return SendLine(std::string(length, fill));
    }
    // A server that sends forever: bytes again and again until the client closes the connection
    // (or stops reading for patienceMs); a client still reading after limit bytes is a mismatch.
    ScriptedServer& SendUntilClosed(std::string bytes, std::size_t limit);
    ScriptedServer& Wait(int milliseconds);
    // The server side of a TLS handshake on the current connection.
    ScriptedServer& StartTLS();
    // Closes the current connection.
    ScriptedServer& Close();
    // Closes the current connection and accepts the next one.
    ScriptedServer& Accept();

    // Listens and plays the script on a thread; the first connection is accepted by the
    // script itself.
    void Start();
    int Port() const { return port_; }
    // Waits for the script to end and returns the mismatches (empty when all went as scripted).
    std::vector<std::string> Finish();
    // What each CaptureUntil step received, in script order (read after Finish).
    const std::vector<std::string>& Captured() const { return captured_; }

private:
    struct Step {
        enum Kind {
            Expect,
            ExpectInOneWrite,
            CaptureUntil,
            ExpectClose,
            Send,
            SendUntilClosed,
            Wait,
            StartTLS,
            Close,
            Accept
        };
        Kind kind;
        std::string bytes;
        int milliseconds = 0;
        std::size_t limit = 0;
    };
    class Session;

    void Run();

    Options options_;
    std::vector<Step> steps_;
    UniqueFd listener_;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::string> failures_;
    std::vector<std::string> captured_;
    bool finished_ = false;
};

// A loopback port nobody listens on: connects to it are refused.
int UnusedPort();

// A port where connects never complete: a listener whose accept queue is kept full, so the
// system drops further connection requests and the client waits for its connect limit.
class UnansweredPort {
public:
    UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;
    int Port() const { return port_; }

private:
    UniqueFd listener_;
    int port_ = 0;
    std::vector<UniqueFd> fillers_;
};

// The POP3 side of a session up to the sign-in of user "box" with password "secret": the
// greeting, capaAnswer to CAPA (a whole answer with its line ends), USER and PASS.
inline ScriptedServer& SignedInAsBox(ScriptedServer& server, const std::string& capaAnswer) {
    return server.SendLine("+OK ready")
        .Expect("CAPA")
        .Send(capaAnswer)
        .Expect("USER box")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK signed in");
}

} // namespace velmorant::test

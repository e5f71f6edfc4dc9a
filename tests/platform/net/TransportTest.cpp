// The socket and TLS transport on its own: wait rules of a receive, and transfers large
// enough that sends and TLS records have to wait for the peer.
#include "platform/net/TcpSocket.h"
#include "platform/net/TlsSession.h"
#include "tests/support/ScriptedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ScriptedServer;
using ::testing::IsEmpty;

// Four MiB: far more than a socket buffer holds, so a send must wait for the reader.
const std::string kLargeLine = std::string(4 << 20, 'x');

// Collects what receive delivers until it returns 0 or less. A close and a wait that ran out both
// end the loop, so a transfer that stalls shows up as a shorter string in the caller's comparison.
std::string ReceiveAll(const std::function<long(char*, std::size_t)>& receive) {
    std::string all;
    char chunk[32768];
    for (;;) {
        long received = receive(chunk, sizeof chunk);
        if (received <= 0)
            return all;
        all.append(chunk, static_cast<std::size_t>(received));
    }
}

TEST(TcpSocket, ReceiveWaitsAsToldAndReportsTheClose) {
    ScriptedServer server;
    // The server holds its data back until the client says so: nothing can arrive before.
    server.Expect("go").Send("data").Close();
    server.Start();
    TcpSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), AddressPreference::IPv4First, false, 0));
    char buffer[16];
    // The last argument is the wait: 0 returns at once, 20 gives up after a short while, and -1
    // below waits until data or the close arrives.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 0), TcpSocket::kNoData);
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 20), TcpSocket::kNoData);
    socket.Send("go\r\n", 4, 5000);
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, -1), 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
    // The peer's close reads as 0, which callers must keep apart from kNoData: after 0 nothing
    // more will come.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, -1), 0);
    socket.Close();
    EXPECT_FALSE(socket.Allocated());
    // On a closed socket a receive is an error and throws, so it cannot be mistaken for a quiet
    // line or the peer's close.
    EXPECT_THROW(socket.Receive(buffer, sizeof buffer, 0), SocketError);
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TcpSocket, LargeTransfersBothWays) {
    ScriptedServer server;
    server.Expect(kLargeLine).Send(kLargeLine).Close();
    server.Start();
    TcpSocket socket;
    ASSERT_TRUE(socket.Connect("localhost", server.Port(), AddressPreference::IPv4First, true, 0));
    // The joined string is a temporary that lives until the end of this statement, so its data
    // stays valid for the whole Send(). The server answers only after the complete line, CR LF
    // included.
    socket.Send((kLargeLine + "\r\n").data(), kLargeLine.size() + 2, 5000);
    std::string received = ReceiveAll(
        [&](char* buffer, std::size_t size) { return socket.Receive(buffer, size, 5000); });
    EXPECT_EQ(received.size(), kLargeLine.size());
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TlsSession, LargeTransfersBothWays) {
    test::TrustTestAuthority();
    ScriptedServer::Options options;
    // The server speaks TLS from the first byte, so the handshake has to come before any line of
    // the script.
    options.implicitTLS = true;
    ScriptedServer server(options);
    server.Expect(kLargeLine).Send(kLargeLine).Close();
    server.Start();
    TcpSocket socket;
    ASSERT_TRUE(socket.Connect("localhost", server.Port(), AddressPreference::IPv4First, true, 0));
    // The session works on the socket's descriptor. The socket is declared first and so is
    // destroyed last, which keeps the descriptor open for as long as the session exists.
    TlsSession session(socket.Descriptor(), "localhost");
    session.Handshake(5000);
    session.Send((kLargeLine + "\r\n").data(), kLargeLine.size() + 2, 5000);
    std::string received = ReceiveAll(
        [&](char* buffer, std::size_t size) { return session.Receive(buffer, size, 5000); });
    EXPECT_EQ(received, kLargeLine);
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TlsSession, ServerThatNeverAnswersTheHandshake) {
    test::TrustTestAuthority();
    ScriptedServer server;
    // The server stays silent for 500, longer than the 100 the handshake may take, so the client's
    // own limit ends the attempt. The TCP connection itself succeeds; only the TLS answer is
    // absent.
    server.Wait(500);
    server.Start();
    TcpSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.Port(), AddressPreference::IPv4First, true, 0));
    TlsSession session(socket.Descriptor(), "127.0.0.1");
    try {
        session.Handshake(100);
        ADD_FAILURE() << "handshake without a server";
    } catch (const TlsError& error) {
        // The host in the message is the name given to the session.
        EXPECT_STREQ(error.what(),
                     "TLS handshake with 127.0.0.1 failed: the server did not answer");
    }
    socket.Close();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

} // namespace
} // namespace velmorant

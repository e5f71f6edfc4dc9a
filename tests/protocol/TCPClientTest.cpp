// The connection over real loopback sockets against the scripted server.
#include "protocol/IdIOHandlerSocket.h"
#include "protocol/IdReplyPOP3.h"
#include "protocol/IdReplyRFC.h"
#include "protocol/IdTCPClient.h"
#include "tests/support/ScriptedServer.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace velmorant {
namespace {

using test::ScriptedServer;
using ::testing::IsEmpty;

// Gives back an unconnected client aimed at the server's port on 127.0.0.1. A null reply becomes
// TIdReplyRFC, which suits the tests that compare numeric codes; those that read "+OK" pass a
// TIdReplyPOP3. Nothing is opened here, so a test can still change the host, IP version or
// timeouts before it calls Connect.
std::unique_ptr<TIdTCPClientCustom> ClientFor(const ScriptedServer& server,
                                              std::unique_ptr<TIdReply> reply = nullptr) {
    auto client = std::make_unique<TIdTCPClientCustom>(reply ? std::move(reply)
                                                             : std::make_unique<TIdReplyRFC>());
    client->SetHost("127.0.0.1");
    client->SetPort(server.Port());
    return client;
}

TEST(TCPClient, CommandExchangeOverLoopback) {
    ScriptedServer server;
    // The reply to EHLO is cut between two of its lines by the pause. "250-" marks a line with
    // more to follow and "250 " the last one, so the client has to go on reading after PIPELINING
    // instead of ending the reply where the received bytes end.
    server.Send("220 ready\r\n")
        .Expect("EHLO client")
        .Send("250-server\r\n250-PIPELINING\r\n")
        .Wait(20)
        .Send("250 8BITMIME\r\n")
        .Expect("QUIT")
        .Send("221 bye\r\n")
        .ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    EXPECT_EQ(client->ReadReply(std::int16_t(220)), 220);
    EXPECT_EQ(client->SendCommand("EHLO client", std::int16_t(250)), 250);
    // The codes and separators are stripped, and the closing "250 8BITMIME" line adds its text
    // like the two before it.
    EXPECT_EQ(client->LastReply().Text(),
              (std::vector<std::string>{"server", "PIPELINING", "8BITMIME"}));
    EXPECT_EQ(client->SendCommand("QUIT", std::int16_t(221)), 221);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

// The host is given first as a name and then as an IPv6 literal. The first half has its own block,
// so its server and client are gone before the IPv6 server is made.
TEST(TCPClient, HostNamesAndIPv6) {
    {
        ScriptedServer server;
        server.Send("220 by name\r\n").ExpectClose();
        server.Start();
        auto client = ClientFor(server);
        client->SetHost("localhost");
        client->Connect();
        EXPECT_EQ(client->ReadReply(std::int16_t(220)), 220);
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
    ScriptedServer::Options options;
    options.ipv6 = true;
    std::unique_ptr<ScriptedServer> server;
    // Both making and starting the IPv6 server sit inside the try, as a machine without ::1 may
    // fail at either. The client's Connect stays outside it: a fault in the client must fail the
    // test and not turn into a skip.
    try {
        server = std::make_unique<ScriptedServer>(options);
        server->Send("220 over IPv6\r\n").ExpectClose();
        server->Start();
    } catch (const std::exception& error) {
        // GTEST_SKIP returns from the test function, so the code below never meets a server that
        // failed to start. The check by name has already run by then.
        GTEST_SKIP() << "no IPv6 loopback here: " << error.what();
    }
    auto client = ClientFor(*server);
    client->SetHost("::1");
    client->SetIPVersion(Id_IPv6);
    client->Connect();
    EXPECT_EQ(client->ReadReply(std::int16_t(220)), 220);
    client->Disconnect();
    EXPECT_THAT(server->Finish(), IsEmpty());
}

TEST(TCPClient, LinesArrivingInPiecesAreJoined) {
    ScriptedServer server;
    // The cuts fall inside the status word, inside the text and between CR and LF. "+O", "K rea",
    // "dy\r" and "\n" must come out as the one line "+OK ready"; a reader that took each receive,
    // or a bare CR, as the end of a line would fail.
    server.Send("+O")
        .Wait(30)
        .Send("K rea")
        .Wait(30)
        .Send("dy\r")
        .Wait(30)
        .Send("\n")
        .ExpectClose();
    server.Start();
    auto client = ClientFor(server, std::make_unique<TIdReplyPOP3>());
    client->Connect();
    EXPECT_EQ(client->ReadReply("+OK"), "+OK");
    EXPECT_EQ(client->LastReply().Text(), std::vector<std::string>{"ready"});
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TCPClient, ServerClosingAfterAPartialLine) {
    ScriptedServer server;
    // These three bytes already equal the expected "+OK", but without an LF they are no line. The
    // close that follows must therefore raise the exception, not complete the reply.
    server.Send("+OK").Close();
    server.Start();
    auto client = ClientFor(server, std::make_unique<TIdReplyPOP3>());
    client->Connect();
    try {
        client->ReadReply("+OK");
        ADD_FAILURE() << "a line without LF was taken";
    } catch (const EIdConnClosedGracefully& error) {
        EXPECT_STREQ(error.what(), "Connection Closed Gracefully.");
    }
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TCPClient, ConnectedWhileUnreadBytesRemainAfterTheServerClosed) {
    ScriptedServer server;
    server.Send("+OK one\r\n+OK two\r\n").Close();
    server.Start();
    auto client = ClientFor(server, std::make_unique<TIdReplyPOP3>());
    client->Connect();
    // Finish can come before any read here because the script ends with the server's own Close and
    // waits for nothing from the client.
    EXPECT_THAT(server.Finish(), IsEmpty());
    // Let the close arrive; the check notices it behind the buffered replies.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client->IOHandler()->ClosedByPeer() && std::chrono::steady_clock::now() < limit) {
        // Called for its effect, not its result: the check is what lets the handler notice the
        // close. The loop also ends at the ten-second limit, which is why ClosedByPeer is asserted
        // after it.
        client->IsConnected();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(client->IOHandler()->ClosedByPeer());
    // Two replies are buffered. With both or one of them unread the client still counts as
    // connected; once the second is taken nothing is left and IsConnected turns false.
    EXPECT_TRUE(client->IsConnected());
    client->ReadReply("+OK");
    EXPECT_TRUE(client->IsConnected());
    client->ReadReply("+OK");
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THROW(client->ReadReply("+OK"), EIdConnClosedGracefully);
    try {
        // Reading and writing on the closed connection raise different exceptions: the read above
        // reports the graceful close, the write reports that there is no connection.
        client->SendCommand("QUIT", "+OK");
        ADD_FAILURE() << "wrote on a closed connection";
    } catch (const EIdNotConnected& error) {
        EXPECT_STREQ(error.what(), "Not Connected");
    }
}

TEST(TCPClient, ConnectTwiceDisconnectAndReconnect) {
    ScriptedServer server;
    // "unread bytes" belongs to the first connection and is never read. Accept starts the second
    // connection, whose greeting must not be preceded by that leftover line.
    server.Send("220 first\r\nunread bytes\r\n")
        .ExpectClose()
        .Accept()
        .Send("220 second\r\n")
        .ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    // A disconnect before any connect must pass without an exception.
    client->Disconnect();
    client->Connect();
    try {
        // The refused second Connect must leave the first connection working, which the 220 read
        // after the try shows.
        client->Connect();
        ADD_FAILURE() << "second connect accepted";
    } catch (const EIdAlreadyConnected& error) {
        EXPECT_STREQ(error.what(), "Already connected.");
    }
    EXPECT_EQ(client->ReadReply(std::int16_t(220)), 220);
    // Kept to compare after the reconnect: the client goes on with the same handler object, so
    // whatever that handler had buffered must have been emptied by Disconnect.
    TIdIOHandler* handler = client->IOHandler();
    client->Disconnect();
    // Unread bytes are gone with the disconnect, and a second one sends and raises nothing.
    EXPECT_FALSE(client->IsConnected());
    client->Disconnect();
    client->Connect();
    EXPECT_EQ(client->IOHandler(), handler);
    EXPECT_EQ(client->ReadReply(std::int16_t(220)), 220);
    EXPECT_EQ(client->LastReply().Text(), std::vector<std::string>{"second"});
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TCPClient, ServerThatNeverAnswersEndsWithReadTimeout) {
    ScriptedServer server;
    // The script sends nothing at all, so the wait for the greeting can end only through the read
    // timeout. The client is then disconnected, which gives the script the close it waits for.
    server.ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    client->SetReadTimeout(200);
    client->Connect();
    try {
        client->ReadReply(std::int16_t(220));
        ADD_FAILURE() << "no timeout";
    } catch (const EIdReadTimeout& error) {
        EXPECT_STREQ(error.what(), "Read Timeout");
    }
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TCPClient, AddressThatNeverAnswersEndsWithConnectTimeout) {
    // Declared before the client, so it is destroyed after it and the port stays unanswered for
    // the whole attempt.
    test::UnansweredPort port;
    TIdTCPClientCustom client(std::make_unique<TIdReplyRFC>());
    client.SetHost("127.0.0.1");
    client.SetPort(port.Port());
    client.SetConnectTimeout(300);
    try {
        client.Connect();
        ADD_FAILURE() << "the connect completed";
    } catch (const EIdConnectTimeout& error) {
        EXPECT_STREQ(error.what(), "Connect timed out.");
    }
    // A connect that timed out must leave neither a connection nor an open socket behind. The
    // handler itself still exists and can be asked.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IOHandler()->Opened());
}

TEST(TCPClient, RefusedConnectIsASocketErrorWithTheSystemErrorNumber) {
    const int closedPort = test::UnusedPort();
    TIdTCPClientCustom client(std::make_unique<TIdReplyRFC>());
    client.SetHost("127.0.0.1");
    client.SetPort(closedPort);
    try {
        client.Connect();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const EIdSocketError& error) {
        // The system's errno must reach the caller unchanged through LastError, next to its text
        // in the message.
        EXPECT_EQ(error.LastError(), ECONNREFUSED);
        EXPECT_THAT(error.what(), ::testing::HasSubstr("Connection refused"));
    }
    EXPECT_FALSE(client.IOHandler()->Opened());
}

TEST(TCPClient, EmptyHostOpensNoSocketAndReadsFindItClosed) {
    TIdTCPClientCustom client(std::make_unique<TIdReplyPOP3>());
    client.SetPort(110);
    // With an empty host Connect returns without an exception and without a connection. The read
    // after it then reports a graceful close at once, not a timeout.
    client.Connect();
    EXPECT_FALSE(client.IsConnected());
    EXPECT_THROW(client.ReadReply("+OK"), EIdConnClosedGracefully);
}

TEST(TCPClient, LineLengthLimitOverTheSocket) {
    ScriptedServer server;
    server.SendLongLine(16383, 'a').SendLongLine(16384, 'b').ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    // 16383 bytes and the CR make 16384 before the LF: the longest line taken.
    EXPECT_EQ(client->IOHandler()->ReceiveLine(), std::string(16383, 'a'));
    // 16384 bytes and the CR make 16385 before the LF, one past the longest line taken.
    EXPECT_THROW(client->IOHandler()->ReceiveLine(), EIdReadLnMaxLineLengthExceeded);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(TCPClient, WriteLinesLeavesInOneWrite) {
    ScriptedServer server;
    // The server answers each write before the client makes the next, so two writes can never
    // arrive in one receive.
    server
        .ExpectInOneWrite(
            "RSET\r\nMAIL FROM:<a@example.org>\r\nRCPT TO:<b@example.org>\r\nDATA\r\n")
        .SendLine("354 go on")
        .ExpectInOneWrite("..x\r\n..\r\n")
        .SendLine("250 taken")
        .ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    // WriteLines ends each of the four strings with CRLF and sends them together, matching the
    // single block the script expects.
    client->IOHandler()->WriteLines(
        {"RSET", "MAIL FROM:<a@example.org>", "RCPT TO:<b@example.org>", "DATA"});
    EXPECT_EQ(client->IOHandler()->ReceiveLine(), "354 go on");
    // Between OpenWriteBuffer and CloseWriteBuffer the lines are held back, so both leave in one
    // write at the close. WriteLine passes leading dots through as they are: "..x" arrives as
    // "..x", neither doubled nor stripped.
    client->IOHandler()->OpenWriteBuffer();
    client->IOHandler()->WriteLine("..x");
    client->IOHandler()->WriteLine("..");
    client->IOHandler()->CloseWriteBuffer();
    EXPECT_EQ(client->IOHandler()->ReceiveLine(), "250 taken");
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

} // namespace
} // namespace velmorant

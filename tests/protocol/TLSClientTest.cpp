// TLS against the scripted server: implicit and explicit starts, certificate checks, and the
// outcomes a protocol client gets when TLS is not to be had.
#include "protocol/IdExplicitTLSClient.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/IdReplyPOP3.h"
#include "tests/support/ScriptedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ScriptedServer;
using test::TestCertificate;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The pair of ports between which SetUseTLS switches. Tests that talk to a scripted server
// overwrite them with SetPort.
constexpr int kRegularPort = 110;
constexpr int kImplicitPort = 995;

// A POP3-like client that exposes the TLS steps a protocol client takes.
class Client : public TIdExplicitTLSClient {
public:
    Client()
        : TIdExplicitTLSClient(std::make_unique<TIdReplyPOP3>(), kRegularPort, kImplicitPort) {}
    using TIdExplicitTLSClient::StartTLS;
    using TIdExplicitTLSClient::TLSCommandRefused;
    using TIdExplicitTLSClient::TLSNotAvailable;
};

// The order of the setters matters. The TLS handler goes in first, because SetUseTLS raises an
// exception for a TLS setting without one, and the port goes in after SetUseTLS, which may switch
// the port itself. The host is also the name the server's certificate is checked against, so a
// test that passes another one changes the outcome of the check.
std::unique_ptr<Client> ClientFor(const ScriptedServer& server, TIdUseTLS useTLS,
                                  const std::string& host = "localhost") {
    auto client = std::make_unique<Client>();
    client->SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    client->SetUseTLS(useTLS);
    client->SetHost(host);
    client->SetPort(server.Port());
    // Bounds each wait for the server, so a script that falls silent ends in an exception and not
    // in a hanging test.
    client->SetReadTimeout(5000);
    return client;
}

class TLSClient : public ::testing::Test {
protected:
    // Runs once, before the first test of this suite: without trust in the test authority even the
    // good certificate would be refused.
    static void SetUpTestSuite() { test::TrustTestAuthority(); }
};

TEST_F(TLSClient, ImplicitTLSFromTheConnectOn) {
    // The default certificate has to be valid both for the DNS name and for the IP address, which
    // are matched in different ways.
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        ScriptedServer::Options options;
        options.implicitTLS = true;
        ScriptedServer server(options);
        // There is no StartTLS step in this script: with implicitTLS the greeting itself already
        // travels inside TLS.
        server.Send("+OK secure\r\n").Expect("CAPA").Send("+OK\r\nUSER\r\n.\r\n").ExpectClose();
        server.Start();
        auto client = ClientFor(server, utUseImplicitTLS, host);
        client->Connect();
        EXPECT_EQ(client->ReadReply("+OK"), "+OK");
        EXPECT_EQ(client->SendCommand("CAPA", "+OK"), "+OK");
        std::vector<std::string> capabilities;
        // SendCommand takes just the status line of the CAPA answer. The lines after it are left
        // for CaptureBlock, which reads up to the lone dot and does not store the dot.
        client->IOHandler()->CaptureBlock(capabilities);
        EXPECT_EQ(capabilities, std::vector<std::string>{"USER"});
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST_F(TLSClient, ExplicitTLSAfterTheCommand) {
    ScriptedServer server;
    // The bytes behind the go-ahead were sent in plain text: they must not be read as the
    // answer to the first protected command.
    server.Send("+OK ready\r\n")
        .Expect("STLS")
        .Send("+OK begin TLS\r\n-ERR injected\r\n")
        .StartTLS()
        .Expect("CAPA")
        .Send("+OK protected\r\n")
        .ExpectClose();
    server.Start();
    auto client = ClientFor(server, utUseExplicitTLS);
    client->Connect();
    client->ReadReply("+OK");
    client->SendCommand("STLS", "+OK");
    // SendCommand has taken the "+OK begin TLS" line and no more, so "-ERR injected" may already
    // wait in the read buffer. If it outlived StartTLS, the CAPA below would get "-ERR" as its
    // answer and fail.
    client->StartTLS();
    EXPECT_TRUE(dynamic_cast<TIdIOHandlerTLS*>(client->IOHandler())->TLSActive());
    EXPECT_EQ(client->SendCommand("CAPA", "+OK"), "+OK");
    EXPECT_EQ(client->LastReply().Text(), std::vector<std::string>{"protected"});
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST_F(TLSClient, CertificatesThatFailVerificationAreRefused) {
    struct Case {
        TestCertificate certificate;
        std::string host;
        std::string reason;
    };
    // WrongHost appears twice because a name and an address fail with different reasons: the same
    // certificate gives "hostname mismatch" for localhost and "IP address mismatch" for 127.0.0.1.
    const Case cases[] = {
        {TestCertificate::UnknownAuthority, "localhost", "unable to get local issuer certificate"},
        {TestCertificate::Expired, "localhost", "certificate has expired"},
        {TestCertificate::WrongHost, "localhost", "hostname mismatch"},
        {TestCertificate::WrongHost, "127.0.0.1", "IP address mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptedServer::Options options;
        options.implicitTLS = true;
        options.certificate = c.certificate;
        ScriptedServer server(options);
        server.Start();
        auto client = ClientFor(server, utUseImplicitTLS, c.host);
        try {
            client->Connect();
            ADD_FAILURE() << "the certificate was accepted";
        } catch (const EIdTLSClientTLSHandShakeFailed& error) {
            // The message must name both the host and the reason for the refusal.
            EXPECT_THAT(error.what(), HasSubstr(c.host));
            EXPECT_THAT(error.what(), HasSubstr(c.reason));
        }
        EXPECT_FALSE(client->IsConnected());
        // The result is dropped on purpose: the client breaks off the handshake, so the server's
        // side may report a failure of its own.
        server.Finish();
    }
}

TEST_F(TLSClient, NoPlainTextAfterAFailedExplicitHandshake) {
    ScriptedServer::Options options;
    options.certificate = TestCertificate::Expired;
    ScriptedServer server(options);
    // The plain-text part of the exchange succeeds, and the expired certificate comes into play at
    // StartTLS.
    server.Send("+OK ready\r\n").Expect("STLS").Send("+OK begin\r\n").StartTLS();
    server.Start();
    auto client = ClientFor(server, utUseRequireTLS);
    client->Connect();
    client->ReadReply("+OK");
    client->SendCommand("STLS", "+OK");
    try {
        client->StartTLS();
        ADD_FAILURE() << "the handshake succeeded";
    } catch (const EIdTLSClientTLSHandShakeFailed& error) {
        EXPECT_THAT(error.what(), HasSubstr("certificate has expired"));
    }
    // A failed handshake has to close the connection. The USER line then fails with
    // EIdNotConnected before it can be written, so a login never follows the failure in plain
    // text.
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THROW(client->SendCommand("USER secret", "+OK"), EIdNotConnected);
    server.Finish();
}

TEST_F(TLSClient, OutcomesWhenTLSIsNotToBeHad) {
    // NotOffered stands for a server that does not list the command, Refused for one that answers
    // it with an error. Each leads to its own method of the client below.
    enum Situation { NotOffered, Refused };
    struct Case {
        const char* name;
        TIdUseTLS useTLS;
        Situation situation;
        bool handlerSaysStop;
        // Empty: the client goes on in plain text.
        std::string message;
    };
    // Going on in plain text takes three things at once: explicit TLS, a command that was not
    // offered, and a handler that does not object. A refused command ends in an exception even
    // with explicit TLS, and the text for it differs between the required and the explicit
    // setting.
    const Case cases[] = {
        {"required, not offered", utUseRequireTLS, NotOffered, false,
         "Start SSL negotiation command failed."},
        {"explicit, not offered", utUseExplicitTLS, NotOffered, false, ""},
        {"explicit, not offered, handler stops", utUseExplicitTLS, NotOffered, true,
         "Start SSL negotiation command failed."},
        {"required, refused", utUseRequireTLS, Refused, false,
         "SSL is not available on this server."},
        {"explicit, refused", utUseExplicitTLS, Refused, false,
         "Start SSL negotiation command failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        server.Send("+OK ready\r\n").ExpectClose();
        server.Start();
        auto client = ClientFor(server, c.useTLS);
        bool asked = false;
        // The flag arrives as true: a handler that leaves it alone lets the client go on, as the
        // second row shows. Setting it to false gives the third row.
        client->OnTLSNotAvailable = [&](bool& continueConnection) {
            asked = true;
            if (c.handlerSaysStop)
                continueConnection = false;
        };
        client->Connect();
        client->ReadReply("+OK");
        try {
            if (c.situation == NotOffered)
                client->TLSNotAvailable("STLS");
            else
                client->TLSCommandRefused("STLS");
            // Reached when nothing was raised, so a row with a message fails here. The other way
            // round, a row with an empty message that does raise fails at the comparison of what()
            // below.
            EXPECT_EQ(c.message, "") << "went on in plain text";
            EXPECT_TRUE(client->IsConnected());
            client->Disconnect();
        } catch (const EIdTLSClientTLSNotAvailable& error) {
            EXPECT_EQ(error.what(), c.message);
            // What the user's text names.
            EXPECT_EQ(error.Host(), client->Host());
            EXPECT_EQ(error.Port(), server.Port());
            EXPECT_EQ(error.Command(), "STLS");
            EXPECT_EQ(error.Refused(), c.situation == Refused);
            // The client has closed the connection by itself before the exception arrives. The
            // script's ExpectClose is thus met on both paths, with Disconnect needed just on the
            // plain-text one.
            EXPECT_FALSE(client->IsConnected());
        }
        // The handler is asked in the second and third rows alone; required TLS and a refused
        // command leave it nothing to decide.
        EXPECT_EQ(asked, c.useTLS == utUseExplicitTLS && c.situation == NotOffered);
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

// Uses no fixture, as no handshake takes place here. The client starts without a TLS handler, so
// the first setting must be turned down and the port must still be the regular one afterwards.
TEST(UseTLS, SettingRulesAndPortSwitching) {
    Client client;
    try {
        client.SetUseTLS(utUseExplicitTLS);
        ADD_FAILURE() << "TLS without a TLS-capable handler";
    } catch (const EIdTLSClientSSLIOHandlerRequired& error) {
        EXPECT_STREQ(error.what(), "SSL IOHandler is required for this setting");
    }
    client.SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    EXPECT_EQ(client.Port(), kRegularPort);
    client.SetUseTLS(utUseImplicitTLS);
    // The port follows the setting because it still held the default of the other mode: 110
    // becomes 995, and explicit TLS, which starts in plain text, brings 110 back.
    EXPECT_EQ(client.Port(), kImplicitPort);
    client.SetUseTLS(utUseExplicitTLS);
    EXPECT_EQ(client.Port(), kRegularPort);
    // A port of the user's own is left alone both ways.
    client.SetPort(2995);
    client.SetUseTLS(utUseImplicitTLS);
    EXPECT_EQ(client.Port(), 2995);
    client.SetUseTLS(utNoTLSSupport);
    EXPECT_EQ(client.Port(), 2995);

    ScriptedServer server;
    server.ExpectClose();
    server.Start();
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    // utNoTLSSupport is still set from above, so this is a plain connection and the script needs
    // no TLS step.
    client.Connect();
    try {
        client.SetUseTLS(utUseRequireTLS);
        ADD_FAILURE() << "changed while connected";
    } catch (const EIdTLSClientCanNotSetWhileConnected& error) {
        EXPECT_STREQ(error.what(), "This value can not be set while the client is connected.");
    }
    client.Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

} // namespace
} // namespace velmorant

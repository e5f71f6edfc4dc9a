// The program's TLS policy for its two clients: which ports speak TLS from the connect on,
// and that a certificate failing verification ends the session, whichever way TLS starts.
#include "clients/MailTlsPolicy.h"

#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/NetworkPolicy.h"
#include "tests/support/RaisedMessage.h"
#include "tests/support/ScriptedIOHandler.h"
#include "tests/support/ScriptedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MessageOf;
using test::ScriptedServer;
using test::TestCertificate;
using ::testing::AllOf;
using ::testing::HasSubstr;

template <class Client>
void ExpectPolicy(Client& client, int port, TIdUseTLS expected) {
    SCOPED_TRACE(port);
    client.SetPort(port);
    ApplyMailTlsPolicy(client);
    EXPECT_EQ(client.UseTLS(), expected);
    EXPECT_EQ(client.Port(), port);
    EXPECT_NE(dynamic_cast<TIdIOHandlerTLS*>(client.IOHandler()), nullptr);
    EXPECT_EQ(client.ConnectTimeout(), ProgramConnectTimeoutMs);
    EXPECT_EQ(client.ReadTimeout(), ProgramReadTimeoutMs);
}

TEST(MailTlsPolicy, ImplicitOnTheTlsPortsExplicitElsewhere) {
    // Applied again and again to the same clients, as every command's connect does.
    TIdPOP3 pop3;
    for (const auto& [port, mode] :
         {std::pair{995, utUseImplicitTLS}, std::pair{110, utUseExplicitTLS},
          std::pair{995, utUseImplicitTLS}, std::pair{1110, utUseExplicitTLS}})
        ExpectPolicy(pop3, port, mode);
    TIdSMTP smtp;
    for (const auto& [port, mode] :
         {std::pair{465, utUseImplicitTLS}, std::pair{25, utUseExplicitTLS},
          std::pair{587, utUseExplicitTLS}, std::pair{465, utUseImplicitTLS}})
        ExpectPolicy(smtp, port, mode);
}

TEST(MailTlsPolicy, HandlerOverBytesInMemoryIsKept) {
    TIdPOP3 client;
    auto* memory = new test::ScriptedIOHandler();
    client.SetIOHandler(std::unique_ptr<TIdIOHandler>(memory));
    client.SetPort(995);
    ApplyMailTlsPolicy(client);
    EXPECT_EQ(client.IOHandler(), memory);
    EXPECT_EQ(client.UseTLS(), utNoTLSSupport);
    EXPECT_EQ(client.ReadTimeout(), ProgramReadTimeoutMs);

    // The plain socket handler, by contrast, gives way to the TLS one.
    TIdSMTP smtp;
    smtp.SetIOHandler(std::make_unique<TIdIOHandlerStack>());
    ApplyMailTlsPolicy(smtp);
    EXPECT_NE(dynamic_cast<TIdIOHandlerTLS*>(smtp.IOHandler()), nullptr);
    EXPECT_EQ(smtp.UseTLS(), utUseExplicitTLS);
}

struct BadCertificate {
    TestCertificate certificate;
    std::string reason;
};

const BadCertificate kBadCertificates[] = {
    {TestCertificate::UnknownAuthority, "unable to get local issuer certificate"},
    {TestCertificate::Expired, "certificate has expired"},
    {TestCertificate::WrongHost, "hostname mismatch"},
};

class MailTlsPolicyCertificates : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::TrustTestAuthority(); }
};

TEST_F(MailTlsPolicyCertificates, Pop3StopsAtABadCertificateBeforeSigningIn) {
    for (const BadCertificate& bad : kBadCertificates) {
        for (const bool implicit : {false, true}) {
            SCOPED_TRACE(bad.reason + (implicit ? ", implicit" : ", STLS"));
            ScriptedServer::Options options;
            options.certificate = bad.certificate;
            options.implicitTLS = implicit;
            ScriptedServer server(options);
            if (!implicit) {
                server.SendLine("+OK ready")
                    .Expect("CAPA")
                    .Send("+OK\r\nSTLS\r\nUSER\r\n.\r\n")
                    .Expect("STLS")
                    .SendLine("+OK begin")
                    .StartTLS();
            }
            server.Start();
            TIdPOP3 client;
            client.SetHost("localhost");
            client.SetPort(server.Port());
            client.SetUsername("user");
            client.SetPassword("secret");
            ApplyMailTlsPolicy(client);
            if (implicit)
                client.SetUseTLS(utUseImplicitTLS);
            EXPECT_THAT(MessageOf<EIdTLSClientTLSHandShakeFailed>([&] { client.Connect(); }),
                        AllOf(HasSubstr("localhost"), HasSubstr(bad.reason)));
            EXPECT_FALSE(client.IsConnected());
            // The password never went out: after the failed handshake nothing can be sent.
            EXPECT_THROW(client.SendCommand("PASS secret", "+OK"), EIdNotConnected);
            server.Finish();
        }
    }
}

TEST_F(MailTlsPolicyCertificates, SmtpStopsAtABadCertificateBeforeAuthenticating) {
    for (const BadCertificate& bad : kBadCertificates) {
        SCOPED_TRACE(bad.reason);
        ScriptedServer::Options options;
        options.certificate = bad.certificate;
        ScriptedServer server(options);
        server.SendLine("220 ready")
            .Expect("EHLO client.test")
            .Send("250-mail.test\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n")
            .Expect("STARTTLS")
            .SendLine("220 go ahead")
            .StartTLS();
        server.Start();
        TIdSMTP client;
        client.SetHost("localhost");
        client.SetPort(server.Port());
        client.SetHeloName("client.test");
        client.SetUsername("user");
        client.SetPassword("secret");
        ApplyMailTlsPolicy(client);
        client.Connect();
        TIdMessage message;
        message.SetFrom(TIdEMailAddressItem("a@mail.test", ""));
        message.Recipients.SetAddressesText("b@mail.test");
        EXPECT_THAT(MessageOf<EIdTLSClientTLSHandShakeFailed>([&] { client.SendMessage(message); }),
                    AllOf(HasSubstr("localhost"), HasSubstr(bad.reason)));
        EXPECT_FALSE(client.IsConnected());
        EXPECT_FALSE(client.Authenticated());
        server.Finish();
    }
}

} // namespace
} // namespace velmorant

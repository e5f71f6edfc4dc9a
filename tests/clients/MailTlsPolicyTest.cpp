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
#include "text/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MessageOf;
using test::ScriptedServer;
using test::TestCertificate;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Works for both clients, which share these setters. It applies the policy to whatever state the
// client is in, so repeated calls on one object also test the change from one mode to another. The
// port must come out as it went in, and a TLS handler is expected in every mode, even when TLS is
// turned off.
template <class Client>
void ExpectPolicy(Client& client, int port, TIdUseTLS expected,
                  ConnectionSecurity security = ConnectionSecurity::Automatic) {
    SCOPED_TRACE(port);
    client.SetPort(port);
    ApplyMailTlsPolicy(client, security);
    EXPECT_EQ(client.UseTLS(), expected);
    EXPECT_EQ(client.Port(), port);
    EXPECT_NE(dynamic_cast<TIdIOHandlerTLS*>(client.IOHandler()), nullptr);
    EXPECT_EQ(client.ConnectTimeout(), ProgramConnectTimeoutMs);
    EXPECT_EQ(client.ReadTimeout(), ProgramReadTimeoutMs);
}

TEST(MailTlsPolicy, ImplicitOnTheTlsPortsExplicitElsewhere) {
    // Applied again and again to the same clients, as every command's connect does.
    TIdPOP3 pop3;
    // 995 comes up twice with 110 between, so a mode left over from the call before would be
    // caught. 1110 shows that an unlisted port gets explicit TLS.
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

TEST(MailTlsPolicy, ChosenSecurityOnAnyPortKeepsThePort) {
    using enum ConnectionSecurity;
    TIdPOP3 pop3;
    TIdSMTP smtp;
    // The chosen security outweighs the port: 995 with StartTLS gives utUseRequireTLS, not
    // implicit TLS. StartTLS is also stricter than the explicit mode that Automatic gives on
    // ordinary ports.
    for (const auto& [port, security, mode] :
         {std::tuple{110, ImplicitTLS, utUseImplicitTLS},
          std::tuple{995, StartTLS, utUseRequireTLS}, std::tuple{110, None, utNoTLSSupport},
          std::tuple{995, None, utNoTLSSupport}, std::tuple{110, StartTLS, utUseRequireTLS}}) {
        ExpectPolicy(pop3, port, mode, security);
        // The POP3 ports of the table are turned into SMTP ones: 995 becomes 465 and 110 becomes
        // 25.
        ExpectPolicy(smtp, port == 995 ? 465 : 25, mode, security);
    }
}

TEST(MailTlsPolicy, HandlerOverBytesInMemoryIsKept) {
    TIdPOP3 client;
    // The client takes ownership on the next line. The raw pointer is kept only to check that the
    // policy left this same handler in place.
    auto* memory = new test::ScriptedIOHandler();
    client.SetIOHandler(std::unique_ptr<TIdIOHandler>(memory));
    client.SetPort(995);
    ApplyMailTlsPolicy(client);
    EXPECT_EQ(client.IOHandler(), memory);
    // Port 995 alone would mean implicit TLS, but this handler can't do TLS, so the mode is off.
    // The program's timeouts are applied all the same.
    EXPECT_EQ(client.UseTLS(), utNoTLSSupport);
    EXPECT_EQ(client.ReadTimeout(), ProgramReadTimeoutMs);

    // The plain socket handler, by contrast, gives way to the TLS one.
    TIdSMTP smtp;
    smtp.SetIOHandler(std::make_unique<TIdIOHandlerStack>());
    ApplyMailTlsPolicy(smtp);
    EXPECT_NE(dynamic_cast<TIdIOHandlerTLS*>(smtp.IOHandler()), nullptr);
    EXPECT_EQ(smtp.UseTLS(), utUseExplicitTLS);
}

// Pairs a certificate that the scripted server presents with a fragment of the verification error
// that must appear in the client's message.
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
    // The test authority is trusted so that the expired and wrong-host certificates fail for their
    // own reasons, and only the unknown authority fails for lack of trust.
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
            // Under implicit TLS the handshake comes first, so nothing is scripted before it. With
            // STLS the plain-text part is scripted up to the go-ahead, and no USER or PASS is
            // expected.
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
            // The client verifies the certificate against this name, and the error text must
            // contain it.
            client.SetHost("localhost");
            client.SetPort(server.Port());
            client.SetUsername("user");
            client.SetPassword("secret");
            ApplyMailTlsPolicy(client);
            // The policy chose the mode from the scripted server's port, so implicit TLS is forced
            // after it. Before the policy call it would be overwritten.
            if (implicit)
                client.SetUseTLS(utUseImplicitTLS);
            EXPECT_THAT(MessageOf<EIdTLSClientTLSHandShakeFailed>([&] { client.Connect(); }),
                        AllOf(HasSubstr("localhost"), HasSubstr(bad.reason)));
            EXPECT_FALSE(client.IsConnected());
            // The password never went out: after the failed handshake nothing can be sent.
            EXPECT_THROW(client.SendCommand("PASS secret", "+OK"), EIdNotConnected);
            // The list that Finish returns is not checked here, since the failed handshake itself
            // counts as a mismatch on the server's side, as RequiredTls spells out.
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
        // Connect is expected to succeed: the SMTP client starts TLS only when it sends. The
        // handshake error must therefore come from SendMessage, before any AUTH.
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

// Where TLS is required and the server will not give it, the session ends before any sign-in:
// the scripted server sees no USER, PASS or AUTH (it takes nothing but what its script expects),
// and the user's text names the server. Where plain text is allowed (the server on this
// computer under "Автоматически", or "Без шифрования"), the sign-in goes on without TLS.
enum class Peer { Remote, Loopback };

// One row of the two sign-in tables: the chosen security, where the server counts as being, what
// it says, and how the attempt should end.
struct TlsCase {
    const char* name;
    ConnectionSecurity security;
    Peer peer;
    // The server up to the client's last word.
    std::function<void(ScriptedServer&)> script;
    // Empty: the sign-in went through; else what the user's text says besides the host.
    std::string refusal;
};

// Gives the policy its way of telling whether the server is on this computer, so the tables can
// try both answers against the same local scripted server.
PrivatePeerTest PeerTest(Peer peer) {
    // Loopback: the program's own test, for the scripted server listens on 127.0.0.1.
    if (peer == Peer::Loopback)
        return PeerIsLoopback;
    // Always answers no, so the scripted server is treated as remote although it listens on the
    // loopback address.
    return [](const TIdTCPConnection&) { return false; };
}

// Fragments of the Russian text shown to the user, one for each way TLS can fail to start. The
// tables use them as the expected refusal, and kHandshake also selects the bad certificate in
// ServerOptions.
const char kNotOffered[] = "не предлагает защищённое соединение";
const char kRefused[] = "отказал в защищённом соединении";
const char kHandshake[] = "Не удалось установить защищённое соединение";

// Closes a script: the client must say goodbye and then close the connection. It serves refused
// sessions as well as finished ones, so a refusal before the handshake is also expected to end
// politely.
void ExpectQuit(ScriptedServer& server, const std::string& answer) {
    server.Expect("QUIT").SendLine(answer).ExpectClose();
}

// The server answers STLS / STARTTLS and then offers a certificate that fails verification.
// Its side of the handshake then fails too, and the script ends there.
void FailedHandshake(ScriptedServer& server) {
    // The certificate is not chosen here. A row that uses this must have kHandshake as its
    // refusal, because ServerOptions presents the expired certificate only then.
    server.StartTLS();
}

class RequiredTls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::TrustTestAuthority(); }

    static ScriptedServer::Options ServerOptions(const TlsCase& item) {
        ScriptedServer::Options options;
        // The refusal is a std::string, so this compares the text and not the pointers.
        if (item.refusal == kHandshake)
            options.certificate = TestCertificate::Expired;
        return options;
    }

    // signIn connects, signs in and disconnects.
    template <class Client>
    static void ExpectOutcome(const TlsCase& item, ScriptedServer& server, Client& client,
                              const std::function<void()>& signIn) {
        // Stays empty if signIn returns normally, so an unexpected exception shows its own text in
        // the failure.
        std::string text;
        try {
            signIn();
        } catch (const std::exception& failure) {
            text = ErrorText(failure);
        }
        if (item.refusal.empty()) {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_THAT(text, AllOf(HasSubstr("localhost"), HasSubstr(item.refusal)));
            // A refused client must already be disconnected when the exception arrives, without
            // the caller calling Disconnect.
            EXPECT_FALSE(client.IsConnected());
            // Nothing more can go out.
            EXPECT_THROW(client.SendCommand("PASS secret", std::int16_t(-1)), EIdNotConnected);
        }
        // Finish is called after the client is done and returns where the session departed from
        // the script. An empty list proves that the client sent the expected commands and no
        // others, such as a USER before TLS.
        const std::vector<std::string> mismatches = server.Finish();
        // A failed handshake can't match the script, so exactly one mismatch is expected. A second
        // one would mean that something else went wrong too.
        if (item.refusal == kHandshake)
            EXPECT_EQ(mismatches.size(), 1u) << "the server's side of the handshake";
        else
            EXPECT_THAT(mismatches, IsEmpty());
    }
};

TEST_F(RequiredTls, Pop3SignsInOnlyWhereItMay) {
    using enum ConnectionSecurity;
    // The two capability lists matter for one line: STLS is present only in the second, and USER
    // is in both, so a refusal can't be blamed on a missing sign-in method.
    const std::string noStls = "+OK\r\nUSER\r\nTOP\r\n.\r\n";
    const std::string withStls = "+OK\r\nSTLS\r\nUSER\r\n.\r\n";
    const auto greeting = [](ScriptedServer& server, const std::string& capa) {
        server.SendLine("+OK ready").Expect("CAPA").Send(capa);
    };
    // Ends with QUIT because the signIn callback also disconnects.
    const auto signsIn = [](ScriptedServer& server) {
        server.Expect("USER box").SendLine("+OK").Expect("PASS secret").SendLine("+OK in");
        ExpectQuit(server, "+OK bye");
    };
    const TlsCase cases[] = {
        {"no STLS", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, noStls);
             ExpectQuit(server, "+OK bye");
         },
         kNotOffered},
        {"CAPA refused", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             // A server that refuses CAPA is taken as one that offers no STLS, so the same refusal
             // text is expected and STLS is not tried blindly.
             greeting(server, "-ERR unknown command\r\n");
             ExpectQuit(server, "+OK bye");
         },
         kNotOffered},
        {"STLS refused", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, withStls);
             // STLS is offered but then refused. The client must not fall back to plain text: the
             // script goes straight to QUIT.
             server.Expect("STLS").SendLine("-ERR not now");
             ExpectQuit(server, "+OK bye");
         },
         kRefused},
        {"handshake fails", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, withStls);
             server.Expect("STLS").SendLine("+OK begin");
             FailedHandshake(server);
         },
         kHandshake},
        {"STARTTLS chosen, loopback, no STLS", StartTLS, Peer::Loopback,
         [&](ScriptedServer& server) {
             // A chosen StartTLS is binding even on loopback. The same server under Automatic
             // signs in without TLS in the next row.
             greeting(server, noStls);
             ExpectQuit(server, "+OK bye");
         },
         kNotOffered},
        {"loopback, no STLS", Automatic, Peer::Loopback,
         [&](ScriptedServer& server) {
             greeting(server, noStls);
             signsIn(server);
         },
         ""},
        {"loopback, CAPA refused", Automatic, Peer::Loopback,
         [&](ScriptedServer& server) {
             greeting(server, "-ERR unknown command\r\n");
             signsIn(server);
         },
         ""},
        {"plain text chosen, no STLS", None, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, noStls);
             signsIn(server);
         },
         ""},
        {"plain text chosen, STLS offered", None, Peer::Remote,
         [&](ScriptedServer& server) {
             // With plain text chosen the client must not use STLS even though it is offered. If
             // it sent STLS, the line would not match the expected USER.
             greeting(server, withStls);
             signsIn(server);
         },
         ""},
    };
    for (const TlsCase& item : cases) {
        SCOPED_TRACE(item.name);
        ScriptedServer server(ServerOptions(item));
        // The script is complete before Start, as the server plays it from the moment the client
        // connects.
        item.script(server);
        server.Start();
        TIdPOP3 client;
        client.SetHost("localhost");
        client.SetPort(server.Port());
        client.SetUsername("box");
        client.SetPassword("secret");
        ApplyMailTlsPolicy(client, item.security, PeerTest(item.peer));
        ExpectOutcome(item, server, client, [&] {
            // The POP3 client does everything within Connect: greeting, CAPA, STLS and sign-in. A
            // refusal is therefore thrown from here and the two lines below are never reached.
            client.Connect();
            EXPECT_TRUE(client.IsConnected());
            client.Disconnect();
        });
    }
}

TEST_F(RequiredTls, SmtpAuthenticatesOnlyWhereItMay) {
    using enum ConnectionSecurity;
    // The offer of STARTTLS is the only difference between the two EHLO answers. AUTH LOGIN is
    // there in both, so a client that ignored the policy would be able to go on and be caught by
    // the script.
    const auto greeting = [](ScriptedServer& server, bool offersStartTls) {
        server.SendLine("220 ready")
            .Expect("EHLO client.test")
            .Send(offersStartTls ? "250-mail.test\r\n250-STARTTLS\r\n250 AUTH LOGIN\r\n"
                                 : "250-mail.test\r\n250 AUTH LOGIN\r\n");
    };
    // AUTH LOGIN carries the user name and then the password in base64, each after a 334 prompt.
    // The two expected lines depend on the user name and password set on the client below, so they
    // have to change together.
    const auto authenticates = [](ScriptedServer& server) {
        server.Expect("AUTH LOGIN")
            .SendLine("334 VXNlcm5hbWU6")
            .Expect("Ym94")
            .SendLine("334 UGFzc3dvcmQ6")
            .Expect("c2VjcmV0")
            .SendLine("235 ok");
        ExpectQuit(server, "221 bye");
    };
    const TlsCase cases[] = {
        {"no STARTTLS", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, false);
             ExpectQuit(server, "221 bye");
         },
         kNotOffered},
        {"STARTTLS refused", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, true);
             // Only the upgrade is refused and the connection still works, so the client is
             // expected to say QUIT before it gives up.
             server.Expect("STARTTLS").SendLine("454 TLS not available");
             ExpectQuit(server, "221 bye");
         },
         kRefused},
        {"handshake fails", Automatic, Peer::Remote,
         [&](ScriptedServer& server) {
             greeting(server, true);
             // After the go-ahead both sides are in the handshake. When it fails there is no
             // channel left for a QUIT, so none is scripted, unlike in the other refusals.
             server.Expect("STARTTLS").SendLine("220 go ahead");
             FailedHandshake(server);
         },
         kHandshake},
        {"STARTTLS chosen, loopback, none offered", StartTLS, Peer::Loopback,
         [&](ScriptedServer& server) {
             greeting(server, false);
             ExpectQuit(server, "221 bye");
         },
         kNotOffered},
        {"loopback, no STARTTLS", Automatic, Peer::Loopback,
         [&](ScriptedServer& server) {
             // Automatic accepts plain text here only because the peer counts as loopback. The
             // first row has the same server answers with a remote peer and ends in a refusal.
             greeting(server, false);
             authenticates(server);
         },
         ""},
        {"plain text chosen, STARTTLS offered", None, Peer::Remote,
         [&](ScriptedServer& server) {
             // No second EHLO is scripted, since the client goes from the greeting straight to
             // AUTH without upgrading.
             greeting(server, true);
             authenticates(server);
         },
         ""},
    };
    for (const TlsCase& item : cases) {
        SCOPED_TRACE(item.name);
        ScriptedServer server(ServerOptions(item));
        item.script(server);
        server.Start();
        TIdSMTP client;
        client.SetHost("localhost");
        client.SetPort(server.Port());
        client.SetHeloName("client.test");
        client.SetUsername("box");
        client.SetPassword("secret");
        ApplyMailTlsPolicy(client, item.security, PeerTest(item.peer));
        ExpectOutcome(item, server, client, [&] {
            client.Connect();
            // SMTP's Connect doesn't sign in, so SignIn is called to bring on STARTTLS and AUTH
            // without sending a letter. A refusal skips the rest of the callback and is caught in
            // ExpectOutcome.
            client.SignIn();
            EXPECT_TRUE(client.Authenticated());
            client.Disconnect();
        });
    }
}

} // namespace
} // namespace velmorant

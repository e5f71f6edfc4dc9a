// The SMTP client against the scripted server: greeting and EHLO/HELO, when AUTH LOGIN is
// sent and when not, the step-by-step and the pipelined transaction with their refusals, and
// the property interplay.
#include "clients/IdSMTP.h"
#include "message/IdAttachmentFile.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/IdReplySMTP.h"
#include "tests/support/RaisedMessage.h"
#include "tests/support/ScriptedServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MessageOf;
using test::ScriptedServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Offers both pipelining and LOGIN, so a client that has a user name must sign in and then send
// its transaction in one write. Tests that need another path pass an answer of their own. In a
// reply of several lines "250-" marks a line with more to follow and "250 " the last one.
const std::string kEhloAnswer =
    "250-mail.test greets you\r\n250-PIPELINING\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n";

// Scripts the opening up to the answer to EHLO and hands back the same server, so a test can chain
// its next step. The name after EHLO has to agree with the one ClientFor sets.
ScriptedServer& Greeted(ScriptedServer& server, const std::string& ehloAnswer = kEhloAnswer) {
    return server.SendLine("220 mail.test ESMTP").Expect("EHLO client.test").Send(ehloAnswer);
}

// The sign-in dialogue in full. The two expected answers depend on the user name and password that
// ClientFor sets, so a change there has to be made here as well.
ScriptedServer& AuthLogin(ScriptedServer& server) {
    return server.Expect("AUTH LOGIN")
        .SendLine("334 VXNlcm5hbWU6")
        .Expect("dXNlcg==")
        .SendLine("334 UGFzc3dvcmQ6")
        .Expect("c2VjcmV0")
        .SendLine("235 2.7.0 Authentication successful");
}

// Ends a script: the client must say QUIT, take the answer and then close its side, since
// ExpectClose accepts nothing further.
ScriptedServer& Quit(ScriptedServer& server) {
    return server.Expect("QUIT").SendLine("221 2.0.0 Bye").ExpectClose();
}

// The transaction step by step for one recipient, the letter taken whole.
ScriptedServer& StepByStep(ScriptedServer& server, const std::string& recipient) {
    // Each command waits for its own reply, which is how the client must behave when pipelining
    // was not offered. CaptureUntil keeps the letter for Captured(), with the lone dot as its end.
    return server.Expect("RSET")
        .SendLine("250 2.0.0 Ok")
        .Expect("MAIL FROM:<sender@mail.test>")
        .SendLine("250 2.1.0 Ok")
        .Expect("RCPT TO:<" + recipient + ">")
        .SendLine("250 2.1.5 Ok")
        .Expect("DATA")
        .SendLine("354 End data with <CR><LF>.<CR><LF>")
        .CaptureUntil(".")
        .SendLine("250 2.0.0 Ok: queued");
}

// The port comes from the server, and the tests call this after Start(). An empty user name keeps
// the client from signing in even where LOGIN is offered. The read timeout bounds the wait for a
// reply the script never sends.
std::unique_ptr<TIdSMTP> ClientFor(const ScriptedServer& server,
                                   const std::string& username = "user") {
    auto client = std::make_unique<TIdSMTP>();
    client->SetHost("127.0.0.1");
    client->SetPort(server.Port());
    client->SetHeloName("client.test");
    client->SetUsername(username);
    client->SetPassword("secret");
    client->SetReadTimeout(5000);
    return client;
}

// Sets sender and recipients anew, so calling it again repairs a message whose addresses a test
// has spoiled. The second body line begins with a dot on purpose: on the wire it must arrive with
// that dot doubled.
void Letter(TIdMessage& message, const std::string& to = "to@mail.test") {
    message.SetFrom(TIdEMailAddressItem("sender@mail.test", "Sender"));
    message.Recipients.SetAddressesText(to);
    message.Subject = "hello";
    message.Body = {"first line", ".starts with a dot"};
}

TEST(SMTPClient, EhloCapabilitiesWithoutTheGreetingLine) {
    ScriptedServer server;
    Greeted(server);
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    // The first line of the answer names the server and is dropped. The others lose their code, so
    // "250-PIPELINING" is kept as "PIPELINING".
    EXPECT_THAT(client->ServerCapabilities(),
                ElementsAre("PIPELINING", "AUTH LOGIN PLAIN", "8BITMIME"));
    // LOGIN is offered and a user name is set, yet connecting does not sign in. That waits for the
    // first letter, which is why this script goes from the greeting straight to QUIT.
    EXPECT_FALSE(client->Authenticated());
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, HeloAfterRefusedEhloAndNoExtensionsUsed) {
    ScriptedServer server;
    server.SendLine("220 old.test SMTP")
        .Expect("EHLO client.test")
        .SendLine("502 5.5.1 not implemented")
        .Expect("HELO client.test")
        .SendLine("250 old.test");
    // Neither AUTH nor pipelining without EHLO capabilities.
    StepByStep(server, "to@mail.test");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    EXPECT_THAT(client->ServerCapabilities(), IsEmpty());
    TIdMessage message;
    Letter(message);
    client->SendMessage(message);
    // True although no AUTH was sent: without an offer there is nothing to sign in to, and the
    // session counts as signed in once a letter is sent. Disconnecting resets it.
    EXPECT_TRUE(client->Authenticated());
    client->Disconnect();
    EXPECT_FALSE(client->Authenticated());
    const auto finished = server.Finish();
    EXPECT_THAT(finished, IsEmpty());
    // An assertion that stops the test, because the next lines index the first captured letter.
    ASSERT_EQ(server.Captured().size(), 1u);
    EXPECT_THAT(server.Captured()[0], HasSubstr("Subject: hello\r\n"));
    // The body line ".starts with a dot" travels with a second dot in front. A lone dot ends the
    // letter in SMTP, so lines that begin with one are marked this way and the receiver takes the
    // extra dot off.
    EXPECT_THAT(server.Captured()[0], HasSubstr("\r\nfirst line\r\n..starts with a dot\r\n"));
}

TEST(SMTPClient, RefusedGreetingOrHeloEndsTheConnectionWithQuit) {
    // The first round refuses the greeting itself, so no EHLO may follow. The second refuses EHLO
    // and then the HELO tried in its place, which leaves the client nothing else to greet with.
    for (const bool greetingRefused : {true, false}) {
        SCOPED_TRACE(greetingRefused ? "greeting" : "HELO");
        ScriptedServer server;
        if (greetingRefused) {
            server.SendLine("554 5.3.2 no service here");
        } else {
            server.SendLine("220 ready")
                .Expect("EHLO client.test")
                .SendLine("500 what")
                .Expect("HELO client.test")
                .SendLine("501 5.5.4 no service here");
        }
        // Connect fails in both rounds, but the client still has to take its leave with QUIT
        // before it closes.
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        // The exception's text is the reply without its code and enhanced status: "554 5.3.2 no
        // service here" becomes "no service here" plus a line end.
        EXPECT_EQ(MessageOf<EIdSMTPReplyError>([&] { client->Connect(); }), "no service here\r\n");
        EXPECT_FALSE(client->IsConnected());
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(SMTPClient, AuthLoginOnlyWhenOfferedAndAUserIsGiven) {
    struct Case {
        std::string name;
        std::string ehlo;
        std::string username;
        bool authenticates;
    };
    // The offer may be written "AUTH" or "AUTH=", and the mechanism is compared without regard to
    // case, so "login" counts. It is compared as a whole word, so "LOGINX" does not. The last case
    // has the offer but no user name, which also means no sign-in.
    const Case cases[] = {
        {"AUTH line", "250-mail.test\r\n250 AUTH LOGIN PLAIN\r\n", "user", true},
        {"AUTH= line", "250-mail.test\r\n250 AUTH=login\r\n", "user", true},
        {"LOGIN not among the mechanisms", "250-mail.test\r\n250 AUTH PLAIN CRAM-MD5\r\n", "user",
         false},
        {"a word that only starts like LOGIN", "250-mail.test\r\n250 AUTH LOGINX\r\n", "user",
         false},
        {"no user name", "250-mail.test\r\n250 AUTH LOGIN\r\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        Greeted(server, c.ehlo);
        // Where no sign-in is due, the script goes from EHLO directly to RSET, so an AUTH sent by
        // mistake would not match and the case would fail.
        if (c.authenticates)
            AuthLogin(server);
        StepByStep(server, "to@mail.test");
        Quit(server);
        server.Start();
        auto client = ClientFor(server, c.username);
        client->Connect();
        TIdMessage message;
        Letter(message);
        client->SendMessage(message);
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(SMTPClient, RefusedPasswordKeepsTheConnectionAndTriesAgain) {
    ScriptedServer server;
    // Written out instead of using AuthLogin because the last reply differs: the password is
    // refused with 535.
    Greeted(server, "250-mail.test\r\n250 AUTH LOGIN\r\n")
        .Expect("AUTH LOGIN")
        .SendLine("334 VXNlcm5hbWU6")
        .Expect("dXNlcg==")
        .SendLine("334 UGFzc3dvcmQ6")
        .Expect("c2VjcmV0")
        .SendLine("535 5.7.8 Error: authentication failed");
    // The second attempt runs the whole sign-in again on the same connection, with no new greeting
    // in between.
    AuthLogin(server);
    StepByStep(server, "to@mail.test");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    TIdMessage message;
    Letter(message);
    // Caught by hand because both the text and the code are checked. The text has lost its "535
    // 5.7.8", so the number is to be had from ErrorCode() alone.
    try {
        client->SendMessage(message);
        ADD_FAILURE() << "a refused password was taken";
    } catch (const EIdSMTPReplyError& error) {
        EXPECT_STREQ(error.what(), "Error: authentication failed\r\n");
        EXPECT_EQ(error.ErrorCode(), 535);
    }
    EXPECT_FALSE(client->Authenticated());
    EXPECT_TRUE(client->IsConnected());
    // Sending again is enough for a retry: the client sees that it is not signed in yet and
    // repeats AUTH LOGIN before the transaction.
    client->SendMessage(message);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, PipelinedLettersToEveryRecipientSignedInOnce) {
    ScriptedServer server;
    Greeted(server);
    AuthLogin(server);
    // Both letters use the one sign-in scripted above, so the second has to begin with RSET and no
    // further AUTH.
    for (int letter = 0; letter < 2; ++letter) {
        // All commands up to DATA must arrive as a single write, and only then are the six replies
        // sent. To, CC and BCC addresses each get their own RCPT TO, in that order, without the
        // display names. The 251 for the second recipient counts as accepted, just like 250.
        server
            .ExpectInOneWrite("RSET\r\nMAIL FROM:<sender@mail.test>\r\nRCPT TO:<to@mail.test>\r\n"
                              "RCPT TO:<cc@mail.test>\r\nRCPT TO:<bcc@mail.test>\r\nDATA\r\n")
            .Send("250 2.0.0 Ok\r\n250 2.1.0 Ok\r\n250 2.1.5 Ok\r\n251 2.1.5 forwarded\r\n"
                  "250 2.1.5 Ok\r\n354 go ahead\r\n")
            .CaptureUntil(".")
            .SendLine("250 2.0.0 Ok: queued");
    }
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    TIdMessage message;
    Letter(message, "To <to@mail.test>");
    message.CCList.SetAddressesText("cc@mail.test");
    message.BccList.SetAddressesText("Hidden <bcc@mail.test>");
    message.ExtraHeaders.Add("X-Mailer: Someone Else's Mailer");
    client->SendMessage(message);
    client->SendMessage(message);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
    ASSERT_EQ(server.Captured().size(), 2u);
    // Sending changes the message itself: the caller's own X-Mailer line is taken out of
    // ExtraHeaders, so it is missing from the letter and from the object afterwards.
    EXPECT_EQ(message.ExtraHeaders.FindHeader("X-Mailer"), -1);
    EXPECT_THAT(server.Captured()[0], Not(HasSubstr("X-Mailer")));
    // The hidden recipient was named in RCPT TO but must not show up anywhere in the letter the
    // others receive.
    EXPECT_THAT(server.Captured()[1], Not(HasSubstr("bcc@mail.test")));
}

TEST(SMTPClient, PipelinedRefusalsReportTheFirstFailure) {
    struct Case {
        std::string name;
        std::string replies;
        bool loneDot; // DATA was accepted: the letter is ended empty
        std::string error;
    };
    // Replies belong to commands by position: RSET, MAIL FROM, the two RCPT TO, DATA. In the first
    // case the fourth reply is the 550, so the second recipient's refusal is reported although
    // DATA was accepted. In the second case four replies are refusals, and the earliest, the one
    // to MAIL FROM, is reported.
    const Case cases[] = {
        {"second recipient refused, DATA accepted",
         "250 Ok\r\n250 Ok\r\n250 Ok\r\n550 5.1.1 <two@mail.test>: user unknown\r\n354 go\r\n",
         true, "<two@mail.test>: user unknown\r\n"},
        {"sender refused, DATA refused",
         "250 Ok\r\n553 5.7.1 sender not allowed\r\n503 5.5.1 need RCPT\r\n"
         "503 5.5.1 need MAIL\r\n503 5.5.1 no valid recipients\r\n",
         false, "sender not allowed\r\n"},
        {"only DATA refused",
         "250 Ok\r\n250 Ok\r\n250 Ok\r\n250 Ok\r\n554 5.5.1 no valid recipients\r\n", false,
         "no valid recipients\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server;
        Greeted(server, "250-mail.test\r\n250 PIPELINING\r\n")
            .ExpectInOneWrite("RSET\r\nMAIL FROM:<sender@mail.test>\r\nRCPT TO:<one@mail.test>\r\n"
                              "RCPT TO:<two@mail.test>\r\nDATA\r\n")
            .Send(c.replies);
        // After 354 the server waits for a letter, so the client ends it at once with a dot. The
        // refusal this earns has to be read too, but the error reported remains the earlier one.
        if (c.loneDot)
            server.Expect(".").SendLine("554 5.5.1 Error: no valid recipients");
        // The session stays usable: the next letter would start with RSET.
        server.Expect("NOOP").SendLine("250 Ok");
        Quit(server);
        server.Start();
        auto client = ClientFor(server, "");
        client->Connect();
        TIdMessage message;
        Letter(message, "one@mail.test, two@mail.test");
        EXPECT_EQ(MessageOf<EIdSMTPReplyError>([&] { client->SendMessage(message); }), c.error);
        // Shows that client and server are still in step: a reply left unread from the batch would
        // be taken for the answer to NOOP.
        client->SendCommand("NOOP", std::int16_t(250));
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(SMTPClient, LetterThatCannotBeWrittenIsNeverCompleted) {
    // The attachment's file is gone when the letter is written: the server is inside DATA, so
    // the only safe end is closing the connection; a "." or the next letter's commands would
    // deliver a half-written letter.
    ScriptedServer server;
    // The script goes from 354 directly to the close, so neither a dot nor a QUIT is accepted
    // here.
    Greeted(server, "250-mail.test\r\n250 PIPELINING\r\n")
        .ExpectInOneWrite("RSET\r\nMAIL FROM:<sender@mail.test>\r\nRCPT TO:<to@mail.test>\r\n"
                          "DATA\r\n")
        .Send("250 Ok\r\n250 Ok\r\n250 Ok\r\n354 go\r\n")
        .ExpectClose();
    server.Start();
    auto client = ClientFor(server, "");
    client->Connect();
    TIdMessage message;
    Letter(message);
    // Adding the part does not fail for want of the file. The error comes later, when the letter
    // is written and the commands are already out.
    message.Parts().Add<TIdAttachmentFile>("/nonexistent/velmorant-missing-attachment.bin");
    EXPECT_THROW(client->SendMessage(message), EIdException);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, StepByStepStopsAtTheFirstRefusal) {
    ScriptedServer server;
    // No PIPELINING in this answer, so the client goes one command at a time. After the 550 for
    // the first recipient it must not try the second one or send DATA: the next thing scripted is
    // QUIT.
    Greeted(server, "250-mail.test\r\n250 8BITMIME\r\n")
        .Expect("RSET")
        .SendLine("250 Ok")
        .Expect("MAIL FROM:<sender@mail.test>")
        .SendLine("250 Ok")
        .Expect("RCPT TO:<one@mail.test>")
        .SendLine("550 5.1.1 no such user");
    Quit(server);
    server.Start();
    auto client = ClientFor(server, "");
    client->Connect();
    TIdMessage message;
    Letter(message, "one@mail.test, two@mail.test");
    EXPECT_EQ(MessageOf<EIdSMTPReplyError>([&] { client->SendMessage(message); }),
              "no such user\r\n");
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

// No caller can put a line break into a command: the address or name holding one is refused
// before anything of the transaction is sent, and the session goes on in step.
TEST(SMTPClient, LineBreaksNeverReachACommand) {
    for (const bool pipelined : {true, false}) {
        SCOPED_TRACE(pipelined ? "pipelined" : "step by step");
        ScriptedServer server;
        // The same refusals are run through both ways of sending, since each puts its commands
        // together in its own pattern of writes.
        Greeted(server, pipelined ? kEhloAnswer : "250-mail.test\r\n250 8BITMIME\r\n");
        if (pipelined) {
            AuthLogin(server)
                .ExpectInOneWrite("RSET\r\nMAIL FROM:<sender@mail.test>\r\n"
                                  "RCPT TO:<to@mail.test>\r\nDATA\r\n")
                .Send("250 Ok\r\n250 Ok\r\n250 Ok\r\n354 go ahead\r\n")
                .CaptureUntil(".")
                .SendLine("250 2.0.0 Ok: queued");
        } else {
            StepByStep(server, "to@mail.test");
        }
        Quit(server);
        server.Start();
        auto client = ClientFor(server, pipelined ? "user" : "");
        client->Connect();
        TIdMessage message;
        Letter(message);
        // Put between the angle brackets of RCPT TO, this text would close the first command and
        // start a second one with another recipient.
        message.Recipients.Add().Address = "a@mail.test>\r\nRCPT TO:<evil@mail.test";
        EXPECT_THROW(client->SendMessage(message), EIdCommandLineBreak);
        // Restores good recipients, so the next refusal can only come from the sender. That one
        // holds a bare line feed, which counts as a line break just as CR LF does.
        Letter(message);
        message.SetFrom(TIdEMailAddressItem("sender@mail.test\nDATA", ""));
        EXPECT_THROW(client->SendMessage(message), EIdCommandLineBreak);
        EXPECT_THROW(client->VerifyAddress("first\r\nQUIT"), EIdCommandLineBreak);
        Letter(message);
        // The script holds one transaction only. Had a refused letter already sent its RSET, this
        // one would no longer match.
        client->SendMessage(message);
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(SMTPClient, ExpandListAndVerifyAddress) {
    ScriptedServer server;
    Greeted(server)
        .Expect("EXPN staff")
        .Send("250-First <first@mail.test>\r\n250 Second <second@mail.test>\r\n")
        .Expect("VRFY first")
        .SendLine("252 2.0.0 first")
        .Expect("VRFY second")
        .SendLine("250 2.1.5 Second <second@mail.test>");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    client->ExpandList("staff");
    EXPECT_THAT(client->LastReply().Text(),
                ElementsAre("First <first@mail.test>", "Second <second@mail.test>"));
    // A 252 reply means the server will not confirm the address. It is a success code in SMTP, but
    // VerifyAddress takes only a confirmation and throws.
    EXPECT_THROW(client->VerifyAddress("first"), EIdSMTPReplyError);
    // The returned text has lost its code and "2.1.5", and unlike the text of the exceptions it
    // has no line end.
    EXPECT_EQ(client->VerifyAddress("second"), "Second <second@mail.test>");
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, QuitRefusedIsReportedAfterTheClose) {
    ScriptedServer server;
    Greeted(server).Expect("QUIT").SendLine("500 5.5.2 what").ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    // The refusal of QUIT must not keep the connection open: the exception reaches the caller, yet
    // the client is already disconnected.
    EXPECT_THROW(client->Disconnect(), EIdSMTPReplyError);
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, SaslWithoutMechanismsIsRefusedBeforeAnythingIsSent) {
    ScriptedServer server;
    Greeted(server);
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->SetAuthType(TIdSMTPAuthenticationType::atSASL);
    // Connecting succeeds with the mechanism list empty, because the list matters only when a
    // letter is to be sent. The script then holds no AUTH and no RSET, just QUIT.
    client->Connect();
    TIdMessage message;
    Letter(message);
    EXPECT_THROW(client->SendMessage(message), EIdSASLMechNeeded);
    EXPECT_FALSE(client->Authenticated());
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, SaslPlainSendsItsInitialResponse) {
    ScriptedServer server;
    // The mechanism's answer goes out on the AUTH line itself, without waiting for a prompt. It
    // depends on the name and password set on the mechanism below.
    Greeted(server, "250-mail.test\r\n250 AUTH=PLAIN\r\n")
        .Expect("AUTH PLAIN AHVzZXIAc2VjcmV0")
        .SendLine("235 2.7.0 Ok");
    StepByStep(server, "to@mail.test");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    auto plain = std::make_shared<TIdSASLPlain>();
    plain->SetUsername("user");
    plain->SetPassword("secret");
    client->SetAuthType(TIdSMTPAuthenticationType::atSASL);
    client->SASLMechanisms() = {plain};
    client->Connect();
    TIdMessage message;
    Letter(message);
    client->SendMessage(message);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(SMTPClient, PropertyInterplay) {
    TIdSMTP client;
    // Pipelining is learned from the answer to EHLO, so asking for it turns EHLO back on.
    client.SetPipeLine(false);
    client.SetUseEhlo(false);
    EXPECT_FALSE(client.UseEhlo());
    client.SetPipeLine(true);
    EXPECT_TRUE(client.UseEhlo());

    // Sets three properties away from what the next step should leave. Giving up EHLO then takes
    // with it what depends on it: the authentication type goes back to the default, TLS is
    // switched off and so is pipelining.
    client.SetAuthType(TIdSMTPAuthenticationType::atNone);
    client.SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    client.SetUseTLS(utUseExplicitTLS);
    client.SetUseEhlo(false);
    EXPECT_EQ(client.AuthType(), TIdSMTPAuthenticationType::atDefault);
    EXPECT_EQ(client.UseTLS(), utNoTLSSupport);
    EXPECT_FALSE(client.PipeLine());

    // The dependency seen from the other side: requiring TLS needs EHLO to find STARTTLS, so EHLO
    // comes back on.
    client.SetUseTLS(utUseRequireTLS);
    EXPECT_TRUE(client.UseEhlo());
    // The port was not set by hand here, so it follows the TLS mode: 465 when TLS starts with the
    // connection, and 25 again without TLS.
    client.SetUseTLS(utUseImplicitTLS);
    EXPECT_EQ(client.Port(), 465);
    client.SetUseTLS(utNoTLSSupport);
    EXPECT_EQ(client.Port(), 25);
}

class SMTPClientTLS : public ::testing::Test {
protected:
    // Done once for the suite, before a client checks the test server's certificate.
    static void SetUpTestSuite() { test::TrustTestAuthority(); }

    // STARTTLS when the server offers it, the certificate checked for "localhost".
    static std::unique_ptr<TIdSMTP> ExplicitTLSClientFor(const ScriptedServer& server) {
        auto client = ClientFor(server);
        // Replaces the numeric address from ClientFor, because the certificate is checked against
        // the host name.
        client->SetHost("localhost");
        client->SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
        client->SetUseTLS(utUseExplicitTLS);
        return client;
    }
};

TEST_F(SMTPClientTLS, StartTlsBeforeSigningInThenGreetsAgain) {
    ScriptedServer server;
    // This first answer offers no AUTH, while the one after the handshake does. The sign-in can
    // therefore happen only if the client drops what it learned in plain text and uses the second
    // answer.
    Greeted(server, "250-mail.test\r\n250-STARTTLS\r\n250 PIPELINING\r\n")
        .Expect("STARTTLS")
        .SendLine("220 2.0.0 Ready to start TLS")
        .StartTLS()
        .Expect("EHLO client.test")
        .Send(kEhloAnswer);
    AuthLogin(server);
    server
        .ExpectInOneWrite("RSET\r\nMAIL FROM:<sender@mail.test>\r\nRCPT TO:<to@mail.test>\r\n"
                          "DATA\r\n")
        .Send("250 Ok\r\n250 Ok\r\n250 Ok\r\n354 go\r\n")
        .CaptureUntil(".")
        .SendLine("250 Ok");
    Quit(server);
    server.Start();
    auto client = ExplicitTLSClientFor(server);
    client->Connect();
    TIdMessage message;
    Letter(message);
    client->SendMessage(message);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST_F(SMTPClientTLS, RefusedStartTlsEndsTheConnection) {
    ScriptedServer server;
    Greeted(server, "250-mail.test\r\n250 STARTTLS\r\n")
        .Expect("STARTTLS")
        .SendLine("454 4.7.0 TLS not available")
        .Expect("QUIT")
        .SendLine("221 Bye")
        .ExpectClose();
    server.Start();
    auto client = ExplicitTLSClientFor(server);
    // Connecting still succeeds: STARTTLS is not asked for until a letter is to be sent.
    client->Connect();
    TIdMessage message;
    Letter(message);
    // The client does not go on in plain text after the refusal. It says QUIT and closes, with no
    // sign-in and no letter, and raises its own message instead of the server's "TLS not
    // available".
    EXPECT_EQ(MessageOf<EIdTLSClientTLSNotAvailable>([&] { client->SendMessage(message); }),
              "Start SSL negotiation command failed.");
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THAT(server.Finish(), IsEmpty());
}

} // namespace
} // namespace velmorant

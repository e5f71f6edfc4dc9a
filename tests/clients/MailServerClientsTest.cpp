// The POP3 and SMTP clients against real servers: Dovecot and Postfix as
// scripts/mail-servers.sh runs them. Letters go in through Postfix or straight into a Maildir
// and come back out through Dovecot, so what one client writes the other must read back
// unchanged. Each case has boxes of its own (tests/support/MailServers.h lists them), as ctest
// runs the cases side by side.
#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "clients/MailTlsPolicy.h"
#include "message/IdAttachmentFile.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/IdReplyPOP3.h"
#include "protocol/IdReplySMTP.h"
#include "tests/support/MailServers.h"
#include "tests/support/RaisedMessage.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace velmorant {
namespace {

using test::MailServers;
using test::MessageOf;
using test::ReadWholeFile;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

// The letter is composed and compared as KOI8-R bytes, one byte to each Cyrillic letter. Written
// as escapes, they don't depend on the encoding of the source.
const std::string kSubjectKoi8 = "\xf4\xc5\xd3\xd4 \xd0\xc9\xd3\xd8\xcd\xc1"; // "Тест письма"
const std::string kGreetingKoi8 = "\xf0\xd2\xc9\xd7\xc5\xd4!";                // "Привет!"

// The subject also forms the Message-ID, so letters with different subjects get different IDs.
// Subjects must therefore be plain words without spaces. The body gets a final CRLF and is not
// dot-stuffed, as it goes into the Maildir as a file.
std::string Letter(const std::string& subject, const std::string& body) {
    return "From: Sender <sender@velmorant.test>\r\nTo: someone@velmorant.test\r\n"
           "Subject: " +
           subject + "\r\nMessage-ID: <" + subject + "@velmorant.test>\r\n\r\n" + body + "\r\n";
}

class MailServerClients : public ::testing::Test {
protected:
    // Runs once before the first case, so that the TLS cases can verify the servers' certificates.
    static void SetUpTestSuite() { MailServers::Get().TrustAuthority(); }

    const MailServers& servers = MailServers::Get();

    // Returns a client that is set up but not connected, so a case can still change the password,
    // the handler or the TLS mode. A port of 0 stands for the plain POP3 port.
    std::unique_ptr<TIdPOP3> Pop3(int box, int port = 0) {
        auto client = std::make_unique<TIdPOP3>();
        client->SetHost(servers.Host());
        client->SetPort(port ? port : servers.Pop3Port());
        client->SetUsername(MailServers::User(box));
        client->SetPassword(servers.Password());
        client->SetReadTimeout(20000);
        return client;
    }

    // Signs in as the user of box 1 whichever box a letter is addressed to. A port of 0 stands for
    // the plain SMTP port.
    std::unique_ptr<TIdSMTP> Smtp(int port = 0) {
        auto client = std::make_unique<TIdSMTP>();
        client->SetHost(servers.Host());
        client->SetPort(port ? port : servers.SmtpPort());
        client->SetUsername(MailServers::User(1));
        client->SetPassword(servers.Password());
        client->SetReadTimeout(20000);
        return client;
    }

    // False when there is no handler, when the handler is not a TLS one, and also when it is a TLS
    // handler whose session is still in plain text. Having the right handler is therefore not
    // enough to pass.
    static bool OverTls(const TIdTCPConnection& client) {
        const auto* tls = dynamic_cast<const TIdIOHandlerTLS*>(client.IOHandler());
        return tls && tls->TLSActive();
    }
};

TEST_F(MailServerClients, Pop3ReadsTheMailboxInPlainText) {
    constexpr int box = 1;
    servers.Clear(box);
    servers.Deliver(box, Letter("first", "one"));
    // The lone dot and the double dot lie in the file unstuffed. Dovecot adds dots on the way out
    // and the client takes them off, so the lines must read back below as exactly "two", "." and
    // "..three".
    servers.Deliver(box, Letter("second", "two\r\n.\r\n..three"));
    auto client = Pop3(box);
    client->Connect();
    EXPECT_THAT(client->GreetingText(), HasSubstr("ready"));
    EXPECT_TRUE(client->CapaAnswered());
    EXPECT_THAT(client->ServerCapabilities(), Contains("UIDL"));
    EXPECT_TRUE(client->OffersTls());
    EXPECT_FALSE(OverTls(*client));

    ASSERT_EQ(client->MessageCount(), 2);
    TIdMessage message;
    std::vector<std::string> subjects;
    // One message object serves all the fetches, so each fetch must replace what the one before
    // left in it. The empty body checked here shows that a header fetch brings no text along.
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(client->FetchHeader(n, message));
        subjects.push_back(message.Subject);
        // Message n is matched with entry n - 1 of the file list, which relies on both being in
        // the same order. The size the server reports must equal the bytes of the file.
        EXPECT_EQ(client->MessageSize(n),
                  static_cast<int>(ReadWholeFile(servers.List(box)[n - 1]).size()));
        EXPECT_THAT(message.Body, ElementsAre());
    }
    // The case doesn't assume which of the two letters the server numbers first, so the subjects
    // are sorted before comparing.
    std::sort(subjects.begin(), subjects.end());
    EXPECT_THAT(subjects, ElementsAre("first", "second"));

    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(client->FetchMessage(n, message));
        if (message.Subject == "second")
            EXPECT_THAT(message.Body, ElementsAre("two", ".", "..three"));
        else
            EXPECT_THAT(message.Body, ElementsAre("one"));
    }
    // A message number that doesn't exist is reported in two ways: FetchMessage returns false,
    // while FetchHeader throws the server's reply.
    EXPECT_FALSE(client->FetchMessage(3, message));
    EXPECT_THROW(client->FetchHeader(3, message), EIdReplyPOP3Error);

    const auto ids = client->FetchUIDL();
    ASSERT_TRUE(ids.has_value());
    ASSERT_THAT(*ids, SizeIs(2));
    // The result is keyed by message number, starting at 1. The single-message form must give the
    // same identifier as the full list.
    EXPECT_NE(ids->at(1), ids->at(2));
    EXPECT_EQ(client->FetchUIDL(2), ids->at(2));
    client->Disconnect();
}

TEST_F(MailServerClients, DeletionTakesEffectOnlyWithQuit) {
    constexpr int box = 2;
    servers.Clear(box);
    servers.Deliver(box, Letter("keep", "a"));
    servers.Deliver(box, Letter("drop", "b"));

    auto client = Pop3(box);
    client->Connect();
    ASSERT_EQ(client->MessageCount(), 2);
    EXPECT_TRUE(client->DeleteMessage(1));
    EXPECT_TRUE(client->DeleteMessage(2));
    // Closing with false skips QUIT. In POP3 the server removes marked messages only after QUIT,
    // so both letters must still be in the box although each DELE was accepted.
    client->Disconnect(false);
    EXPECT_THAT(servers.List(box), SizeIs(2));

    client->Connect();
    ASSERT_EQ(client->MessageCount(), 2);
    TIdMessage message;
    client->FetchHeader(1, message);
    // The numbering of the two letters is not taken for granted, so the subject of message 1
    // decides which number to delete.
    const int drop = message.Subject == "drop" ? 1 : 2;
    client->DeleteMessage(drop);
    // The default Disconnect says QUIT, which makes the deletion final, so the file list is read
    // only after it.
    client->Disconnect();
    ASSERT_THAT(servers.List(box), SizeIs(1));
    EXPECT_THAT(ReadWholeFile(servers.List(box)[0]), HasSubstr("Subject: keep"));
}

// Commands sent ahead to Dovecot: each answer is read and checked as when sent alone, a refused
// one included; calls out of the order sent close the connection without the goodbye.
TEST_F(MailServerClients, Pop3CommandsSentAheadAreAnsweredInOrder) {
    constexpr int box = 28;
    servers.Clear(box);
    servers.Deliver(box, Letter("one", "a"));
    servers.Deliver(box, Letter("two", "b\r\n.\r\nc"));
    servers.Deliver(box, Letter("three", "d"));
    auto client = Pop3(box);
    client->Connect();
    // The case makes sense only if the server offers pipelining, so it stops here otherwise.
    ASSERT_TRUE(client->OffersPipelining());
    ASSERT_EQ(client->MessageCount(), 3);
    const std::map<int, int> sizes = client->MessageSizes();
    ASSERT_THAT(sizes, SizeIs(3));
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(sizes.at(n), static_cast<int>(ReadWholeFile(servers.List(box)[n - 1]).size()));
    }

    // The box holds three letters, so "TOP 4 0" and "RETR 9" are bound to be refused. The calls
    // below must follow this order exactly, since each one takes the next waiting answer instead
    // of sending a command.
    client->SendAhead({"TOP 1 0", "TOP 4 0", "TOP 3 0", "RETR 2", "RETR 9", "DELE 1"});
    EXPECT_EQ(client->Ahead(), 6u);
    TIdMessage message;
    std::vector<std::string> subjects;
    client->FetchHeader(1, message);
    subjects.push_back(message.Subject);
    // The refusal uses up its own answer only. The next call still gets the answer for message 3,
    // so one error doesn't put the client out of step.
    EXPECT_THROW(client->FetchHeader(4, message), EIdReplyPOP3Error);
    client->FetchHeader(3, message);
    subjects.push_back(message.Subject);
    ASSERT_TRUE(client->FetchMessage(2, message));
    subjects.push_back(message.Subject);
    EXPECT_FALSE(client->FetchMessage(9, message));
    EXPECT_TRUE(client->DeleteMessage(1));
    // Six calls have taken six answers, the two refused ones included.
    EXPECT_EQ(client->Ahead(), 0u);
    std::sort(subjects.begin(), subjects.end());
    EXPECT_THAT(subjects, ElementsAre("one", "three", "two"));

    // One command more than the limit makes SendAhead throw. The client stays usable, as the next
    // call shows.
    EXPECT_THROW(client->SendAhead(std::vector<std::string>(TIdPOP3::kMaxAhead + 1, "NOOP")),
                 EIdPOP3Exception);
    client->SendAhead({"TOP 2 0"});
    // The waiting answer belongs to TOP, and MessageSize doesn't ask for that, so the client
    // throws and drops the connection rather than read the wrong answer as its own.
    EXPECT_THROW(client->MessageSize(2), EIdPOP3Exception);
    EXPECT_FALSE(client->IsConnected());
    // No goodbye was said: the deletion was not made final.
    EXPECT_THAT(servers.List(box), SizeIs(3));

    client->Connect();
    // The earlier DELE was lost with its connection, so the box starts again with three letters.
    // Message numbers don't shift within a POP3 session, so 3 still names the third letter after 1
    // is marked.
    client->SendAhead({"DELE 1", "DELE 3"});
    client->DeleteMessage(1);
    client->DeleteMessage(3);
    client->Disconnect();
    ASSERT_THAT(servers.List(box), SizeIs(1));
}

TEST_F(MailServerClients, WrongPasswordGivesTheServersTextAndDisconnects) {
    auto client = Pop3(3);
    client->SetPassword("not the password");
    // The text is compared whole: it carries no "-ERR" and keeps the line end. The box is not
    // cleared first, because sign-in fails before its contents matter.
    EXPECT_EQ(MessageOf<EIdReplyPOP3Error>([&] { client->Connect(); }),
              "Authentication failed.\r\n");
    EXPECT_FALSE(client->IsConnected());
}

TEST_F(MailServerClients, Pop3OverStlsAndOverImplicitTls) {
    constexpr int box = 3;
    servers.Clear(box);
    servers.Deliver(box, Letter("secure", "x"));

    auto explicitClient = Pop3(box);
    // On the plain port the policy chooses explicit TLS, so the connection starts in plain text
    // and is upgraded with STLS.
    ApplyMailTlsPolicy(*explicitClient);
    EXPECT_EQ(explicitClient->UseTLS(), utUseExplicitTLS);
    explicitClient->Connect();
    EXPECT_TRUE(OverTls(*explicitClient));
    EXPECT_EQ(explicitClient->MessageCount(), 1);
    explicitClient->Disconnect();

    auto implicitClient = Pop3(box, servers.Pop3sPort());
    // The policy chooses implicit TLS by port number. Here the handler and the mode are set by
    // hand, so the case doesn't depend on which port the test server uses.
    implicitClient->SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    implicitClient->SetUseTLS(utUseImplicitTLS);
    implicitClient->Connect();
    EXPECT_TRUE(OverTls(*implicitClient));
    EXPECT_EQ(implicitClient->MessageCount(), 1);
    implicitClient->Disconnect();
}

TEST_F(MailServerClients, SaslPlainAndLoginOnBothServers) {
    constexpr int box = 7;
    servers.Clear(box);
    std::size_t sent = 0;
    for (const bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "PLAIN" : "LOGIN");
        // One mechanism object is shared by the SMTP and the POP3 client through the pointer, so a
        // change to it reaches both.
        std::shared_ptr<TIdSASL> mechanism;
        if (plain)
            mechanism = std::make_shared<TIdSASLPlain>();
        else
            mechanism = std::make_shared<TIdSASLLogin>();
        mechanism->SetUsername(MailServers::User(box));
        mechanism->SetPassword(servers.Password());

        auto smtp = Smtp();
        smtp->SetAuthType(TIdSMTPAuthenticationType::atSASL);
        smtp->SASLMechanisms() = {mechanism};
        smtp->Connect();
        TIdMessage message;
        message.SetFrom(TIdEMailAddressItem(servers.Address(box), ""));
        message.Recipients.SetAddressesText(servers.Address(box));
        message.Subject = mechanism->ServiceName();
        message.Body = {"x"};
        smtp->SendMessage(message);
        smtp->Disconnect();
        ++sent;

        // Signed in, the box shows every letter sent so far.
        ASSERT_TRUE(servers.WaitForLetters(box, sent));
        auto pop3 = Pop3(box);
        pop3->SetAuthType(TIdPOP3AuthenticationType::atSASL);
        pop3->SASLMechanisms() = {mechanism};
        pop3->Connect();
        EXPECT_EQ(pop3->MessageCount(), static_cast<int>(sent));
        pop3->Disconnect();

        // pop3 holds the same mechanism, so its next Connect uses the wrong password without the
        // list being set again.
        mechanism->SetPassword("not the password");
        EXPECT_EQ(MessageOf<EIdReplyPOP3Error>([&] { pop3->Connect(); }),
                  "Authentication failed.\r\n");
        EXPECT_FALSE(pop3->IsConnected());
    }
}

TEST_F(MailServerClients, PostfixGreetsWithItsExtensions) {
    auto client = Smtp();
    client->Connect();
    EXPECT_THAT(client->ServerCapabilities(), Contains("PIPELINING"));
    EXPECT_THAT(client->ServerCapabilities(), Contains("STARTTLS"));
    // The whole line is one entry in the list, so the order of the mechanisms matters to this
    // check.
    EXPECT_THAT(client->ServerCapabilities(), Contains("AUTH PLAIN LOGIN"));
    client->Disconnect();
}

// A letter with a KOI8-R subject and text and a binary attachment, through STARTTLS, AUTH
// LOGIN and a pipelined transaction to two boxes, read back from both over POP3.
TEST_F(MailServerClients, RoundTripThroughPostfixAndDovecot) {
    // The first box is the visible recipient and the second gets the letter as Bcc.
    constexpr int first = 4, second = 5;
    servers.Clear(first);
    servers.Clear(second);
    std::string binary;
    // 7 is odd, so each full run of 256 steps goes through all byte values, NUL, CR and LF among
    // them. The i / 256 term shifts every run by one: i = 0 gives 0 and i = 256 gives 1793 & 0xFF
    // = 1, so the runs are not identical.
    for (int i = 0; i < 3000; ++i)
        binary += static_cast<char>((i * 7 + i / 256) & 0xFF);
    const auto path = std::filesystem::temp_directory_path() / "velmorant-round-trip.bin";
    test::WriteBytes(path.string(), binary);

    auto smtp = Smtp();
    ApplyMailTlsPolicy(*smtp);
    smtp->Connect();
    {
        TIdMessage message;
        message.ContentType = "text/plain; charset=koi8-r";
        message.CharSet = "koi8-r";
        message.SetFrom(TIdEMailAddressItem(servers.Address(1), "Sender"));
        message.Recipients.SetAddressesText(servers.Address(first));
        // The address must reach the server as a recipient but stay out of the letter's headers,
        // which the count of CC and Bcc below checks in both copies.
        message.BccList.SetAddressesText(servers.Address(second));
        message.Subject = kSubjectKoi8;
        // The lone dot and ".dot" exercise the dot-stuffing in both directions, and the empty last
        // line must not be lost at the end of the text.
        message.Body = {kGreetingKoi8, ".", ".dot", ""};
        message.Parts().Add<TIdAttachmentFile>(path.string());
        smtp->SendMessage(message);
    }
    // With explicit TLS the SMTP client upgrades and signs in when it sends, not in Connect, so
    // both states are checked after SendMessage and before Disconnect.
    EXPECT_TRUE(OverTls(*smtp));
    EXPECT_TRUE(smtp->Authenticated());
    smtp->Disconnect();
    // The attachment is given by its path, so the file is removed only once the letter is sent and
    // the message object is gone.
    std::filesystem::remove(path);

    for (const int box : {first, second}) {
        SCOPED_TRACE(box);
        ASSERT_TRUE(servers.WaitForLetters(box, 1));
        auto pop3 = Pop3(box);
        ApplyMailTlsPolicy(*pop3);
        pop3->Connect();
        ASSERT_EQ(pop3->MessageCount(), 1);
        TIdMessage read;
        ASSERT_TRUE(pop3->FetchMessage(1, read));
        pop3->Disconnect();

        EXPECT_EQ(read.Subject, kSubjectKoi8);
        EXPECT_EQ(read.FromList[0].Address, servers.Address(1));
        // Both copies name the first box, even the one read from the second.
        EXPECT_EQ(read.Recipients[0].Address, servers.Address(first));
        EXPECT_EQ(read.CCList.Count() + read.BccList.Count(), 0u) << "Bcc must not show";
        ASSERT_EQ(read.Parts().Count(), 2u);
        // The cast to a reference throws if the part is of another type, so the case fails if the
        // text doesn't come first. The body lines sent above come back as this text part, since
        // the letter also has an attachment.
        const auto& text = dynamic_cast<const TIdText&>(read.Parts()[0]);
        EXPECT_THAT(text.Lines, ElementsAre(kGreetingKoi8, ".", ".dot", ""));
        const auto& attachment = dynamic_cast<const TIdAttachmentFile&>(read.Parts()[1]);
        EXPECT_EQ(attachment.AttachmentName, "velmorant-round-trip.bin");
        EXPECT_EQ(ReadWholeFile(attachment.ContentPath), binary);
    }
}

TEST_F(MailServerClients, UnknownRecipientIsRefusedWithTheServersText) {
    auto smtp = Smtp(servers.SmtpsPort());
    ApplyMailTlsPolicy(*smtp);
    // As in the POP3 case over implicit TLS, the handler and mode are set by hand, here replacing
    // what the policy chose for this port.
    smtp->SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
    smtp->SetUseTLS(utUseImplicitTLS);
    smtp->Connect();
    EXPECT_TRUE(OverTls(*smtp));
    TIdMessage message;
    message.SetFrom(TIdEMailAddressItem(servers.Address(1), ""));
    // Box 6 exists, so the refusal can only come from the second address.
    message.Recipients.SetAddressesText(servers.Address(6) + ", nobody@" + servers.Domain());
    message.Body = {"x"};
    servers.Clear(6);
    // A try block is used in place of EXPECT_THROW because the code and the text of the same
    // exception are both checked. ADD_FAILURE records the failure if SendMessage returns normally.
    try {
        smtp->SendMessage(message);
        ADD_FAILURE() << "an unknown box was taken";
    } catch (const EIdSMTPReplyError& error) {
        EXPECT_EQ(error.ErrorCode(), 550);
        EXPECT_THAT(error.what(), HasSubstr("nobody@velmorant.test"));
        EXPECT_THAT(error.what(), HasSubstr("User unknown"));
    }
    // The session goes on: the next letter starts over with RSET.
    message.Recipients.SetAddressesText(servers.Address(6));
    // Sent on the same connection without a new Connect, which shows that a refused recipient
    // doesn't end the session.
    smtp->SendMessage(message);
    smtp->Disconnect();
    EXPECT_TRUE(servers.WaitForLetters(6, 1));
}

} // namespace
} // namespace velmorant

// The POP3 client against the scripted server: the exchanges and answers a real server will
// not produce on demand (APOP timestamps, odd STAT and LIST answers, a header ending at ".",
// a connection lost in the middle of a letter, no UIDL, SASL and STLS outcomes).
#include "clients/IdPOP3.h"
#include "message/IdMessageDecoder.h"
#include "protocol/ConnectionLost.h"
#include "protocol/IdIOHandlerTLS.h"
#include "protocol/IdReplyPOP3.h"
#include "tests/support/LetterStream.h"
#include "tests/support/MessageSummary.h"
#include "tests/support/RaisedMessage.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MessageOf;
using test::ScriptedServer;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The list ends with its own "." line and offers neither STLS nor SASL, so a client that gets it
// has only USER/PASS to sign in with, and a client that insists on TLS must stop here.
const std::string kCapa = "+OK\r\nTOP\r\nUSER\r\nUIDL\r\n.\r\n";

// Greeting, CAPA and USER/PASS as a signed-in session starts.
ScriptedServer& SignedIn(ScriptedServer& server, const std::string& greeting = "+OK ready",
                         const std::string& capa = kCapa) {
    // The order is part of the check: CAPA comes before the sign-in, and the password goes out
    // only after USER was accepted. The chain hands back the same server, so a test can append its
    // own exchange directly.
    return server.SendLine(greeting)
        .Expect("CAPA")
        .Send(capa)
        .Expect("USER user")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK signed in");
}

// Goes at the end of a script: the client has to send QUIT, read the goodbye and then close the
// connection itself.
ScriptedServer& Quit(ScriptedServer& server) {
    return server.Expect("QUIT").SendLine("+OK bye").ExpectClose();
}

// The name and password must stay equal to those in the USER and PASS lines that SignedIn expects.
// The read timeout keeps a client that waits for an answer the script does not hold from blocking
// the run.
std::unique_ptr<TIdPOP3> ClientFor(const ScriptedServer& server) {
    auto client = std::make_unique<TIdPOP3>();
    client->SetHost("127.0.0.1");
    client->SetPort(server.Port());
    client->SetUsername("user");
    client->SetPassword("secret");
    client->SetReadTimeout(5000);
    return client;
}

TEST(POP3Client, ConnectReadsGreetingCapabilitiesAndSignsIn) {
    ScriptedServer server;
    // The greeting carries a timestamp, yet the script goes on with USER and PASS: a timestamp
    // alone does not switch the client to APOP, which has to be chosen with SetAuthType.
    SignedIn(server, "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    EXPECT_EQ(client->GreetingText(), "POP3 server ready <1896.697170952@dbc.mtview.ca.us>");
    EXPECT_TRUE(client->CapaAnswered());
    // Neither the "+OK" line nor the closing "." may show up among the capabilities.
    EXPECT_THAT(client->ServerCapabilities(), ElementsAre("TOP", "USER", "UIDL"));
    EXPECT_FALSE(client->OffersTls());
    client->Disconnect();
    EXPECT_FALSE(client->IsConnected());
    // The script is checked after Disconnect because QUIT and the close belong to it.
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, ServerWithoutCapaIsSignedInAllTheSame) {
    ScriptedServer server;
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .SendLine("-ERR unknown command")
        .Expect("USER user")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    // A refused CAPA is remembered as "not answered" with an empty list, and must not make Connect
    // fail.
    EXPECT_FALSE(client->CapaAnswered());
    EXPECT_THAT(client->ServerCapabilities(), IsEmpty());
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, ApopDigestComesFromTheGreetingTimestamp) {
    // The example of RFC 1939.
    ScriptedServer server;
    server.SendLine("+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>")
        .Expect("CAPA")
        .SendLine("-ERR")
        .Expect("APOP mrose c4c9334bac560ecc979e58001b3e22fb")
        .SendLine("+OK maildrop has 1 message");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    // These replace the credentials from ClientFor, since the digest in the script holds only for
    // this name, this password and this timestamp.
    client->SetUsername("mrose");
    client->SetPassword("tanstaaf");
    client->SetAuthType(TIdPOP3AuthenticationType::atAPOP);
    client->Connect();
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, ApopWithoutTimestampFailsAndSaysGoodbye) {
    // A timestamp needs both brackets: the three greetings have none, only the opening one and
    // only the closing one.
    for (const std::string greeting : {"+OK ready", "+OK ready <1.2", "+OK ready 1.2>"}) {
        SCOPED_TRACE(greeting);
        ScriptedServer server;
        // QUIT is expected right after CAPA, so the client may not send an APOP command, nor fall
        // back to USER and PASS.
        server.SendLine(greeting).Expect("CAPA").SendLine("-ERR");
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->SetAuthType(TIdPOP3AuthenticationType::atAPOP);
        EXPECT_EQ(MessageOf<EIdDoesNotSupportAPOP>([&] { client->Connect(); }),
                  "Server do not support APOP (no timestamp)");
        // Connect has already said goodbye and closed by the time the exception arrives; the test
        // never calls Disconnect.
        EXPECT_FALSE(client->IsConnected());
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(POP3Client, WrongPasswordReportsServerTextAfterQuit) {
    ScriptedServer server;
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .Send(kCapa)
        .Expect("USER user")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("-ERR [AUTH] invalid login");
    // Although Connect throws, the client must still send QUIT after the refused password, before
    // the caller sees the error.
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    // The error text loses "-ERR" and the response code "[AUTH]" but keeps a line end, so "-ERR
    // [AUTH] invalid login" becomes "invalid login" plus CR LF.
    EXPECT_EQ(MessageOf<EIdReplyPOP3Error>([&] { client->Connect(); }), "invalid login\r\n");
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, RefusedGreetingLeavesTheConnectionOpen) {
    ScriptedServer server;
    // A refusal in the greeting ends Connect at once: no CAPA is sent, and the next thing the
    // script waits for is QUIT.
    server.SendLine("-ERR too busy");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    EXPECT_THROW(client->Connect(), EIdReplyPOP3Error);
    // Unlike a failed sign-in, which closes by itself, this failure leaves closing to the caller,
    // and the Disconnect below is what sends the QUIT.
    EXPECT_TRUE(client->IsConnected());
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, EmptyHostOpensNothingAndFindsTheConnectionClosed) {
    // No host is set and no server is started, so the error has to come from the client alone.
    TIdPOP3 client;
    EXPECT_THROW(client.Connect(), EIdConnClosedGracefully);
}

// An empty error means the answer must convert to count; otherwise count is ignored and the call
// must raise exactly this text.
struct CountCase {
    std::string answer;
    int count;         // when error is empty
    std::string error; // the conversion error's message
};

TEST(POP3Client, MessageCountReadsTheFirstNumberStrictly) {
    // A bare "+OK" counts as 0, but "+OK 5" is an error that quotes an empty text: a number with
    // no second word after it is not read as 5.
    const CountCase cases[] = {
        {"+OK 3 1200", 3, ""},
        {"+OK 0 0", 0, ""},
        {"+OK", 0, ""},
        {"+OK 5", 0, "'' is not a valid integer value"},
        {"+OK many 1200", 0, "'many' is not a valid integer value"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.answer);
        ScriptedServer server;
        SignedIn(server).Expect("STAT").SendLine(c.answer);
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->Connect();
        if (c.error.empty()) {
            EXPECT_EQ(client->MessageCount(), c.count);
        } else {
            // The conversion fails on the client's side after the answer was read, so the
            // connection stays usable and the Disconnect below still gets its QUIT answered.
            EXPECT_EQ(MessageOf<EIdConversionError>([&] { client->MessageCount(); }), c.error);
        }
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(POP3Client, MessageSizeIsTheSecondWordOrMinusOne) {
    // A size that is missing or not a number gives -1 where MessageCount would raise, and words
    // after the size are ignored: "+OK 2 320 extra" still gives 320.
    const std::pair<std::string, int> cases[] = {
        {"+OK 2 320", 320}, {"+OK 2 320 extra", 320}, {"+OK 2", -1}, {"+OK", -1}, {"+OK 2 big", -1},
    };
    for (const auto& [answer, size] : cases) {
        SCOPED_TRACE(answer);
        ScriptedServer server;
        SignedIn(server).Expect("LIST 2").SendLine(answer);
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->Connect();
        EXPECT_EQ(client->MessageSize(2), size);
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(POP3Client, FetchMessageReadsHeaderAndBody) {
    ScriptedServer server;
    // The first letter has a body line sent as "..dotted"; the doubled dot is how POP3 protects a
    // line that starts with one, and the client has to take one dot off again.
    SignedIn(server)
        .Expect("RETR 1")
        .Send("+OK 80 octets\r\nSubject: first\r\nFrom: a@b.test\r\n\r\nline one\r\n..dotted\r\n"
              ".\r\n")
        .Expect("RETR 2")
        // A header followed directly by the end: no body is read, and the next answer is
        // not taken for letter text.
        .Send("+OK\r\nSubject: header only\r\n.\r\n")
        .Expect("NOOP")
        .SendLine("+OK still here");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    TIdMessage message;
    ASSERT_TRUE(client->FetchMessage(1, message));
    EXPECT_EQ(message.Subject, "first");
    EXPECT_THAT(message.Body, ElementsAre("line one", ".dotted"));
    // The same message object is filled a second time, so the empty body below also shows that the
    // lines of the first letter are gone.
    ASSERT_TRUE(client->FetchMessage(2, message));
    EXPECT_EQ(message.Subject, "header only");
    EXPECT_THAT(message.Body, IsEmpty());
    // Had the client looked for a body after the header-only letter, it would have taken this
    // answer as letter text and the call would not get its "+OK".
    EXPECT_EQ(client->SendCommand("NOOP", "+OK"), "+OK");
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, RefusedRetrAnswersFalseAndKeepsTheMessage) {
    ScriptedServer server;
    SignedIn(server).Expect("RETR 9").SendLine("-ERR no such message");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    TIdMessage message;
    // The subject is set beforehand so that the test can tell an untouched message from one that
    // was cleared.
    message.Subject = "kept";
    // A refused RETR is reported by the return value, not by an exception, and the message is not
    // cleared before the answer is known.
    EXPECT_FALSE(client->FetchMessage(9, message));
    EXPECT_EQ(message.Subject, "kept");
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, RefusedTopRaisesAndLeavesTheMessageEmpty) {
    ScriptedServer server;
    SignedIn(server)
        .Expect("TOP 1 0")
        .Send("+OK\r\nSubject: one\r\nFrom: a@b.test\r\n\r\n.\r\n")
        .Expect("TOP 9 0")
        .SendLine("-ERR no such message");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    TIdMessage message;
    ASSERT_TRUE(client->FetchHeader(1, message));
    EXPECT_EQ(message.Subject, "one");
    EXPECT_EQ(message.FromList[0].Address, "a@b.test");
    // The message still holds the header of letter 1 here. A refused TOP raises, and it also
    // empties the message, so no caller can take the old header for that of letter 9.
    EXPECT_EQ(MessageOf<EIdReplyPOP3Error>([&] { client->FetchHeader(9, message); }),
              "no such message\r\n");
    EXPECT_EQ(message.Subject, "");
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, ConnectionLostInsideALetterIsAnErrorNotAShortLetter) {
    // The part is opened by "--b" but has no closing "--b--", and its last line is complete: only
    // the missing "." line tells that the letter was cut.
    const std::string attachment =
        "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQF\r\n";
    // The cuts fall in the middle of a header line, in the middle of a body line and after a whole
    // line of an attachment. None of them contains the closing ".".
    const std::pair<std::string, std::string> cuts[] = {
        {"in the header", "+OK\r\nSubject: cut\r\nFrom: a@b.te"},
        {"in the body", "+OK\r\nSubject: cut\r\n\r\nfirst line\r\nsecond"},
        {"in an attachment", "+OK\r\nSubject: cut\r\nMIME-Version: 1.0\r\nContent-Type: "
                             "multipart/mixed; boundary=\"b\"\r\n\r\n" +
                                 attachment},
    };
    for (const auto& [where, bytes] : cuts) {
        SCOPED_TRACE(where);
        ScriptedServer server;
        // The server closes by itself after the last byte, so this script has no QUIT.
        SignedIn(server).Expect("RETR 1").Send(bytes).Close();
        server.Start();
        auto client = ClientFor(server);
        client->Connect();
        TIdMessage message;
        // IsConnectionLost judges the exception object, not one fixed class, so the error is
        // caught by hand. ADD_FAILURE does not throw, and the checks below run in either case.
        try {
            client->FetchMessage(1, message);
            ADD_FAILURE() << "a letter cut off was returned as whole";
        } catch (const std::exception& error) {
            EXPECT_TRUE(IsConnectionLost(error)) << error.what();
        }
        // What was read before the cut must not stay in the message: subject, body and parts are
        // all empty, though the subject line had arrived whole in two of the cases.
        EXPECT_EQ(message.Subject, "");
        EXPECT_THAT(message.Body, IsEmpty());
        EXPECT_EQ(message.Parts().Count(), 0u);
        // The connection is already gone, and Disconnect has to accept that without raising.
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

// A server that adds a CR to lines already ending in CR LF (Maildir files copied from Windows)
// sends CR CR LF: the letters read as with CR LF, parts, attachments and all.
TEST(POP3Client, DoubledCarriageReturnsGiveTheSameLetters) {
    for (const std::string name : {"mixed-pdf.eml", "uuencode.eml", "public/startrek.eml"}) {
        SCOPED_TRACE(name);
        // The text must bring its own closing "." line, since the script below adds only the "+OK"
        // line in front.
        const std::string retrieved = test::AsRetrieved(
            test::ReadBytes(test::SourceDir() + "/tests/message/letters/" + name));
        const std::string doubled = test::WithDoubledCarriageReturns(retrieved);
        ScriptedServer server;
        // Letter 1 is the reference with plain line ends and letter 2 is the same text with
        // doubled CRs. There the status line is doubled too, so reading the answer is covered as
        // well as reading the letter.
        SignedIn(server)
            .Expect("RETR 1")
            .Send("+OK\r\n" + retrieved)
            .Expect("RETR 2")
            .Send("+OK\r\r\n" + doubled)
            .Expect("TOP 2 0")
            .Send("+OK\r\r\nSubject: top\r\r\nFrom: a@b.test\r\r\n\r\r\n.\r\r\n");
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->Connect();
        TIdMessage plain;
        TIdMessage served;
        ASSERT_TRUE(client->FetchMessage(1, plain));
        ASSERT_TRUE(client->FetchMessage(2, served));
        // Two letters that both came out empty would compare equal, so the reference must hold at
        // least one part or body line.
        EXPECT_GT(plain.Parts().Count() + plain.Body.size(), 0u);
        EXPECT_TRUE(test::MessageSummary(served) == test::MessageSummary(plain));
        EXPECT_EQ(served.Subject, plain.Subject);
        EXPECT_EQ(served.FromList.AddressesText(), plain.FromList.AddressesText());
        ASSERT_TRUE(client->FetchHeader(2, served));
        EXPECT_EQ(served.Subject, "top");
        EXPECT_EQ(served.FromList[0].Address, "a@b.test");
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

// A letter too long to read fails alone: the rest of its answer is skipped, and the connection
// answers the next command in step.
TEST(POP3Client, LetterTooLongToReadLeavesTheConnectionInStep) {
    // 1 MiB is 1048576 bytes, so 1100000 characters are over the limit for one line even without
    // "Subject: ".
    const std::string longLine(1100000, 'x');
    // In the second letter "Subject: " takes 9 characters and the filler 1048576 - 9, so the line
    // is exactly 1 MiB when its "." comes. Read on its own, that rest looks like the end of the
    // letter; the true end is the next line.
    const std::pair<std::string, std::string> letters[] = {
        {"a header line over 1 MiB", "Subject: " + longLine + "\r\n\r\nbody\r\n.\r\n"},
        // The rest of the line after the first MiB is "." alone: not the end of the letter.
        {"a header line whose rest is a dot",
         "Subject: " + std::string((std::size_t{1} << 20) - 9, 'x') + ".\r\n.\r\n"},
        {"a header over 10 MiB",
         [] {
             // Each filler line has 10 + 1000 + 2 = 1012 bytes, far below the line limit, so only
             // the total can be at fault: the loop stops after 10362 lines, just above 10 MiB.
             std::string header;
             while (header.size() < (std::size_t{10} << 20))
                 header += "X-Filler: " + std::string(1000, 'f') + "\r\n";
             return header + "\r\nbody\r\n.\r\n";
         }()},
    };
    for (const auto& [what, letter] : letters) {
        SCOPED_TRACE(what);
        ScriptedServer server;
        SignedIn(server)
            .Expect("RETR 1")
            .Send("+OK\r\n" + letter)
            .Expect("TOP 1 0")
            .Send("+OK\r\n" + letter)
            .Expect("NOOP")
            .SendLine("+OK still here");
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->Connect();
        TIdMessage message;
        EXPECT_THROW(client->FetchMessage(1, message), EIdMessageTooLong);
        // The same text answers TOP, so both ways of reading a header are held to the limit. This
        // call also needs the rest of the RETR answer to be gone, or it would read letter text as
        // its status line.
        EXPECT_THROW(client->FetchHeader(1, message), EIdMessageTooLong);
        EXPECT_EQ(message.Subject, "");
        EXPECT_EQ(client->SendCommand("NOOP", "+OK"), "+OK");
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

// With RETR commands sent ahead, the next letter's answer follows right after a letter the
// reader gave up on; the client skips that letter's rest, wherever the reader stopped.
TEST(POP3Client, LetterTheReaderGivesUpOnLeavesTheNextAnswerInStep) {
    // The letters need opposite handling. In the first, lines up to the "." are still unread and
    // must be skipped; in the second the reader has already taken the ".", and skipping once more
    // would swallow the answer to RETR 2.
    const std::pair<std::string, std::string> letters[] = {
        {"stopped at the start of a line: a uuencode line of no known kind",
         "Subject: x\r\n\r\nbegin 644 a.bin\r\nzzzz\r\nmore\r\nend\r\n.\r\n"},
        {"stopped after the closing dot: the letter ends inside a part header",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: text/plain\r\n.\r\n"},
    };
    // The body starts with a doubled dot, so the test sees both that the letter is read from its
    // start and that dots are still taken off after the failure.
    const std::string next = "Subject: next\r\n\r\n..dotted\r\nlast line\r\n.\r\n";
    for (const auto& [what, letter] : letters) {
        SCOPED_TRACE(what);
        ScriptedServer server;
        // PIPELINING is added to the usual capabilities, and the script takes both RETR commands
        // before it sends anything, with the two answers in one piece.
        SignedIn(server, "+OK ready", "+OK\r\nTOP\r\nUSER\r\nUIDL\r\nPIPELINING\r\n.\r\n")
            .Expect("RETR 1")
            .Expect("RETR 2")
            .Send("+OK\r\n" + letter + "+OK\r\n" + next)
            .Expect("NOOP")
            .SendLine("+OK still here");
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->Connect();
        // The script holds each RETR once, so the fetches below must use the answers to these
        // commands and not send them again.
        client->SendAhead({"RETR 1", "RETR 2"});
        TIdMessage message;
        // The two letters fail for different reasons, so only the common base class is expected.
        EXPECT_THROW(client->FetchMessage(1, message), EIdException);
        ASSERT_TRUE(client->FetchMessage(2, message));
        EXPECT_EQ(message.Subject, "next");
        EXPECT_EQ(message.Body, (std::vector<std::string>{".dotted", "last line"}));
        EXPECT_EQ(client->SendCommand("NOOP", "+OK"), "+OK");
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(POP3Client, UidlListsIdsOrSaysThereAreNone) {
    ScriptedServer server;
    SignedIn(server)
        .Expect("UIDL")
        .Send("+OK\r\n1 whqtswO00WBw418f9t5JxYwZ\r\n2 QhdPYR:00WBw1Ph7x7\r\n.\r\n")
        .Expect("UIDL 2")
        .SendLine("+OK 2 QhdPYR:00WBw1Ph7x7")
        .Expect("UIDL")
        .SendLine("-ERR command not supported")
        .Expect("UIDL 3")
        .SendLine("-ERR no such message");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    const auto all = client->FetchUIDL();
    // Stops the test here if there is no list, because the next line dereferences it.
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(*all, (std::map<int, std::string>{{1, "whqtswO00WBw418f9t5JxYwZ"},
                                                {2, "QhdPYR:00WBw1Ph7x7"}}));
    // With a number the result is the id alone, without the message number in front of it.
    EXPECT_EQ(client->FetchUIDL(2), std::optional<std::string>("QhdPYR:00WBw1Ph7x7"));
    // A refusal gives no value at all rather than an empty map or an exception, so a caller can
    // tell a server without ids from a maildrop without letters.
    EXPECT_EQ(client->FetchUIDL(), std::nullopt);
    EXPECT_EQ(client->FetchUIDL(3), std::nullopt);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, DeletionsBecomeFinalWithTheOneQuit) {
    ScriptedServer server;
    SignedIn(server)
        .Expect("DELE 1")
        .SendLine("+OK")
        .Expect("DELE 2")
        .SendLine("+OK")
        .Expect("DELE 3")
        .SendLine("-ERR message 3 already deleted");
    // POP3 removes marked letters only when the session ends with QUIT, so there is one QUIT after
    // all the DELE commands and none between them.
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    EXPECT_TRUE(client->DeleteMessage(1));
    EXPECT_TRUE(client->DeleteMessage(2));
    // A refused deletion raises, but the session goes on, and the two earlier deletions still
    // reach the QUIT.
    EXPECT_THROW(client->DeleteMessage(3), EIdReplyPOP3Error);
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, DisconnectWithoutNotifyingSendsNoQuit) {
    ScriptedServer server;
    // The close is expected straight after the DELE answer; a QUIT would break the script. Without
    // QUIT a POP3 server does not carry out the deletion.
    SignedIn(server).Expect("DELE 1").SendLine("+OK").ExpectClose();
    server.Start();
    auto client = ClientFor(server);
    client->Connect();
    client->DeleteMessage(1);
    client->Disconnect(false);
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST(POP3Client, SaslPlainAndLogin) {
    auto plain = std::make_shared<TIdSASLPlain>();
    auto login = std::make_shared<TIdSASLLogin>();
    // The two pointers have different types, so both are cast to the base class to let the braced
    // list have one element type. The shared pointers keep the ownership.
    for (auto* mechanism :
         {static_cast<TIdSASL*>(plain.get()), static_cast<TIdSASL*>(login.get())}) {
        mechanism->SetUsername("user");
        mechanism->SetPassword("secret");
    }
    struct Case {
        std::string name;
        TIdSASLList mechanisms;
        std::function<void(ScriptedServer&)> exchange;
    };
    // Both cases give the client the same mechanisms in the same order, so what the server offers
    // decides. PLAIN sends its response on the AUTH line, while LOGIN answers two "+" prompts,
    // name first and password second.
    const Case cases[] = {
        {"PLAIN with its initial response",
         {plain, login},
         [](ScriptedServer& s) {
             s.Expect("AUTH PLAIN AHVzZXIAc2VjcmV0").SendLine("+OK welcome");
         }},
        {"LOGIN when PLAIN is not offered",
         {plain, login},
         [](ScriptedServer& s) {
             s.Expect("AUTH LOGIN")
                 .SendLine("+ VXNlcm5hbWU6")
                 .Expect("dXNlcg==")
                 .SendLine("+ UGFzc3dvcmQ6")
                 .Expect("c2VjcmV0")
                 .SendLine("+OK welcome");
         }},
    };
    // Entry i belongs to cases[i]. The second list has no PLAIN, so the client must pass over its
    // first mechanism and use LOGIN; CRAM-MD5 is offered but the client has no mechanism for it.
    const std::string capabilities[] = {"+OK\r\nSASL PLAIN LOGIN\r\n.\r\n",
                                        "+OK\r\nSASL LOGIN CRAM-MD5\r\n.\r\n"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(cases[i].name);
        ScriptedServer server;
        server.SendLine("+OK ready").Expect("CAPA").Send(capabilities[i]);
        // The exchange is appended between CAPA and QUIT, in place of USER and PASS, which must
        // not be sent here.
        cases[i].exchange(server);
        Quit(server);
        server.Start();
        auto client = ClientFor(server);
        client->SetAuthType(TIdPOP3AuthenticationType::atSASL);
        client->SASLMechanisms() = cases[i].mechanisms;
        client->Connect();
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

TEST(POP3Client, SaslWithoutMechanismsFailsBeforeSendingAnything) {
    ScriptedServer server;
    // The server does offer SASL, so the failure comes from the client's own empty mechanism list.
    // QUIT right after CAPA shows that no AUTH was tried.
    server.SendLine("+OK ready").Expect("CAPA").Send("+OK\r\nSASL PLAIN\r\n.\r\n");
    Quit(server);
    server.Start();
    auto client = ClientFor(server);
    client->SetAuthType(TIdPOP3AuthenticationType::atSASL);
    EXPECT_EQ(MessageOf<EIdSASLMechNeeded>([&] { client->Connect(); }),
              "Need SASL mechanisms to login with it!!");
    EXPECT_FALSE(client->IsConnected());
    EXPECT_THAT(server.Finish(), IsEmpty());
}

class POP3ClientTLS : public ::testing::Test {
protected:
    // Runs once, before the first test of this fixture, so the test authority is trusted before a
    // handshake takes place.
    static void SetUpTestSuite() { test::TrustTestAuthority(); }

    // Starts from the plain client and changes the host, the handler and the TLS mode. The port is
    // set again after the mode, so that the server's port is the one in force whatever the mode
    // does to it.
    static std::unique_ptr<TIdPOP3> TLSClientFor(const ScriptedServer& server, TIdUseTLS mode) {
        auto client = ClientFor(server);
        client->SetHost("localhost");
        client->SetIOHandler(std::make_unique<TIdIOHandlerTLS>());
        client->SetUseTLS(mode);
        client->SetPort(server.Port());
        return client;
    }
};

TEST_F(POP3ClientTLS, StlsProtectsTheSignInAndAsksForCapabilitiesAgain) {
    ScriptedServer server;
    // The first list offers STLS and the second one, sent under TLS, does not. USER and PASS come
    // only after the handshake and the second CAPA, so the password never travels in plain text.
    server.SendLine("+OK ready")
        .Expect("CAPA")
        .Send("+OK\r\nSTLS\r\nUSER\r\n.\r\n")
        .Expect("STLS")
        .SendLine("+OK begin TLS")
        .StartTLS()
        .Expect("CAPA")
        .Send("+OK\r\nUSER\r\n.\r\n")
        .Expect("USER user")
        .SendLine("+OK")
        .Expect("PASS secret")
        .SendLine("+OK");
    Quit(server);
    server.Start();
    auto client = TLSClientFor(server, utUseExplicitTLS);
    client->Connect();
    // Only the second answer counts: if the first list were kept or merged, STLS would still be in
    // it.
    EXPECT_THAT(client->ServerCapabilities(), ElementsAre("USER"));
    client->Disconnect();
    EXPECT_THAT(server.Finish(), IsEmpty());
}

TEST_F(POP3ClientTLS, ServerWithoutStlsGoesOnInPlainTextOnlyWhenExplicit) {
    {
        ScriptedServer server;
        // The usual capabilities lack STLS. With utUseExplicitTLS the client then signs in
        // unencrypted, so this mode alone does not guarantee a protected password.
        SignedIn(server);
        Quit(server);
        server.Start();
        auto client = TLSClientFor(server, utUseExplicitTLS);
        client->Connect();
        client->Disconnect();
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
    {
        ScriptedServer server;
        // With utUseRequireTLS the script goes from CAPA straight to QUIT: neither STLS nor USER
        // is sent, and the name and password stay with the client.
        server.SendLine("+OK ready").Expect("CAPA").Send(kCapa);
        Quit(server);
        server.Start();
        auto client = TLSClientFor(server, utUseRequireTLS);
        EXPECT_EQ(MessageOf<EIdTLSClientTLSNotAvailable>([&] { client->Connect(); }),
                  "Start SSL negotiation command failed.");
        EXPECT_FALSE(client->IsConnected());
        EXPECT_THAT(server.Finish(), IsEmpty());
    }
}

} // namespace
} // namespace velmorant

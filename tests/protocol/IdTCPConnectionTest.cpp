/*
 * Runs a small protocol client over a scripted handler and checks the connection layer: sending a
 * command, collecting its reply, comparing the code with what the caller allows, and ending the
 * connection. A command goes out through the handler, its reply lines come back from the script,
 * and a code that is not allowed is raised while LastReply keeps the content. Connect must come
 * before any command. Disconnect says goodbye only if the connection can still answer, so the
 * scripts for a polite end include the 221 reply.
 */
#include "protocol/IdReplyPOP3.h"
#include "protocol/IdReplyRFC.h"
#include "protocol/IdReplySMTP.h"
#include "protocol/IdTCPClient.h"
#include "tests/support/ScriptedIOHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ScriptedIOHandler;
using ::testing::ElementsAre;
using Chunks = std::vector<std::optional<std::string>>;

// A client over an in-memory handler that counts its goodbyes, like a protocol client whose
// QUIT goes through NotifyPeerOnDisconnect.
class Client : public TIdTCPClientCustom {
public:
    explicit Client(std::unique_ptr<TIdReply> reply = std::make_unique<TIdReplyRFC>())
        : TIdTCPClientCustom(std::move(reply)) {}

    ScriptedIOHandler& Connect(Chunks chunks) {
        // The client takes ownership in the next statement. The plain pointer is kept only so that
        // tests can look at the handler's records.
        handler_ = new ScriptedIOHandler(std::move(chunks));
        SetIOHandler(std::unique_ptr<TIdIOHandler>(handler_));
        // The qualified name is needed because the Connect above, with its chunks, hides the base
        // class's version.
        TIdTCPClientCustom::Connect();
        return *handler_;
    }

    int goodbyes = 0;
    bool goodbyeFails = false;

protected:
    void NotifyPeerOnDisconnect() override {
        ++goodbyes;
        // The goodbye waits for its 221, so it uses up a reply from the script like an ordinary
        // command.
        SendCommand("QUIT", std::int16_t(221));
        // The failure comes after QUIT was sent and answered, so it tests what Disconnect does
        // with an exception and not with a broken stream.
        if (goodbyeFails)
            throw EIdException("goodbye failed");
    }

private:
    ScriptedIOHandler* handler_ = nullptr;
};

TEST(SendCommand, NumericFormComparesTheCodeWithTheAllowedList) {
    Client client;
    ScriptedIOHandler& handler = client.Connect({"500 error\r\n", "500 error\r\n", "251 ok\r\n"});
    // An empty list allows any code: the 500 is returned here but raised below, where only 250 and
    // 251 are allowed.
    EXPECT_EQ(client.SendCommand("HELP", std::vector<std::int16_t>{}), 500);
    try {
        client.SendCommand("RCPT TO:<a@b>", {250, 251});
        ADD_FAILURE() << "500 was allowed";
    } catch (const EIdReplyRFCError& error) {
        EXPECT_STREQ(error.what(), "error\r\n");
        EXPECT_EQ(error.ErrorCode(), 500);
    }
    // The refused reply stays readable, and the connection open.
    EXPECT_EQ(client.LastReply().Code(), "500");
    EXPECT_EQ(client.SendCommand("RCPT TO:<c@d>", {250, 251}), 251);
    EXPECT_THAT(handler.Writes(),
                ElementsAre("HELP\r\n", "RCPT TO:<a@b>\r\n", "RCPT TO:<c@d>\r\n"));
}

// The same 554 comes twice. With -1 it is handed back for the caller to judge, with 250 it is
// raised.
TEST(SendCommand, SingleCodeFormAllowsAnyWithMinusOne) {
    Client client;
    client.Connect({"554 no\r\n", "554 no\r\n"});
    EXPECT_EQ(client.SendCommand("NOOP", std::int16_t(-1)), 554);
    EXPECT_THROW(client.SendCommand("NOOP", std::int16_t(250)), EIdReplyRFCError);
}

// The comparison ignores case but not the status itself: "+ok" in the caller's spelling still
// refuses "-ERR". An empty string allows any status, as -1 does in the numeric form.
TEST(SendCommand, TextFormComparesCodesIgnoringCase) {
    Client client(std::make_unique<TIdReplyPOP3>());
    client.Connect({"+ok fine\r\n", "-ERR [AUTH] bad login\r\n", "-ERR x\r\n"});
    EXPECT_EQ(client.SendCommand("USER a", "+OK"), "+OK");
    try {
        client.SendCommand("PASS b", "+ok");
        ADD_FAILURE() << "-ERR was accepted";
    } catch (const EIdReplyPOP3Error& error) {
        EXPECT_STREQ(error.what(), "bad login\r\n");
    }
    EXPECT_EQ(client.SendCommand("RETR 9", ""), "-ERR");
}

// Only the first line is trimmed, since blanks before it would hide the code. In "250  b " the
// first space is the separator and the others are text, giving " b ". A line like "250x" keeps the
// reply open and adds an empty text line.
TEST(ReadReply, CollectsTheLinesOfOneReply) {
    struct Case {
        const char* name;
        Chunks chunks;
        std::string code;
        std::vector<std::string> text;
    };
    const Case cases[] = {
        {"blank lines before are skipped and the first line trimmed",
         {"\r\n  \r\n\t 250 OK  \r\n"},
         "250",
         {"OK"}},
        {"multi-line",
         {"250-mail.example.org\r\n250-PIPE", "LINING\r\n250 8BITMIME\r\n"},
         "250",
         {"mail.example.org", "PIPELINING", "8BITMIME"}},
        {"later lines are not trimmed", {"250-a\r\n250  b \r\n"}, "250", {"a", " b "}},
        {"odd fourth byte continues the reply",
         {"250-a\r\n250x\r\n250 z\r\n"},
         "250",
         {"a", "", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Client client;
        client.Connect(c.chunks);
        EXPECT_EQ(client.ReadReply(std::int16_t(-1)), std::stoi(c.code));
        EXPECT_EQ(client.LastReply().Code(), c.code);
        EXPECT_EQ(client.LastReply().Text(), c.text);
    }
}

TEST(ReadReply, InvalidCodeRaisesInsteadOfAReplyError) {
    // In the second script the fourth byte of "2501" is no space, so reading goes on to "250 end"
    // before parsing refuses the code.
    for (const char* line : {"abc text\r\n", "2501 x\r\n250 end\r\n"}) {
        Client client(std::make_unique<TIdReplySMTP>());
        client.Connect({line});
        try {
            client.ReadReply(std::vector<std::int16_t>{250});
            // Reaching this line means that a garbled line passed for a reply.
            ADD_FAILURE() << line;
        } catch (const EIdReplyError&) {
            ADD_FAILURE() << "a reply error for " << line;
        } catch (const EIdException& error) {
            EXPECT_THAT(error.what(), ::testing::StartsWith("Reply Code is not valid: "));
        }
        EXPECT_EQ(client.LastReply().Code(), "");
        EXPECT_TRUE(client.LastReply().Text().empty());
    }
}

// The message comes from the connection and not from a handler, whose own text is "Not Connected".
TEST(ReadReply, WithoutAHandlerIsNotConnected) {
    Client client;
    try {
        client.SendCommand("NOOP", std::int16_t(250));
        ADD_FAILURE();
    } catch (const EIdNotConnected& error) {
        EXPECT_STREQ(error.what(), "Not connected.");
    }
    EXPECT_THROW(client.ReadReply("+OK"), EIdNotConnected);
}

TEST(Disconnect, SaysGoodbyeOnlyWhileConnected) {
    Client client;
    client.Disconnect();
    EXPECT_EQ(client.goodbyes, 0);

    // Silence after the 221 keeps the script from ending there. Otherwise a check of the
    // connection could take the end for a close by the server.
    ScriptedIOHandler& handler = client.Connect({"221 bye\r\n", ScriptedIOHandler::Silence()});
    client.Disconnect();
    EXPECT_EQ(client.goodbyes, 1);
    EXPECT_THAT(handler.Writes(), ElementsAre("QUIT\r\n"));
    EXPECT_FALSE(client.IsConnected());
    // A second call finds nothing open and must not send QUIT again.
    client.Disconnect();
    EXPECT_EQ(client.goodbyes, 1);
}

// After a read timeout the answer to NOOP may still arrive. A QUIT sent now could take "250 late"
// for its own reply, so the connection is closed without one.
TEST(Disconnect, NoGoodbyeToAServerThatStoppedAnswering) {
    Client client;
    client.SetReadTimeout(1000);
    ScriptedIOHandler& handler = client.Connect({ScriptedIOHandler::Silence(), "250 late\r\n"});
    EXPECT_THROW(client.SendCommand("NOOP", std::int16_t(250)), EIdReadTimeout);
    client.Disconnect();
    EXPECT_EQ(client.goodbyes, 0);
    EXPECT_THAT(handler.Writes(), ElementsAre("NOOP\r\n"));
    EXPECT_FALSE(client.IsConnected());

    // The next connection starts with a clean slate.
    client.Connect({"221 bye\r\n", ScriptedIOHandler::Silence()});
    client.Disconnect();
    // The timeout of the old connection must not silence the goodbye of the new one.
    EXPECT_EQ(client.goodbyes, 1);
}

TEST(Disconnect, ClosesEvenWhenTheGoodbyeFails) {
    Client client;
    client.goodbyeFails = true;
    client.Connect({"221 bye\r\n", ScriptedIOHandler::Silence(), "unread\r\n"});
    // The failure reaches the caller, but only after both client and handler are closed; otherwise
    // the next Connect would be refused.
    EXPECT_THROW(client.Disconnect(), EIdException);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.IOHandler()->Opened());
}

TEST(Disconnect, DropsUnreadBytesAndAllowsTheNextConnect) {
    Client client;
    client.Connect({"+OK partial message\r\nmore", ScriptedIOHandler::Silence()});
    EXPECT_TRUE(client.IsConnected());
    EXPECT_THROW(client.TIdTCPClientCustom::Connect(), EIdAlreadyConnected);
    // With false no goodbye is sent. QUIT would otherwise read the waiting "+OK partial message"
    // as its answer.
    client.Disconnect(false);
    EXPECT_FALSE(client.IsConnected());
    client.Connect({"220 again\r\n"});
    // The 220 is read first, so "more" from the old connection did not carry over.
    EXPECT_EQ(client.ReadReply(std::int16_t(220)), 220);
}

TEST(Connect, CopiesSettingsToTheHandlerAndSignalsTheConnection) {
    Client client;
    client.SetHost("mail.example.org");
    client.SetPort(2525);
    client.SetReadTimeout(1500);
    int connected = 0;
    int disconnected = 0;
    client.OnConnected = [&] { ++connected; };
    client.OnDisconnected = [&] { ++disconnected; };
    ScriptedIOHandler& handler = client.Connect({ScriptedIOHandler::Silence()});
    EXPECT_EQ(handler.Host(), "mail.example.org");
    EXPECT_EQ(handler.Port(), 2525);
    EXPECT_EQ(handler.ReadTimeout(), 1500);
    // Zero is not copied: the handler keeps its own value.
    EXPECT_EQ(handler.ConnectTimeout(), 0);
    client.Disconnect(false);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(disconnected, 1);
}

// A handler passed by plain pointer stays with the caller. The inner block destroys the client
// first, while the handler and the list of counts live on to be checked.
TEST(Connect, AssignedHandlerOutlivesTheConnection) {
    ScriptedIOHandler handler({"250 ok\r\n"});
    std::vector<std::int64_t> reads;
    {
        Client client;
        client.SetIOHandler(&handler);
        client.OnWork = [&](TIdWorkMode, std::int64_t count) { reads.push_back(count); };
        client.TIdTCPClientCustom::Connect();
        client.ReadReply(std::int16_t(250));
    }
    // "250 ok" with CR LF is 8 bytes, reported through the handler to the client's own callback.
    EXPECT_THAT(reads, ElementsAre(8));
    // The connection is gone; its forwarding must be gone with it.
    EXPECT_FALSE(handler.OnWork);
}

} // namespace
} // namespace velmorant

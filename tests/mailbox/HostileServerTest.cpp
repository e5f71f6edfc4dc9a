// Hostile servers against the POP3 client and the listing the headers command and the processing
// run share: every case ends, with a message or a list, without a hang and with memory bounded
// by the client's own limits, whatever the server claims or sends. Each case is a test of its
// own, so that one can be run alone to measure its peak memory
// (--gtest_filter=Hostile/HostileServer.Ends/<name>).

#include "clients/IdPOP3.h"
#include "mailbox/LetterList.h"
#include "mailbox/MailboxSession.h"
#include "mailbox/MessageList.h"
#include "message/IdAttachmentFile.h"
#include "message/IdCoderBinHex4.h"
#include "message/IdMessage.h"
#include "tests/support/FakeMailboxView.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

namespace velmorant {
namespace {

using test::FakeMailboxView;
using test::ScriptedServer;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Scripts the sign-in that comes before a case's own steps, with a capability list that names
// UIDL. Call it first, since the steps are played in the order they are added.
ScriptedServer& SignedIn(ScriptedServer& server) {
    return test::SignedInAsBox(server, "+OK\r\nUSER\r\nUIDL\r\n.\r\n");
}

// A listing of count letters up to the first TOP: STAT and the unique ids a1, a2, ...
ScriptedServer& Listed(ScriptedServer& server, int count) {
    std::string ids = "+OK\r\n";
    for (int n = 1; n <= count; ++n)
        ids += std::to_string(n) + " a" + std::to_string(n) + "\r\n";
    // The listing asks for the count before the unique ids, and the script holds it to that order.
    return server.Expect("STAT")
        .SendLine("+OK " + std::to_string(count) + " 900")
        .Expect("UIDL")
        .Send(ids + ".\r\n");
}

// TOP with 0 asks for the header without any line of the body. The empty line ends the header and
// the lone dot ends the reply.
ScriptedServer& Header(ScriptedServer& server, int number, const std::string& subject) {
    return server.Expect("TOP " + std::to_string(number) + " 0")
        .Send("+OK\r\nFrom: sender" + std::to_string(number) +
              "@example.ru\r\nSubject: " + subject + "\r\n\r\n.\r\n");
}

// The size is asked for after the header of the same letter. The whole answer is passed in, so
// that a case can send a number no letter could have.
ScriptedServer& Size(ScriptedServer& server, int number, const std::string& answer) {
    return server.Expect("LIST " + std::to_string(number)).SendLine(answer);
}

// A BinHex text whose data fork is size bytes of 'A', run-length coded to about 2 bytes in 127:
// a letter of a few hundred kilobytes that expands to size bytes.
std::string RunLengthBomb(std::uint32_t size) {
    // The BinHex header: the length of the name and the name, then 11 zero bytes for version,
    // type, creator and flags, then the lengths of the data and resource forks, high byte first.
    // The resource fork is empty. The header goes into packed without run-length coding, so no
    // byte of size may be 0x90, the run marker; 64 MiB gives 04 00 00 00.
    std::string header;
    header += '\x05';
    header += "bomb.";
    header.append(1 + 4 + 4 + 2, '\0');
    for (const std::uint32_t value : {size, 0u})
        for (int shift = 24; shift >= 0; shift -= 8)
            header += static_cast<char>((value >> shift) & 0xFF);
    std::string packed = header;
    const auto appendCrc = [&packed](std::uint16_t crc) {
        packed += static_cast<char>(crc >> 8);
        packed += static_cast<char>(crc & 0xFF);
    };
    appendCrc(BinHex4Crc(header));
    // 'A' once, then runs of 255 (each adding 254 more) and a last shorter run.
    std::uint16_t crc = 0;
    const std::string run(254, 'A');
    packed += 'A';
    crc = BinHex4Crc("A", crc);
    // One byte is already out, so size must be at least 1, or the unsigned subtraction would wrap
    // round. For 64 MiB, 67108863 bytes are left: 264208 runs of 254 and a last one of 31.
    std::uint32_t left = size - 1;
    while (left > 0) {
        const std::uint32_t more = std::min<std::uint32_t>(left, 254);
        packed += '\x90';
        // The count includes the byte that is repeated, so 254 more bytes are written as 255, the
        // most one byte holds. It is never 0, which after the marker would mean a literal 0x90.
        packed += static_cast<char>(more + 1);
        // The checksum covers the expanded bytes, not the packed ones, so the letters themselves
        // are fed to it.
        crc = BinHex4Crc(std::string_view(run).substr(0, more), crc);
        left -= more;
    }
    appendCrc(crc);
    // The checksum of the empty resource fork.
    appendCrc(0);
    std::string text = "(This file must be converted with BinHex 4.0)\r\n:";
    std::uint32_t bits = 0;
    int bitCount = 0;
    // Starts at 1 because the opening colon already takes a place in the first line of 64
    // characters.
    std::size_t column = 1;
    const auto put = [&](char c) {
        if (column == 64) {
            text += "\r\n";
            column = 0;
        }
        text += c;
        ++column;
    };
    for (const char c : packed) {
        bits = (bits << 8) | static_cast<unsigned char>(c);
        bitCount += 8;
        // Bytes are regrouped into sixes: the first byte gives one character and leaves 2 bits,
        // the second makes 10 and leaves 4, the third makes 12 and leaves none. Old bits stay
        // above the ones in use, and the mask with 63 drops them.
        while (bitCount >= 6) {
            bitCount -= 6;
            put(binHex4CodingTable[(bits >> bitCount) & 63]);
        }
    }
    // Bits left over are moved up and filled with zeros to make a last group of six.
    if (bitCount > 0)
        put(binHex4CodingTable[(bits << (6 - bitCount)) & 63]);
    return text + ":\r\n";
}

// The client side of one case. The order of the members matters: mailbox needs the path of folder,
// and view and message both refer to mailbox.
struct Session {
    test::TestFolder folder;
    MailboxSession mailbox{folder.Path()};
    FakeMailboxView view{mailbox};
    TIdPOP3 pop3;
    TIdMessage& message = mailbox.Message();
    std::vector<std::string> unreadable;

    // What the listing gave: its rows, or the error that ended it.
    std::string List() {
        try {
            ListLetters(view, mailbox, pop3,
                        {.selectEachRow = false,
                         .afterRow = {},
                         .unreadableRow = [this](int number, int size, const std::string& why) {
                             // Kept apart from the rows, so that a case can check the reason given
                             // for a letter as well as its row.
                             unreadable.push_back(std::to_string(number) + " " +
                                                  std::to_string(size) + " " + why);
                         }});
        } catch (const std::exception& error) {
            // An error becomes text, so a refused listing and a finished one are compared in the
            // same way. Rows listed before the error are not returned.
            return std::string("error: ") + error.what();
        }
        std::string rows;
        // Rows count from 1. Each cell is followed by a bar, so an empty cell still shows as two
        // bars side by side.
        for (int row = 1; row <= mailbox.LetterCount(); ++row) {
            for (const std::string& cell : view.Row(row))
                rows += cell + "|";
            rows += "\n";
        }
        return rows;
    }
};

struct HostileCase {
    const char* name;
    std::function<void(ScriptedServer&)> script;
    // Runs against the signed-in client and returns what the user would be shown.
    std::function<std::string(Session&)> run;
    // Compared whole, so a change in the wording of a message or in the columns of a row has to be
    // made here too.
    std::string expected;
    // The client closes the connection itself.
    bool clientCloses = false;
    // The server sends until the client closes (so it expects no close of its own).
    bool sendsForever = false;
};

// GoogleTest finds this function by its name and uses it to print the parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const HostileCase& hostile, std::ostream* out) {
    *out << hostile.name;
}

std::string Listing(Session& session) {
    return session.List();
}

const HostileCase kCases[] = {
    {"HugeStat",
     [](ScriptedServer& server) { server.Expect("STAT").SendLine("+OK 2147483647 900"); }, Listing,
     "error: Сервер сообщил о 2147483647 письмах; в списке может быть не больше 1000000 писем. "
     "Заголовки не прочитаны."},
    {"StatBeyondAnyNumber",
     [](ScriptedServer& server) { server.Expect("STAT").SendLine("+OK 99999999999999999999 9"); },
     Listing, "error: '99999999999999999999' is not a valid integer value"},
    {"NegativeStat", [](ScriptedServer& server) { server.Expect("STAT").SendLine("+OK -5 9"); },
     Listing, "error: The server's letter count is not a count: \"-5 9\""},
    {"StatNotBackedByUniqueIds",
     [](ScriptedServer& server) {
         // The count is just under the limit of 1000000, so it passes that check, and the list
         // with a single id is what ends the listing.
         server.Expect("STAT").SendLine("+OK 999999 9").Expect("UIDL").Send("+OK\r\n1 a\r\n.\r\n");
     },
     Listing,
     "error: Сервер сообщил о 999999 письмах, но уникальные номера назвал только для 1. "
     "Заголовки не прочитаны."},
    {"EndlessReplyLine",
     [](ScriptedServer& server) {
         // Nines without any line end, so the client can only stop at its limit on the length of a
         // line.
         server.Expect("STAT").SendUntilClosed(std::string(65536, '9'), 64 * kMiB);
     },
     Listing, "error: Max line length exceeded.", true, true},
    {"EndlessEmptyLines",
     [](ScriptedServer& server) { server.Expect("STAT").SendUntilClosed("\r\n", 64 * kMiB); },
     Listing, "error: The server sent 1000 empty lines instead of a reply.", true, true},
    {"EndlessCapabilityList",
     [](ScriptedServer& server) {
         // This case scripts its own greeting, because the flood answers CAPA, which is sent while
         // the client is still connecting.
         server.SendLine("+OK ready")
             .Expect("CAPA")
             .Send("+OK\r\n")
             .SendUntilClosed("X-CAPABILITY\r\n", 64 * kMiB);
     },
     [](Session& session) -> std::string {
         try {
             session.pop3.Connect();
         } catch (const std::exception& error) {
             // The suffix would spoil the expected text if the client reported the error but kept
             // the connection.
             return std::string("error: ") + error.what() +
                    (session.pop3.IsConnected() ? " (still connected)" : "");
         }
         return "connected";
     },
     "error: The server's list of capabilities is longer than 1000 lines or 1 MiB.", true, true},
    {"EndlessUniqueIdList",
     [](ScriptedServer& server) {
         // The same short line over and over: at 5 bytes each, a million lines come to about 5 MB,
         // so the limit on lines is reached long before the one of 64 MiB.
         server.Expect("STAT").SendLine("+OK 2 9").Expect("UIDL").Send("+OK\r\n").SendUntilClosed(
             "1 a\r\n", 256 * kMiB);
     },
     Listing, "error: The server's list of unique ids is longer than 1000000 lines or 64 MiB.",
     true, true},
    {"EndlessHeader",
     [](ScriptedServer& server) {
         // Each line is 1026 bytes, far below the limit of 1 MiB for one line, so here the header
         // as a whole is too long. The client gives the letter up, reads on for the end of the
         // reply and closes the connection when that does not come within 256 MiB.
         Listed(server, 1).Expect("TOP 1 0").Send("+OK\r\n").SendUntilClosed(
             "X-Filler: " + std::string(1014, 'f') + "\r\n", 1024 * kMiB);
     },
     Listing,
     "error: The server sent more than 256 MiB after a letter that could not be read; the "
     "connection was closed.",
     true, true},
    {"OverlongHeaderLineIsOneUnreadableLetter",
     [](ScriptedServer& server) {
         // The line is twice the limit, but the reply does end. So the client can find its end,
         // mark only this letter as unreadable and go on to the second.
         Listed(server, 2).Expect("TOP 1 0").Send("+OK\r\nSubject: " + std::string(2 * kMiB, 's') +
                                                  "\r\n\r\n.\r\n");
         Size(server, 1, "+OK 1 2097170");
         Header(server, 2, "second");
         Size(server, 2, "+OK 2 80");
     },
     [](Session& session) {
         const std::string rows = session.List();
         // at throws when no letter was reported, so the case fails instead of reading past the
         // end.
         return rows + session.unreadable.at(0);
     },
     "1||||2097170||\n2|sender2@example.ru|second||80||\n"
     "1 2097170 Письмо не удалось прочитать: в нём есть строка или заголовок длиннее, чем "
     "читает программа, или его текст слишком велик.\nA header line of the letter is longer "
     "than 1 MiB."},
    {"DuplicateUniqueIds",
     [](ScriptedServer& server) {
         // Letters 1 and 2 share an id, so neither keeps it, because it could not tell them apart.
         // Both are still listed, and letter 3 keeps its own id.
         server.Expect("STAT").SendLine("+OK 3 9").Expect("UIDL").Send(
             "+OK\r\n1 same\r\n2 same\r\n3 own\r\n.\r\n");
         for (int n = 1; n <= 3; ++n) {
             Header(server, n, "s" + std::to_string(n));
             Size(server, n, "+OK " + std::to_string(n) + " 10");
         }
     },
     [](Session& session) {
         std::string rows = session.List();
         for (int row = 1; row <= 3; ++row)
             rows += session.mailbox.Letters().RowId(row).value_or("(none)") + " ";
         return rows;
     },
     "1|sender1@example.ru|s1||10||\n2|sender2@example.ru|s2||10||\n"
     "3|sender3@example.ru|s3||10||\n(none) (none) own "},
    {"SizesOutOfRange",
     [](ScriptedServer& server) {
         // A negative size and one too large for an integer both show as -1; the row stays and the
         // listing goes on.
         Listed(server, 2);
         Header(server, 1, "one");
         Size(server, 1, "+OK 1 -5");
         Header(server, 2, "two");
         Size(server, 2, "+OK 2 99999999999999999999");
     },
     Listing, "1|sender1@example.ru|one||-1||\n2|sender2@example.ru|two||-1||\n"},
    {"UniqueIdNumbersOutOfRange",
     [](ScriptedServer& server) {
         // The mailbox has 2 letters, so the ids given for 0, -1, 7 and the number too large to
         // read are passed over, and only "a" and "b" find a row.
         server.Expect("STAT").SendLine("+OK 2 9").Expect("UIDL").Send(
             "+OK\r\n0 zero\r\n-1 minus\r\n1 a\r\n99999999999999999999 huge\r\n2 b\r\n7 far\r\n"
             ".\r\n");
         Header(server, 1, "one");
         Size(server, 1, "+OK 1 10");
         Header(server, 2, "two");
         Size(server, 2, "+OK 2 10");
     },
     [](Session& session) {
         std::string rows = session.List();
         for (int row = 1; row <= 2; ++row)
             rows += session.mailbox.Letters().RowId(row).value_or("(none)") + " ";
         return rows;
     },
     "1|sender1@example.ru|one||10||\n2|sender2@example.ru|two||10||\na b "},
    {"RunLengthBomb",
     [](ScriptedServer& server) {
         // The lines of BinHex text need no doubled dots, since its alphabet has no dot that could
         // start a line and end the reply early.
         server.Expect("RETR 1").Send(
             "+OK\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
             "--b\r\nContent-Type: application/mac-binhex40; name=bomb.hqx\r\n\r\n" +
             RunLengthBomb(64 * kMiB) + "--b--\r\n.\r\n");
     },
     [](Session& session) -> std::string {
         session.pop3.FetchMessage(1, session.message);
         // The cast to a reference throws if the part did not become a file, which fails the case.
         const auto& file = dynamic_cast<const TIdAttachmentFile&>(session.message.Parts()[0]);
         // The size is that of the decoded file on disk, 67108864 bytes or 64 MiB, not that of the
         // text sent.
         return std::to_string(std::filesystem::file_size(file.ContentPath) / kMiB) + " MiB";
     },
     "64 MiB"},
};

// The table row is the parameter, so this class needs no state of its own.
class HostileServer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileServer, Ends) {
    const HostileCase& hostile = GetParam();
    // Patient enough for the longest case on a busy machine.
    ScriptedServer server(ScriptedServer::Options{.patienceMs = 60000});
    // In this case the flood comes during Connect, so both the scripted sign-in and the connecting
    // are left to the case.
    const bool connects = std::string(hostile.name) == "EndlessCapabilityList";
    if (!connects)
        SignedIn(server);
    hostile.script(server);
    // A server that sends without end already finishes with the client's close, so another step
    // waiting for it would never be played.
    if (!hostile.sendsForever)
        server.ExpectClose();
    server.Start();

    Session session;
    session.pop3.SetHost("127.0.0.1");
    session.pop3.SetPort(server.Port());
    session.pop3.SetUsername("box");
    session.pop3.SetPassword("secret");
    // Well below the server's patience of 60 seconds, so when both wait, the client is the first
    // to give up.
    session.pop3.SetReadTimeout(10000);
    if (!connects)
        session.pop3.Connect();
    EXPECT_EQ(hostile.run(session), hostile.expected);
    if (hostile.clientCloses) {
        // This has to stand before Disconnect, after which the check would no longer show who
        // closed the connection.
        EXPECT_FALSE(session.pop3.IsConnected());
    }
    session.pop3.Disconnect(false);
    EXPECT_TRUE(server.Finish().empty()) << testing::PrintToString(server.Finish());
}

// GoogleTest allows only letters, digits and underscores in these names and wants each to be
// different, so a new row needs a name that fits.
INSTANTIATE_TEST_SUITE_P(Hostile, HostileServer, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmorant

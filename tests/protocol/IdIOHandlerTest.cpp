/*
 * Drives an IO handler from a script of chunks and checks how it cuts the received stream into
 * lines, counted bytes and delimited blocks, and how it turns text into transport writes. A chunk
 * answers one receive, Silence stands for a receive that brings nothing in time, and the end of
 * the script acts as the peer closing. What a call leaves over stays in the input buffer, so later
 * calls in a test depend on earlier ones. Waits, receives and writes are checked through the
 * records the scripted handler keeps.
 */
#include "protocol/IdIOHandler.h"

#include "tests/support/RaisedMessage.h"
#include "tests/support/ScriptedIOHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MessageOf;
using test::ScriptedIOHandler;
using ::testing::ElementsAre;
using Chunks = std::vector<std::optional<std::string>>;

// An open handler that will receive the chunks in this order.
std::unique_ptr<ScriptedIOHandler> Handler(Chunks chunks) {
    auto handler = std::make_unique<ScriptedIOHandler>(std::move(chunks));
    // A handler that was never opened refuses writes with EIdNotConnected, so opening belongs to
    // the setup.
    handler->Open();
    return handler;
}

// The terminator decides what happens to carriage returns. With LF, the whole run of CRs before it
// goes; with CR LF, exactly those two bytes go, so "x\r\r\n" gives "x\r".
TEST(ReceiveLine, SplitsTheStreamIntoLinesWhereverTheChunksEnd) {
    struct Case {
        const char* name;
        Chunks chunks;
        std::string terminator;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF and LF both end a line", {"abc\r\nde\n"}, "\n", {"abc", "de"}},
        {"every CR before the LF goes", {"abc\r\r\nd\r\r\r\n"}, "\n", {"abc", "d"}},
        {"CRs of one line break in different chunks", {"abc\r", "\r", "\n"}, "\n", {"abc"}},
        {"a CR inside stays", {"a\rb\n"}, "\n", {"a\rb"}},
        {"CRs inside stay before a doubled break", {"a\r\rb\r\r\n"}, "\n", {"a\r\rb"}},
        {"a line of CRs alone is empty", {"\r\r\r\n"}, "\n", {""}},
        {"empty lines", {"\n\r\n"}, "\n", {"", ""}},
        {"lines across chunks", {"ab", "c\nde", "f", "\n"}, "\n", {"abc", "def"}},
        {"CR and LF in different chunks", {"abc\r", "\n"}, "\n", {"abc"}},
        {"CR LF terminator removed whole", {"abc\r\nx\r\r\n"}, "\r\n", {"abc", "x\r"}},
        {"CR LF terminator split by the chunks", {"abc\r", "\ndef\r\n"}, "\r\n", {"abc", "def"}},
        {"a lone LF is not a CR LF terminator", {"a\nb\r\n"}, "\r\n", {"a\nb"}},
        {"empty terminator means LF", {"abc\r\n"}, "", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = Handler(c.chunks);
        for (const std::string& expected : c.lines)
            EXPECT_EQ(handler->ReceiveLine(c.terminator), expected);
        // An empty buffer proves that the terminator was consumed together with the line and not
        // left for the next call.
        EXPECT_TRUE(handler->InputBuffer().Empty());
    }
}

TEST(ReceiveLine, NoTerminatorSearchIsRepeatedOverBytesAlreadySearched) {
    // One byte at a time: a search that restarts from the front would still work, but the
    // straddling CR LF would be missed by one that resumed at the old end.
    Chunks chunks;
    // The first CR is the ninth byte and its LF the tenth. A search resuming at offset 9 would see
    // only the LF, so it has to start no later than offset 8 to find the pair.
    for (char c : std::string("line one\r\nline two\r\n"))
        chunks.push_back(std::string(1, c));
    auto handler = Handler(chunks);
    EXPECT_EQ(handler->ReceiveLine("\r\n"), "line one");
    EXPECT_EQ(handler->ReceiveLine("\r\n"), "line two");
}

TEST(ReceiveLine, LineLengthLimit) {
    // This is the default limit: 16384 bytes pass, one more does not. The LF that ends the line is
    // not counted.
    const std::string longest(16384, 'a');
    {
        auto handler = Handler({longest + "\n"});
        EXPECT_EQ(handler->ReceiveLine(), longest);
    }
    {
        auto handler = Handler({longest + "b\nnext\n"});
        EXPECT_EQ(MessageOf<EIdReadLnMaxLineLengthExceeded>([&] { handler->ReceiveLine(); }),
                  "Max line length exceeded.");
    }
    {
        auto handler = Handler({longest + "b\nnext\n"});
        // Splitting turns the failure into pieces. The 16385 bytes come out as 16384 and then "b";
        // LineWasSplit is true only for the piece that has a continuation, and "next" shows that
        // the stream is still in step.
        handler->SetMaxLineAction(maSplit);
        EXPECT_EQ(handler->ReceiveLine(), longest);
        EXPECT_TRUE(handler->LineWasSplit());
        EXPECT_EQ(handler->ReceiveLine(), "b");
        EXPECT_FALSE(handler->LineWasSplit());
        EXPECT_EQ(handler->ReceiveLine(), "next");
    }
    {
        auto handler = Handler({longest + "b\n"});
        bool wasSplit = false;
        // ReceiveLineSplit splits for this one call and reports it through its argument. The
        // handler's own action is still maException afterwards, so later plain reads raise again.
        EXPECT_EQ(handler->ReceiveLineSplit(wasSplit), longest);
        EXPECT_TRUE(wasSplit);
        EXPECT_EQ(handler->MaxLineAction(), maException);
    }
    {
        // An explicit limit, and 0 for none.
        auto handler = Handler({"abcdef\n" + longest + longest + "\n"});
        // The six bytes of "abcdef" exceed the limit of 5. The failed call consumes nothing, which
        // is why the next call, with limit 6, still returns the whole line.
        EXPECT_THROW(handler->ReceiveLine("\n", -1, 5), EIdReadLnMaxLineLengthExceeded);
        EXPECT_EQ(handler->ReceiveLine("\n", -1, 6), "abcdef");
        // With no limit the 32768 bytes come out as one line, twice what the default would allow.
        EXPECT_EQ(handler->ReceiveLine("\n", -1, 0).size(), 2 * longest.size());
    }
}

// The text is 16383 bytes, so with one CR it reaches exactly 16384. With four CRs there are 16387
// bytes before the LF, yet the line must still pass, because the run counts as a single CR.
TEST(ReceiveLine, DoubledCarriageReturnsCountAsOneInTheLimit) {
    // A line of exactly the limit ends in CR LF or CR CR LF alike.
    const std::string longest(16384, 'a');
    for (const std::string ending : {"\r\n", "\r\r\n", "\r\r\r\r\n"}) {
        // The first line arrives together with its ending, the second has its ending in a chunk of
        // its own. The limit must therefore hold both when the LF is already buffered and when it
        // is still to come.
        auto handler = Handler({longest.substr(1) + ending, longest.substr(1), ending});
        EXPECT_EQ(handler->ReceiveLine(), longest.substr(1));
        EXPECT_EQ(handler->ReceiveLine(), longest.substr(1));
    }
    // A run of CRs longer than a line never ends in a line.
    auto handler = Handler({std::string(16385, '\r'), "\n"});
    EXPECT_THROW(handler->ReceiveLine(), EIdReadLnMaxLineLengthExceeded);
}

// Pieces hold at most four bytes here. CRs at the end of a piece may turn out to belong to the
// line break, so they are held back until the following bytes decide. For "abc\r\rx" the first
// four bytes end in a CR, so the piece is "abc" and both CRs open the next one. A piece made of
// CRs alone is handed out as it is, since holding them all back would leave an empty piece. Joined
// together, the pieces give the line without its break.
TEST(ReadLinePiece, PiecesLeaveTheCarriageReturnsOfTheLineBreakToTheLastPiece) {
    struct Case {
        const char* name;
        Chunks chunks;
        std::vector<std::pair<std::string, bool>> pieces; // piece, split
    };
    const Case cases[] = {
        {"CRs at a piece's end move on", {"abcd\r\r\r\n"}, {{"abcd", true}, {"", false}}},
        {"CRs that are content move on too", {"abc\r\rx\n"}, {{"abc", true}, {"\r\rx", false}}},
        {"arriving one by one", {"ab", "cd", "\r", "\r", "\n"}, {{"abcd", true}, {"", false}}},
        {"a line within the piece but for its CRs",
         {"ab", "c", "\r", "\r", "\n"},
         {{"abc", false}}},
        {"a piece of CRs alone stays content",
         {"\r\r\r\r\rx\n"},
         {{"\r\r\r\r", true}, {"\rx", false}}},
        {"short lines are whole", {"ab\r\r\nc\n"}, {{"ab", false}, {"c", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = Handler(c.chunks);
        for (const auto& [expected, expectedSplit] : c.pieces) {
            // Starting from the opposite value makes the check fail if the call leaves the flag
            // unwritten.
            bool split = !expectedSplit;
            EXPECT_EQ(handler->ReadLinePiece("\n", 4, split), expected);
            EXPECT_EQ(split, expectedSplit);
        }
    }
}

// Once the buffer holds more than a line may, waiting for the terminator is pointless. The count
// of one receive shows that the LF in the second chunk was not fetched before raising.
TEST(ReceiveLine, OverlongBufferWithoutTerminatorFailsBeforeReceivingMore) {
    auto handler = Handler({std::string(16385, 'a'), "\n"});
    EXPECT_THROW(handler->ReceiveLine(), EIdReadLnMaxLineLengthExceeded);
    EXPECT_EQ(handler->Receives(), 1);

    // Exactly the limit without a terminator is not yet too long.
    auto waiting = Handler({std::string(16384, 'a'), "\n"});
    // With 16384 bytes buffered the terminator may still be the next byte, so the handler has to
    // receive again before it can decide.
    EXPECT_EQ(waiting->ReceiveLine().size(), 16384u);
}

// The script ends after "+OK", which the handler sees as the peer closing. A line without its
// terminator may be cut short, so it is reported as a close and not returned as a line.
TEST(ReceiveLine, PeerCloseWithoutTerminatorIsAGracefulClose) {
    auto handler = Handler({"+OK"});
    EXPECT_EQ(MessageOf<EIdConnClosedGracefully>([&] { handler->ReceiveLine(); }),
              "Connection Closed Gracefully.");
    EXPECT_TRUE(handler->ClosedByPeer());
    // The partial line is never handed out, not even by a second attempt.
    EXPECT_THROW(handler->ReceiveLine(), EIdConnClosedGracefully);
    // The bytes stay in the buffer for inspection even though no read hands them out as a line.
    EXPECT_EQ(handler->InputBuffer().View(), "+OK");
}

TEST(ReceiveLine, LinesBufferedBeforeThePeerClosedAreStillRead) {
    auto handler = Handler({"one\ntwo\n"});
    EXPECT_EQ(handler->ReceiveLine(), "one");
    // The unread "two" keeps the handler connected whether or not the close behind it has been
    // noticed. Only once the buffer is empty and the close is known does Connected turn false.
    EXPECT_TRUE(handler->Connected());
    EXPECT_EQ(handler->ReceiveLine(), "two");
    EXPECT_THROW(handler->ReceiveLine(), EIdConnClosedGracefully);
    EXPECT_FALSE(handler->Connected());
}

TEST(ReceiveLine, TimeoutRules) {
    {
        // The default timeout waits ReadTimeout per receive and raises.
        auto handler = Handler({ScriptedIOHandler::Silence()});
        handler->SetReadTimeout(50);
        EXPECT_EQ(MessageOf<EIdReadTimeout>([&] { handler->ReceiveLine(); }), "Read Timeout");
        // The recorded wait is the ReadTimeout itself, in the unit in which it was set.
        EXPECT_THAT(handler->Waits(), ElementsAre(50));
    }
    {
        // ReadTimeout 0 waits without limit.
        auto handler = Handler({"x\n"});
        EXPECT_EQ(handler->ReceiveLine(), "x");
        // A wait of -1 is how the handler asks the transport to wait without limit.
        EXPECT_THAT(handler->Waits(), ElementsAre(-1));
    }
    {
        // An explicit timeout reports through LineTimedOut and keeps the partial line.
        auto handler = Handler({"par", ScriptedIOHandler::Silence(), "tial\n"});
        // The script holds a single Silence, yet two calls time out. The zero timeout runs out
        // before the silence is reached, and the second call runs into it. Neither loses "par", so
        // the third call can join it with "tial".
        EXPECT_EQ(handler->ReceiveLine("\n", 0), "");
        EXPECT_TRUE(handler->LineTimedOut());
        EXPECT_EQ(handler->ReceiveLine("\n", 30), "");
        EXPECT_TRUE(handler->LineTimedOut());
        EXPECT_EQ(handler->ReceiveLine("\n", 30), "partial");
        // The flag describes the latest call only; without the reset, a good line would still look
        // like a timeout.
        EXPECT_FALSE(handler->LineTimedOut());
    }
}

// The argument bounds how many lines are tried. The first call passes an empty line and one of
// blanks before it finds "250 OK". The second uses up its two tries on the remaining empty lines
// and returns an empty string; a third try would have met the close and raised.
TEST(ReadNonBlankLine, SkipsBlankLinesAndTrims) {
    auto handler = Handler({"\r\n \t\r\n  250 OK \r\n\r\n\r\n"});
    EXPECT_EQ(handler->ReadNonBlankLine(10), "250 OK");
    EXPECT_EQ(handler->ReadNonBlankLine(2), "");
}

// ReadBytes appends by default, so the "x" stays in front. Three bytes need two chunks, "ab" and
// "cd", and the surplus "d" waits in the buffer for the next call.
TEST(ReadBytes, WaitsForTheCountAndLeavesTheRest) {
    auto handler = Handler({"ab", "cd", "ef\n"});
    std::string bytes = "x";
    handler->ReadBytes(bytes, 3);
    EXPECT_EQ(bytes, "xabc");
    // With false the old content is replaced instead of extended.
    handler->ReadBytes(bytes, 1, false);
    EXPECT_EQ(bytes, "d");
    // A count of zero takes nothing, so the following line is still complete.
    EXPECT_EQ(handler->ReceiveString(0), "");
    EXPECT_EQ(handler->ReceiveLine(), "ef");
    EXPECT_THROW(handler->ReceiveString(1), EIdConnClosedGracefully);
}

// With -1 the call returns after a single receive, however many bytes that brings. Here a
// ReadTimeout of 0 gives a wait of 0, unlike ReceiveLine, where the same setting waits without
// limit.
TEST(ReadBytes, CountMinusOneTakesWhatOneReceiveBrings) {
    auto handler = Handler({"abc", "def"});
    std::string bytes;
    handler->ReadBytes(bytes, -1);
    EXPECT_EQ(bytes, "abc");
    EXPECT_THAT(handler->Waits(), ElementsAre(0));
    handler->SetReadTimeout(40);
    handler->ReadBytes(bytes, -1);
    EXPECT_EQ(bytes, "abcdef");
    EXPECT_THAT(handler->Waits(), ElementsAre(0, 40));
}

// Two of the three bytes arrive and then nothing more. A short count is raised as a timeout and
// not returned as a shorter string.
TEST(ReadBytes, TimesOutUnderReadTimeout) {
    auto handler = Handler({"ab", ScriptedIOHandler::Silence()});
    handler->SetReadTimeout(20);
    EXPECT_THROW(handler->ReceiveString(3), EIdReadTimeout);
}

// The delimiter is compared before dots are removed: ".." is content and becomes ".", while a bare
// "." ends the block. Only a doubled dot loses one, so "..b" becomes ".b" and ".c" stays. The
// result counts the four lines added, not the "kept" that was there before.
TEST(CaptureBlock, UndoesDotStuffingUpToTheDelimiter) {
    auto handler = Handler({"a\r\n..b\r\n.c\r\n", "..\r\n.\r\nafter\r\n"});
    std::vector<std::string> lines = {"kept"};
    EXPECT_EQ(handler->CaptureBlock(lines), 4);
    EXPECT_THAT(lines, ElementsAre("kept", "a", ".b", ".c", "."));
    // The delimiter itself is consumed, so the stream stands at the line after the block.
    EXPECT_EQ(handler->ReceiveLine(), "after");
}

TEST(CaptureBlock, OtherForms) {
    {
        auto handler = Handler({".\r\n"});
        std::vector<std::string> lines;
        EXPECT_EQ(handler->CaptureBlock(lines), 0);
        EXPECT_TRUE(lines.empty());
    }
    {
        auto handler = Handler({"..b\r\nEND\r\n"});
        std::vector<std::string> lines;
        // With another delimiter and false, the dots are left alone and "..b" arrives unchanged.
        EXPECT_EQ(handler->CaptureBlock(lines, "END", false), 1);
        EXPECT_THAT(lines, ElementsAre("..b"));
    }
    {
        // A block cut off by the server's close is an error, not a short block.
        auto handler = Handler({"a\r\nb\r\n"});
        std::vector<std::string> lines;
        EXPECT_THROW(handler->CaptureBlock(lines), EIdConnClosedGracefully);
    }
}

// The delimiter does not count against the limit. Two lines and "." pass with a limit of 2; a
// third content line raises.
TEST(CaptureBlock, LineLimit) {
    {
        auto handler = Handler({"1\r\n2\r\n.\r\n"});
        handler->SetCaptureLineLimit(2);
        std::vector<std::string> lines;
        EXPECT_EQ(handler->CaptureBlock(lines), 2);
    }
    {
        auto handler = Handler({"1\r\n2\r\n3\r\n.\r\n"});
        handler->SetCaptureLineLimit(2);
        std::vector<std::string> lines;
        EXPECT_EQ(MessageOf<EIdMaxCaptureLineExceeded>([&] { handler->CaptureBlock(lines); }),
                  "Maximum number of line allowed exceeded");
    }
}

// WriteLine adds CR LF even to an empty line, WriteText adds nothing. Without a write buffer these
// calls each reach the transport as a write of their own.
TEST(Writing, LinesAndText) {
    auto handler = Handler({});
    handler->WriteLine("USER x");
    handler->WriteLine("");
    handler->WriteText("raw");
    EXPECT_THAT(handler->Writes(), ElementsAre("USER x\r\n", "\r\n", "raw"));
}

TEST(Writing, WriteLinesLeavesAsOneTransportWrite) {
    auto handler = Handler({});
    handler->WriteLines({"RSET", "MAIL FROM:<a@b>", "DATA"});
    EXPECT_THAT(handler->Writes(), ElementsAre("RSET\r\nMAIL FROM:<a@b>\r\nDATA\r\n"));
    // WriteLines gathers its lines in one write and leaves no buffer open behind it; otherwise
    // later writes would be held back unnoticed.
    EXPECT_FALSE(handler->WriteBufferOpen());

    // Inside a write buffer the lines join it and leave with it.
    handler->OpenWriteBuffer();
    handler->WriteLine("one");
    handler->WriteLines({"two", "three"});
    // The one write counted here is the earlier block. Nothing new may leave before the buffer is
    // closed, not even when WriteLines ends.
    EXPECT_EQ(handler->Writes().size(), 1u);
    handler->CloseWriteBuffer();
    EXPECT_THAT(handler->Writes(), ElementsAre(::testing::_, "one\r\ntwo\r\nthree\r\n"));
}

TEST(Writing, WriteBufferOperations) {
    auto handler = Handler({});
    // The argument is the size at which the buffer sends. Of 25 bytes, two blocks of 10 leave at
    // once and 5 stay behind.
    handler->OpenWriteBuffer(10);
    handler->WriteText(std::string(25, 'x'));
    EXPECT_THAT(handler->Writes(), ElementsAre(std::string(10, 'x'), std::string(10, 'x')));
    EXPECT_EQ(handler->WriteBufferSize(), 5u);
    handler->FlushWriteBuffer(2);
    EXPECT_EQ(handler->Writes().back(), "xx");
    // Clearing drops the bytes but keeps the buffer open, so "kept" is still held until the close
    // sends it.
    handler->ClearWriteBuffer();
    EXPECT_TRUE(handler->WriteBufferOpen());
    handler->WriteText("kept");
    handler->CloseWriteBuffer();
    EXPECT_EQ(handler->Writes().back(), "kept");

    handler->OpenWriteBuffer();
    handler->WriteText("dropped");
    // Cancelling drops the bytes and also ends buffering, which is why "direct" goes straight to
    // the transport.
    handler->CancelWriteBuffer();
    handler->WriteText("direct");
    EXPECT_EQ(handler->Writes().back(), "direct");
    EXPECT_EQ(handler->Written().find("dropped"), std::string::npos);
}

TEST(Writing, WriteOnAClosedConnectionIsNotConnected) {
    auto handler = Handler({});
    // This read is what makes the handler notice the close; the write after it then fails instead
    // of going to a peer that has left.
    EXPECT_THROW(handler->ReceiveLine(), EIdConnClosedGracefully);
    EXPECT_EQ(MessageOf<EIdNotConnected>([&] { handler->WriteLine("QUIT"); }), "Not Connected");

    ScriptedIOHandler never;
    EXPECT_THROW(never.WriteLine("x"), EIdNotConnected);
}

TEST(Connected, FollowsOpenCloseAndUnreadBytes) {
    ScriptedIOHandler handler({"+OK"});
    EXPECT_FALSE(handler.Connected());
    handler.Open();
    // The check itself takes the waiting bytes, and the next one notices the close behind them.
    EXPECT_TRUE(handler.Connected());
    EXPECT_FALSE(handler.ClosedByPeer());
    EXPECT_TRUE(handler.Connected());
    EXPECT_TRUE(handler.ClosedByPeer());
    EXPECT_EQ(handler.InputBuffer().View(), "+OK");
    handler.Close();
    EXPECT_FALSE(handler.Connected());
    // Closing drops the unread bytes, so they cannot be taken for the start of the next
    // connection's data.
    EXPECT_TRUE(handler.InputBuffer().Empty());

    // Reopening starts clean.
    handler.AddChunk("again\n");
    handler.Open();
    EXPECT_FALSE(handler.ClosedByPeer());
    EXPECT_EQ(handler.ReceiveLine(), "again");
}

// The counts are the bytes of one transfer and not a running total: both chunks report 3.
// CaptureBlock brackets its reads with begin and end, while the plain WriteLine reports only its 4
// bytes, "ok" with CR LF.
TEST(Notifications, WorkIsReportedForReadsAndWrites) {
    auto handler = Handler({"a\r\n", ".\r\n"});
    std::vector<std::string> events;
    handler->OnWorkBegin = [&](TIdWorkMode mode, std::int64_t) {
        events.push_back(mode == wmRead ? "begin read" : "begin write");
    };
    handler->OnWork = [&](TIdWorkMode mode, std::int64_t count) {
        events.push_back((mode == wmRead ? "read " : "write ") + std::to_string(count));
    };
    handler->OnWorkEnd = [&](TIdWorkMode) { events.push_back("end"); };
    std::vector<std::string> lines;
    handler->CaptureBlock(lines);
    handler->WriteLine("ok");
    EXPECT_THAT(events, ElementsAre("begin read", "read 3", "read 3", "end", "write 4"));
}

TEST(Notifications, WorkEndsAlsoWhenTheWorkFails) {
    // The block is cut off by the close: the end is still reported, and the failure that
    // passes on is the read's, not a failing end notification's.
    auto handler = Handler({"a\r\n"});
    int begun = 0, ended = 0;
    handler->OnWorkBegin = [&](TIdWorkMode, std::int64_t) { ++begun; };
    // The notification throws on purpose. While a read failure is under way it must not replace
    // that failure, nor let a second exception escape during unwinding.
    handler->OnWorkEnd = [&](TIdWorkMode) {
        ++ended;
        throw EIdException("end notification failed");
    };
    std::vector<std::string> lines;
    EXPECT_THROW(handler->CaptureBlock(lines), EIdConnClosedGracefully);
    EXPECT_EQ(begun, 1);
    EXPECT_EQ(ended, 1);

    // After work that went well, a failing end notification is not lost.
    auto complete = Handler({"a\r\n.\r\n"});
    // The copied callback still refers to the same counter, so the count goes on from 1 to 2.
    complete->OnWorkEnd = handler->OnWorkEnd;
    EXPECT_THROW(complete->CaptureBlock(lines), EIdException);
    EXPECT_EQ(ended, 2);
}

TEST(ReceiveLineView, HandsOutTheLineWithoutACopy) {
    auto handler = Handler({"first\r\nsecond\r\n"});
    std::string_view first = handler->ReceiveLineView();
    EXPECT_EQ(first, "first");
    // "first" and its CR LF take 7 bytes, and the unread part begins right after them. The line
    // must therefore lie 7 bytes before it in the same storage, which holds only if consuming a
    // line moves no bytes.
    EXPECT_EQ(first.data(), handler->InputBuffer().View().data() - 7);
    EXPECT_EQ(handler->ReceiveLineView(), "second");
}

} // namespace
} // namespace velmorant

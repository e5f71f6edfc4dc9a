// The POP3 and SMTP framing of a letter: the answer source that ends at "." and takes the
// stuffed dots off, draining an answer to get back in step, and the sink that stuffs them.
#include "clients/DotFraming.h"

#include "base/IdConnectionErrors.h"
#include "base/IdDataErrors.h"
#include "tests/support/ScriptedIOHandler.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {
namespace {

using test::ScriptedIOHandler;
using Chunks = std::vector<std::optional<std::string>>;

// The chunks are taken by value and moved into the handler, so a row of a const case table is
// copied and stays whole. The handler comes back already open.
std::unique_ptr<ScriptedIOHandler> Connection(Chunks chunks) {
    auto handler = std::make_unique<ScriptedIOHandler>(std::move(chunks));
    handler->Open();
    return handler;
}

// Every piece up to the end of the source, a split piece marked with "+".
std::vector<std::string> Pieces(TIdLineSource& source, int maxPiece) {
    std::vector<std::string> pieces;
    bool split = false;
    // The loop ends at the first nullopt. Each piece is a view, so its bytes are copied into a
    // string before the next read. An exception from the source passes straight through, which the
    // failure tests below rely on.
    while (const std::optional<std::string_view> piece =
               source.ReadLinePiece("\n", maxPiece, split))
        pieces.push_back(std::string(*piece) + (split ? "+" : ""));
    return pieces;
}

TEST(DotTerminatedSource, EndsAtTheDotWithTheStuffingUndone) {
    struct Case {
        const char* name;
        Chunks chunks;
        int maxPiece;
        std::vector<std::string> pieces;
    };
    // In the last row the limit of 4 cuts "abcd." into "abcd" and ".", and that "." is content
    // because it does not begin a line. The next line ".efgh." loses its first dot, and that dot
    // still counts towards the limit: four bytes ".efg" give "efg", then "h." follows.
    const Case cases[] = {
        {"each leading dot loses one",
         {"a\r\n..b\r\n.c\r\n..\r\n.\r\n+OK next\r\n"},
         1 << 20,
         {"a", ".b", "c", "."}},
        {"an empty answer", {".\r\n+OK next\r\n"}, 1 << 20, {}},
        {"the end arriving in pieces", {"x\r", "\n.", "\r", "\n+OK next\r\n"}, 1 << 20, {"x"}},
        {"CR CR LF after the dot", {"x\r\r\n.\r\r\n+OK next\r\n"}, 1 << 20, {"x"}},
        {"a dot inside a long line is content",
         {"abcd.\r\n.efgh.\r\n.\r\n+OK next\r\n"},
         4,
         {"abcd+", ".", "efg+", "h."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Connection(c.chunks);
        TIdDotTerminatedSource answer(*connection);
        EXPECT_EQ(Pieces(answer, c.maxPiece), c.pieces);
        // The end stays the end, and the next answer is left whole on the connection.
        bool split = true;
        EXPECT_EQ(answer.ReadLinePiece("\n", c.maxPiece, split), std::nullopt);
        // split went in as true, so false here shows that the call at the end sets it rather than
        // leaving the old value.
        EXPECT_FALSE(split);
        EXPECT_EQ(connection->ReceiveLine(), "+OK next");
    }
}

TEST(DotTerminatedSource, ConnectionEndingBeforeTheDotIsAFailure) {
    auto connection = Connection({"a\r\nb\r\n"});
    // The chunks run out after two whole lines with no "." line. Pieces must throw here instead of
    // returning "a" and "b", or a letter cut short would pass for a complete one.
    TIdDotTerminatedSource answer(*connection);
    EXPECT_THROW(Pieces(answer, 1 << 20), EIdConnClosedGracefully);
}

TEST(DotTerminatedSource, DrainDropsTheRestOfTheAnswerFromWhereTheReadingStopped) {
    struct Case {
        const char* name;
        Chunks chunks;
        // The number of ReadLinePiece calls made before Drain, each with a limit of 4 bytes. In
        // "after the end" the second call is the one that meets the end, so Drain then has nothing
        // to drop and must leave "+OK next" alone.
        int piecesRead;
        bool drained;
    };
    const Case cases[] = {
        {"from the start of a line", {"a\r\nb\r\n..\r\n.\r\n+OK next\r\n"}, 1, true},
        // The rest of the line read in part is "."; it does not end the answer.
        {"from inside a line", {"abcd.\r\nx\r\n.\r\n+OK next\r\n"}, 1, true},
        {"after the end", {"a\r\n.\r\n+OK next\r\n"}, 2, true},
        {"before anything was read", {"a\r\n.\r\n+OK next\r\n"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Connection(c.chunks);
        TIdDotTerminatedSource answer(*connection);
        bool split = false;
        for (int i = 0; i < c.piecesRead; ++i)
            answer.ReadLinePiece("\n", 4, split);
        EXPECT_EQ(answer.Drain(1 << 20), c.drained);
        EXPECT_EQ(connection->ReceiveLine(), "+OK next");
    }
}

TEST(DotTerminatedSource, DrainRefusesAnUnknownPlaceAndABoundlessRest) {
    {
        // A read that failed inside the connection leaves no known place to drain from.
        auto connection = Connection({"a\r\n", ScriptedIOHandler::Silence(), "b\r\n.\r\n"});
        // The scripted silence lasts until the read timeout, so a short one keeps the test quick.
        connection->SetReadTimeout(10);
        TIdDotTerminatedSource answer(*connection);
        EXPECT_THROW(Pieces(answer, 64), EIdReadTimeout);
        // Drain reports false and takes nothing from the connection: the line "b" is still there
        // to be received afterwards.
        EXPECT_FALSE(answer.Drain(1 << 20));
        EXPECT_EQ(connection->ReceiveLine(), "b");
    }
    {
        auto connection = Connection({"aaaa\r\nbbbb\r\n.\r\n"});
        TIdDotTerminatedSource answer(*connection);
        // The two content lines alone are 12 bytes with their line ends, past the limit of 10, so
        // Drain gives up before it reaches the dot.
        EXPECT_THROW(answer.Drain(10), EIdReplyTooLong);
    }
}

TEST(DotStuffingSink, LinesThatBeginWithADotGetOneMore) {
    struct Case {
        const char* name;
        std::function<void(TIdDotStuffingSink&)> write;
        std::string written;
    };
    const Case cases[] = {
        {"whole lines",
         [](TIdDotStuffingSink& data) {
             for (const char* line : {".x", ".", "a.b", ""})
                 data.WriteLine(line);
         },
         "..x\r\n..\r\na.b\r\n\r\n"},
        {"text in pieces, a line begun in one and ended in the next",
         [](TIdDotStuffingSink& data) {
             // Whether the next byte begins a line is remembered between calls. "c" leaves its
             // line open, so the ".d" of the next call goes out undoubled as "c.d", while ".e"
             // follows a line end and becomes "..e".
             data.WriteText(".a\r\n.b\r\nc");
             data.WriteText(".d\r\n");
             data.WriteText(".e");
             data.WriteLine("");
         },
         "..a\r\n..b\r\nc.d\r\n..e\r\n"},
        {"lines in one write after a begun line",
         [](TIdDotStuffingSink& data) {
             data.WriteText("x");
             // The first item completes the line begun by "x", so ".y" keeps its single dot. The
             // later items begin lines of their own, and ".z" becomes "..z".
             data.WriteLines({".y", ".z", "w"});
             data.WriteLines({".v"});
         },
         "x.y\r\n..z\r\nw\r\n..v\r\n"},
        {"the end is the lone dot",
         [](TIdDotStuffingSink& data) {
             // A content line of one dot goes out as "..", so it can't be mistaken for the bare
             // "." that End writes.
             data.WriteLine(".");
             data.End();
         },
         "..\r\n.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto connection = Connection({});
        TIdDotStuffingSink data(*connection);
        c.write(data);
        EXPECT_EQ(connection->Written(), c.written);
    }
}

} // namespace
} // namespace velmorant

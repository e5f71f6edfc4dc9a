// The reader against Python's email package on letters of random structure: every letter's
// text parts and attachment bytes, its decoded subject and the text it shows must be what
// Python reads. The letters come from
// tests/message/python/random_letters.py, one per seed; the suite runs a fixed set of seeds,
// VELMORANT_DIFFERENTIAL_SEEDS="FIRST:COUNT" chooses others (scripts/differential.sh runs for
// minutes).

#include "message/ByteStrings.h"
#include "message/HeaderText.h"
#include "message/IdAttachmentFile.h"
#include "message/IdMessage.h"
#include "message/IdMessageDecoder.h"
#include "message/LetterText.h"
#include "message/TempFile.h"
#include "tests/message/LetterSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::SourceDir;
using test::TestFolder;

struct Leaf {
    std::string kind;
    std::string content; // text: its lines joined by LF; attachment: its bytes
    bool operator==(const Leaf&) const = default;
};

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? "\n" : "") + lines[i];
    return out;
}

// Text as its lines without the empty lines at its end. A text part keeps its lines less one
// last empty line, and where Python's text ends depends on the transfer encoding (the line
// break before a delimiter is the delimiter's, unless it was encoded), so the empty lines at
// the end are the one thing not compared.
std::string TextLines(const std::vector<std::string>& lines) {
    std::size_t end = lines.size();
    while (end > 0 && lines[end - 1].empty())
        --end;
    return JoinedLines(std::vector<std::string>(lines.begin(), lines.begin() + end));
}

std::vector<Leaf> PythonLeaves(const fs::path& folder, int seed) {
    std::vector<Leaf> leaves;
    const std::string prefix = std::to_string(seed) + "-";
    std::istringstream manifest(ReadBytes((folder / (prefix + "parts.txt")).string()));
    int index;
    std::string kind;
    std::string type;
    while (manifest >> index >> kind >> type) {
        const std::string bytes =
            ReadBytes((folder / (prefix + "part-" + std::to_string(index) + ".bin")).string());
        leaves.push_back({kind, kind == "text" ? TextLines(SplitTextLines(bytes)) : bytes});
    }
    return leaves;
}

std::vector<Leaf> ReaderLeaves(const TIdMessage& message) {
    std::vector<Leaf> leaves;
    if (message.Parts().Count() == 0) {
        leaves.push_back({"text", TextLines(message.Body)});
        return leaves;
    }
    for (int i = 0; i < message.Parts().Count(); ++i) {
        const TIdMessagePart& part = message.Parts()[i];
        if (const auto* text = dynamic_cast<const TIdText*>(&part)) {
            // Containers hold only their preamble.
            if (!StartsWithText(part.ContentType, "multipart/"))
                leaves.push_back({"text", TextLines(text->Lines)});
        } else {
            leaves.push_back({"attachment", test::ContentOf(part)});
        }
    }
    return leaves;
}

std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && c != '\\') {
            out += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", byte);
            out += code;
        }
    }
    return out;
}

// Where two readings part: the first leaf that differs, around the first byte that differs.
std::string FirstDifference(const std::vector<Leaf>& ours, const std::vector<Leaf>& python) {
    for (std::size_t i = 0; i < std::min(ours.size(), python.size()); ++i) {
        if (ours[i] == python[i])
            continue;
        const std::string& a = ours[i].content;
        const std::string& b = python[i].content;
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        const std::size_t from = at > 40 ? at - 40 : 0;
        return "leaf " + std::to_string(i) + " (" + ours[i].kind + " / " + python[i].kind +
               ") from byte " + std::to_string(from) + ":\n  reader: " +
               Escaped(std::string_view(a).substr(std::min(from, a.size()), 100)) +
               "\n  Python: " + Escaped(std::string_view(b).substr(std::min(from, b.size()), 100)) +
               "\n";
    }
    return "leaf count " + std::to_string(ours.size()) + " / " + std::to_string(python.size()) +
           "\n";
}

std::string Describe(const std::vector<Leaf>& leaves) {
    std::string out;
    for (const Leaf& leaf : leaves) {
        out += "  " + leaf.kind + " of " + std::to_string(leaf.content.size()) +
               " bytes: " + Escaped(leaf.content.substr(0, 60)) + "\n";
    }
    return out;
}

TEST(PythonDifferential, RandomLettersReadAsPythonReadsThem) {
    int first = 1;
    int count = 100;
    if (const char* seeds = std::getenv("VELMORANT_DIFFERENTIAL_SEEDS"))
        std::sscanf(seeds, "%d:%d", &first, &count);
    TestFolder folder;
    const std::string command = "/usr/bin/python3 " + SourceDir() +
                                "/tests/message/python/random_letters.py " + std::to_string(first) +
                                " " + std::to_string(count) + " " + folder.Path();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    int differing = 0;
    for (int seed = first; seed < first + count; ++seed) {
        const std::string letter = ReadBytes(folder / (std::to_string(seed) + ".eml"));
        TIdMessage message;
        test::ReadRetrieved(message, test::AsRetrieved(letter));
        const std::vector<Leaf> ours = ReaderLeaves(message);
        const std::vector<Leaf> python = PythonLeaves(folder.Path(), seed);
        const std::string prefix = std::to_string(seed) + "-";
        // What a person sees: the decoded subject and the text shown.
        const std::vector<Leaf> oursShown = {{"subject", DecodedSubject(message)},
                                             {"shown", TextLines(LetterText(message))}};
        const std::vector<Leaf> pythonShown = {
            {"subject", ReadBytes(folder / (prefix + "subject.txt"))},
            {"shown", TextLines(SplitTextLines(ReadBytes(folder / (prefix + "shown.txt"))))}};
        if (ours != python) {
            ++differing;
            ADD_FAILURE() << "seed " << seed << " differs at " << FirstDifference(ours, python)
                          << "reader:\n"
                          << Describe(ours) << "Python:\n"
                          << Describe(python);
        } else if (oursShown != pythonShown) {
            ++differing;
            ADD_FAILURE() << "seed " << seed << " differs at "
                          << FirstDifference(oursShown, pythonShown);
        }
    }
    std::printf("differential: %d letters (seeds %d to %d), %d differing\n", count, first,
                first + count - 1, differing);
}

} // namespace
} // namespace velmorant

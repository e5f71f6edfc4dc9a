/*
 * Hands bytes and a charset name to DecodeCharset and compares the UTF-8 that comes back with text
 * known in advance. IsKnownCharset is asked about the same names, so the two must agree: a name it
 * refuses decodes to nullopt, while a known name gives text even for damaged or empty input. The
 * later tests stress what a single short call cannot show, which is output that outgrows its
 * buffer, state left by an earlier call, and whole code pages compared with what a Python child
 * process prints.
 */
#include "text/CharsetDecoder.h"

#include "text/Utf8.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace velmorant {
namespace {

// Held as a std::string so that + can join it to the literals on either side in the expected
// texts.
const std::string R(kReplacementCharacter);

// "Заявка" in each code page, from Python's codecs.
const std::string kWindows1251 = "\xC7\xE0\xFF\xE2\xEA\xE0";
// Also used for the koi8-u row, since these letters have the same bytes in both code pages. The
// four byte strings all differ, so a name resolved to the wrong code page gives other text and
// fails.
const std::string kKoi8r = "\xFA\xC1\xD1\xD7\xCB\xC1";
const std::string kIso88595 = "\xB7\xD0\xEF\xD2\xDA\xD0";
const std::string kCp866 = "\x87\xA0\xEF\xA2\xAA\xA0";

TEST(CharsetDecoder, MimeNamesAndAliasesInAnyLetterCase) {
    struct Case {
        const char* charset;
        std::string bytes;
    };
    // Besides letter case, the rows cover wrapping that mail headers add: quotes, blanks around
    // the name and a language suffix such as "*ru". All must be stripped or ignored before the
    // lookup.
    const Case cases[] = {
        {"windows-1251", kWindows1251},
        {"Windows-1251", kWindows1251},
        {"CP1251", kWindows1251},
        {"win-1251", kWindows1251},
        {"x-cp1251", kWindows1251},
        {"\"windows-1251\"", kWindows1251},
        {" windows-1251 ", kWindows1251},
        {"koi8-r", kKoi8r},
        {"KOI8-R", kKoi8r},
        {"koi8r", kKoi8r},
        {"koi8-u", kKoi8r},
        {"iso-8859-5", kIso88595},
        {"ISO_8859-5", kIso88595},
        {"ibm866", kCp866},
        {"CP866", kCp866},
        {"866", kCp866},
        {"x-ibm866", kCp866},
        {"utf-8", "Заявка"},
        {"UTF8", "Заявка"},
        {"utf-8*ru", "Заявка"},
        {"unicode-1-1-utf-8", "Заявка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        EXPECT_TRUE(IsKnownCharset(c.charset));
        // The result is an optional, so nullopt fails this comparison as well as wrong text does.
        EXPECT_EQ(DecodeCharset(c.bytes, c.charset), "Заявка");
    }
}

TEST(CharsetDecoder, UnknownCharsetIsToldApartFromDecodedText) {
    // Blanks around a name are accepted above, but a trailing CR LF is not. The names with "//"
    // carry iconv's own option suffixes, which must not reach it from a letter. The last name
    // repeats a known one until it is 66 characters long.
    for (const char* charset :
         {"", "unknown-8bit", "x-unknown", "default", "utf-8//IGNORE", "cp1251//TRANSLIT",
          "ISO-10646/UTF8/", "koi8-r\r\n", "../../etc/passwd",
          "windows-1251-windows-1251-windows-1251-windows-1251-windows-1251-x"}) {
        SCOPED_TRACE(charset);
        EXPECT_FALSE(IsKnownCharset(charset));
        EXPECT_EQ(DecodeCharset("text", charset), std::nullopt);
    }
    // Known, with nothing to decode.
    EXPECT_EQ(DecodeCharset("", "koi8-r"), "");
}

TEST(CharsetDecoder, InvalidBytesBecomeReplacementsAndNothingIsLost) {
    struct Case {
        const char* name;
        const char* charset;
        std::string bytes;
        std::string text;
    };
    // A UTF-7 run packs 6 bits per character into 16-bit units. "BDAE" gives 24 bits: 0x0430 (а)
    // and 8 bits left over that are not all zero, so one replacement follows. "BDA" gives 18 bits:
    // the same letter and two zero bits, which are mere padding and add nothing. In "A+BDA-b-."
    // the first hyphen closes the run and disappears, while the second is text.
    const Case cases[] = {
        // 0x98 is the one byte Windows-1251 leaves undefined.
        {"undefined byte", "windows-1251", "\xC0\x98\xC1", "А" + R + "Б"},
        {"every undefined byte", "windows-1251", "\x98\x98", R + R},
        {"8-bit byte in US-ASCII", "us-ascii", "a\xE9z", "a" + R + "z"},
        {"broken UTF-8", "utf-8", "\xD0\x97\xD0", "З" + R},
        {"cut short at the end", "utf-16le", std::string("A\0B", 3), "A" + R},
        {"multibyte charset", "shift_jis", "\x82\xA0\x82", "あ" + R},
        // UTF-7 (as Python reads it): bits of a character cut short at the end.
        {"UTF-7 cut inside a character", "utf-7", "A+BDAE", "Aа" + R},
        {"UTF-7 ending inside a run", "utf-7", "A+BDA", "Aа"},
        {"UTF-7 cut after a few bits", "utf-7", "A+B", "A" + R},
        {"UTF-7 ending in plain text", "utf-7", "A+BDA-b-.", "Aаb-."},
        {"UTF-7 with an encoded hyphen at the end", "utf-7", "+AC0", "-"},
        {"UTF-7 ending on an empty shift", "utf-7", "A+", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeCharset(c.bytes, c.charset), c.text);
    }
}

// Output grows past its first guess (€ takes three bytes for one), and the text keeps every
// character to its end.
TEST(CharsetDecoder, LongTextIsDecodedWhole) {
    std::string bytes;
    // Three input bytes become eight: three for €, three for the replacement and two for А. The
    // 600,000 bytes therefore grow to 1,600,000.
    for (int i = 0; i < 200000; ++i)
        bytes += "\x88\x98\xC0";
    std::string expected;
    for (int i = 0; i < 200000; ++i)
        expected += "€" + R + "А";
    EXPECT_EQ(DecodeCharset(bytes, "windows-1251"), expected);
}

// Descriptors are kept between calls: a stateful charset must not carry its state into the next
// text, and more charsets than are kept still decode right.
TEST(CharsetDecoder, KeptDescriptorsStartAfresh) {
    // ESC $ B switches to two-byte characters and the text ends without switching back, which
    // leaves the descriptor in that mode.
    EXPECT_EQ(DecodeCharset("\x1B$B$\"", "iso-2022-jp"), "あ");
    // The same two bytes without the escape must now read as plain ASCII. With the earlier state
    // kept they would come out as あ again.
    EXPECT_EQ(DecodeCharset("$\"", "iso-2022-jp"), "$\"");
    // Nineteen charsets in a row, gone through three times, so that later rounds return to
    // charsets used long before.
    const char* charsets[] = {"windows-1251", "koi8-r",     "koi8-u",      "iso-8859-5", "cp866",
                              "iso-8859-1",   "iso-8859-2", "cp1250",      "cp1252",     "koi8-ru",
                              "maccyrillic",  "cp855",      "iso-8859-15", "cp1253",     "cp1254",
                              "cp1255",       "cp1256",     "cp1257",      "iso-8859-7"};
    for (int round = 0; round < 3; ++round) {
        for (const char* charset : charsets) {
            SCOPED_TRACE(charset);
            EXPECT_EQ(DecodeCharset("Zayavka 42", charset), "Zayavka 42");
        }
    }
    EXPECT_EQ(DecodeCharset(kKoi8r, "koi8-r"), "Заявка");
}

// Every byte of the Cyrillic code pages (and Latin-1) against Python's codecs, an independent
// implementation of the same published tables.
TEST(CharsetDecoder, EveryByteAsPythonDecodesIt) {
    // The shell sees the program inside double quotes, so the Python code uses single quotes only.
    // Each output line is a charset name and the hex of its 256 characters in UTF-8, where
    // 'replace' puts U+FFFD for an undefined byte.
    const char* script = "/usr/bin/python3 -c \""
                         "import sys\n"
                         "for c in sys.argv[1:]:\n"
                         "    print(c, bytes(range(256)).decode(c, 'replace').encode().hex())\n"
                         "\" windows-1251 koi8-r koi8-u iso-8859-5 cp866 iso-8859-1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(script, "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string output;
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, got);

    std::string allBytes;
    for (int byte = 0; byte < 256; ++byte)
        allBytes += static_cast<char>(byte);
    std::istringstream lines(output);
    std::string charset;
    std::string hex;
    int count = 0;
    while (lines >> charset >> hex) {
        SCOPED_TRACE(charset);
        std::string expected;
        // Two hex digits make one byte: "d0b0" becomes 0xD0 0xB0, the letter а.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            expected += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        EXPECT_EQ(DecodeCharset(allBytes, charset), expected);
        ++count;
    }
    // popen succeeds even when the shell cannot start Python. The output is then empty and the
    // loop above checks nothing, so this count is what makes the test fail.
    EXPECT_EQ(count, 6);
}

} // namespace
} // namespace velmorant

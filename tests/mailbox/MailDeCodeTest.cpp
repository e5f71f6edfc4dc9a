#include "mailbox/MailDeCode.h"

#include <gtest/gtest.h>
#include <string>

namespace velmorant {
namespace {

TEST(MailDeCode, DecodesOnlyTheExactKoi8rBase64Prefix) {
    struct Case {
        std::string name;
        std::string expected;
    };
    // "8NLJ18XU" is base64 of the KOI8-R bytes of "Привет"; "1MXT1C50eHQ=" of "тест.txt".
    const Case cases[] = {
        {"=?koi8-r?B?8NLJ18XU?=", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        {"=?koi8-r?B?1MXT1C50eHQ=?=", "\xF2\xE5\xF1\xF2.txt"},
        // Blanks around the decoded name are trimmed.
        {"=?koi8-r?B?IPDSydfF1CA=?=", "\xCF\xF0\xE8\xE2\xE5\xF2"},
        // The prefix compares with its letter case.
        {"=?KOI8-R?B?8NLJ18XU?=", "=?KOI8-R?B?8NLJ18XU?="},
        {"=?koi8-r?b?8NLJ18XU?=", "=?koi8-r?b?8NLJ18XU?="},
        {"=?windows-1251?B?z/Do4uXy?=", "=?windows-1251?B?z/Do4uXy?="},
        // Text before the prefix leaves the name alone.
        {"x=?koi8-r?B?8NLJ18XU?=", "x=?koi8-r?B?8NLJ18XU?="},
        {"report.pdf", "report.pdf"},
        {"", ""},
        // The prefix alone, or with less than the closing two characters, decodes to nothing.
        {"=?koi8-r?B?", ""},
        {"=?koi8-r?B?=", ""},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(MailDeCode(item.name), item.expected) << item.name;
    }
}

TEST(MailDeCode, SeveralWordsAreTakenAsOne) {
    // Everything after the first prefix less the last two characters goes to the decoder, which
    // skips what is not base64; the result is trimmed but otherwise what the decoder gives.
    const std::string twoWords = "=?koi8-r?B?8NLJ?= =?koi8-r?B?18XU?=";
    const std::string decoded = MailDeCode(twoWords);
    EXPECT_NE(decoded, twoWords);
    EXPECT_EQ(decoded.substr(0, 3), "\xCF\xF0\xE8");
}

} // namespace
} // namespace velmorant

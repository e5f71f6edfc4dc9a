/*
 * Pins down how parameters are picked out of a mail header value, removed from it or read from its
 * extended form, how a comma list is split, and how temporary files are named and created. The
 * header tests are built on tables: each row holds an input and the result expected, and the loop
 * uses EXPECT, so one failing row does not hide the rows after it. FindParam and ParamOf run over
 * the same rows, which keeps the two in agreement. The TempFile tests work on the real file
 * system, and the one that creates files also deletes them.
 */
#include "message/HeaderParameters.h"

#include "message/TempFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmorant {
namespace {

// A row of the WithoutParam test; result is the whole header value left after the removal, not the
// value of the parameter.
struct ParamCase {
    std::string value;
    std::string parameter;
    std::string result;
};

// One reader for every parameter: what real mail programs accept around the "=" and the ";",
// in quotes and without, when a value or a parameter is missing or repeated.
TEST(HeaderParameters, OneReaderOfParameterValues) {
    const struct {
        const char* name;
        const char* value;
        const char* parameter;
        // nullopt means the parameter is absent, while an empty string means it is present without
        // a value, as in "name=" or a bare "boundary".
        std::optional<std::string> result;
    } cases[] = {
        {"plain", "text/plain; charset=koi8-r", "charset", "koi8-r"},
        {"blanks around = and ;", "text/plain ; charset = koi8-r ; format=flowed", "charset",
         "koi8-r"},
        {"tabs and no blanks", "text/plain;charset=\t\"koi8-r\"\t;format=flowed", "charset",
         "koi8-r"},
        {"comments around = and ;",
         "text/plain; (c) charset (d) = (e) koi8-r (Russian); format=flowed", "charset", "koi8-r"},
        {"quoted with ; and escaped quotes", "attachment; filename=\"a;b \\\"c\\\".txt\"; x=1",
         "filename", "a;b \"c\".txt"},
        {"other backslashes stay", "attachment; filename=\"C:\\dir\\a.txt\"", "filename",
         "C:\\dir\\a.txt"},
        {"an unclosed quote runs to the end", "attachment; filename=\"a b.txt", "filename",
         "a b.txt"},
        {"brackets inside a value", "attachment; filename=report(1).pdf", "filename",
         "report(1).pdf"},
        {"blanks around a value go", "text/plain; name= x ;", "name", "x"},
        {"empty quotes", "a; name=\"\"", "name", ""},
        {"= without a value", "a; name=; b=1", "name", ""},
        {"a name without =", "multipart/mixed; boundary", "boundary", ""},
        {"missing", "text/plain", "charset", std::nullopt},
        {"a longer name is another", "text/plain; x-charset=a", "charset", std::nullopt},
        {"inside another's quotes", "text/plain; note=\"charset=b\"", "charset", std::nullopt},
        {"in the value before the first ;", "charset=a", "charset", std::nullopt},
        {"repeated: the first counts", "text/plain; charset=a; charset=b", "charset", "a"},
        {"names ignore case, values keep it", "text/plain; CHARSET=Koi8-R", "charset", "Koi8-R"},
        {"the extended form counts first",
         "attachment; filename=\"plain.txt\"; filename*=utf-8''%D0%AF.txt", "filename",
         "\xD0\xAF.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<THeaderParameter> found = FindParam(c.value, c.parameter);
        // Taking the value out of the optional keeps "absent" and "present but empty" apart in the
        // comparison.
        EXPECT_EQ(found ? std::optional<std::string>(found->value) : std::nullopt, c.result);
        // ParamOf folds both cases into an empty string: a missing charset and name="" give the
        // same answer, so callers that must tell them apart need FindParam.
        EXPECT_EQ(ParamOf(c.value, c.parameter), c.result.value_or(""));
    }
    EXPECT_TRUE(FindParam("a; filename*=utf-8''x", "filename")->extended);
    EXPECT_FALSE(FindParam("a; filename=x", "filename")->extended);
    // The list form has no leading value to skip: its first item already counts as a parameter,
    // whereas FindParam finds nothing in "charset=a".
    EXPECT_EQ(FindParamInList(" filename=\"a.pdf\"; size=3", "filename")->value, "a.pdf");
    EXPECT_EQ(UpperCharSetOf("text/plain; charset=\"koi8-r\""), "KOI8-R");
    EXPECT_EQ(UpperCharSetOf("text/plain"), "");
}

// Sections are joined by their number, not by their place, so name*1="two"; name*0=one gives
// "onetwo". Percent codes are decoded after the split at ";", which lets %3B put a semicolon into
// the boundary "a;b". The cut-off code "%2" stays as text, and the KOI8-R byte F1 comes back
// unconverted.
TEST(HeaderParameters, ExtendedParamOf) {
    const struct {
        const char* value;
        const char* name;
        std::optional<std::string> result;
    } cases[] = {
        {"attachment; filename*=utf-8''%D0%AF.txt", "filename", "\xD0\xAF.txt"},
        {"attachment; FILENAME*0*=koi8-r'ru'%F1; filename*1=\"b c\"; filename*2*=%2", "filename",
         "\xF1"
         "b c%2"},
        {"x; name*1=\"two\"; name*0=one", "name", "onetwo"},
        {"multipart/mixed; boundary*=''a%3Bb; charset=x", "boundary", "a;b"},
        {"attachment; filename=plain.txt", "filename", std::nullopt},
        {"attachment; filename*x=1; myfilename*=a", "filename", std::nullopt},
        {"text/plain; note=\"a;name*=no\"", "name", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtendedParamOf(c.value, c.name), c.result) << c.value;
}

// A parameter at the end goes together with the "; " before it, but when another ";" follows it,
// "text/plain; " keeps its separator and blank.
TEST(HeaderParameters, WithoutParam) {
    const ParamCase cases[] = {
        {"text/plain; charset=koi8-r; format=flowed", "charset", "text/plain; format=flowed"},
        {"text/plain; charset=koi8-r", "charset", "text/plain"},
        {"text/plain; CHARSET=koi8-r", "charset", "text/plain"},
        {"text/plain", "charset", "text/plain"},
        {"text/plain; charset=koi8-r;", "charset", "text/plain; "},
    };
    for (const ParamCase& c : cases)
        EXPECT_EQ(WithoutParam(c.value, c.parameter), c.result) << c.value;
}

// A comma inside quotes does not split, and the quotes stay in the item. Blanks around items are
// trimmed and empty items dropped, so " , " gives an empty list.
TEST(HeaderParameters, SplitCommaList) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a, b,,c", {"a", "b", "c"}},
        {"\"x, y\", z", {"\"x, y\"", "z"}},
        {"\"q\" a, b", {"\"q\" a", "b"}},
        {" , ", {}},
        {"", {}},
    };
    for (const auto& [text, items] : cases)
        EXPECT_EQ(SplitCommaList(text), items) << text;
}

TEST(TempFile, NamesFollowTheRule) {
    // The number is written as eight upper-case hex digits padded with zeros, so 0xAB becomes
    // 000000AB and 0xFFFFFFFF just fills the field.
    EXPECT_EQ(TempFileNameFor("/tmp/Vlm", 0xAB), "/tmp/Vlm000000AB.tmp");
    EXPECT_EQ(TempFileNameFor("Vlm", 0xFFFFFFFFu), "VlmFFFFFFFF.tmp");
    const std::string name = MakeTempFileName();
    EXPECT_TRUE(std::regex_match(name, std::regex(TempFolder() + "Vlm[0-9A-F]{8}\\.tmp"))) << name;
    // access fails for a name with no file behind it: MakeTempFileName only chooses a name and
    // creates nothing.
    EXPECT_NE(access(name.c_str(), F_OK), 0);
}

TEST(TempFile, CreatesPrivateFilesAndNeverReusesAName) {
    TempFile first = CreateTempFile();
    // Made while the first file still exists, so its name has to differ from one already in use.
    TempFile second = CreateTempFile();
    ASSERT_GE(first.fd.Get(), 0);
    ASSERT_GE(second.fd.Get(), 0);
    EXPECT_NE(first.path, second.path);
    struct stat info {};
    ASSERT_EQ(fstat(first.fd.Get(), &info), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(write(first.fd.Get(), "x", 1), 1);
    first.fd.Reset();
    second.fd.Reset();
    unlink(first.path.c_str());
    unlink(second.path.c_str());
}

} // namespace
} // namespace velmorant

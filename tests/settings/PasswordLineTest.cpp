/*
 * Checks the two forms a stored password line can have: the older one, base64 over the password
 * with filler letters mixed in, and the protected one, which needs a key found through
 * XDG_DATA_HOME. The fixture points that variable at its own folder, so the key used by
 * EncodePasswordLine is there again when DecodePasswordLine runs. The last test switches the
 * variable for a while to take the key away and to put another in its place.
 */
#include "settings/PasswordLine.h"

#include "platform/system/SecretProtection.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace velmorant {
namespace {

using test::ScopedEnvironment;
using test::TestFolder;

std::string Base64(const std::string& bytes) {
    // The macro counts the terminating NUL that sodium_bin2base64 writes, so pop_back takes it off
    // again: 3 bytes need 5 characters here and leave 4.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return text;
}

class PasswordLine : public ::testing::Test {
protected:
    TestFolder dataHome;
    // Takes its value from dataHome, which must therefore stay declared first.
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.Path()};
};

// The password line is read with the base64 decoder of whole strings, whose cases are
// tests/message/Base64Test.cpp's.
TEST_F(PasswordLine, OlderFormDropsTheTwoFillerLetters) {
    struct Case {
        std::string decoded;
        std::string password;
    };
    // Blanks and line ends around the text go first, then the first and third characters: "ZpQass"
    // loses Z and Q and gives "pass". Text too short to hold a password character gives an empty
    // password, not a failure.
    const Case cases[] = {
        {"", ""},
        {"Z", ""},
        {"Zp", "p"},
        {"Zpq", "p"},
        {"ZpQa", "pa"},
        {"Zp\xC5\xEF\xE0\xF0\xEE\xEB\xFC", "p\xEF\xE0\xF0\xEE\xEB\xFC"},
        {"  \tZpQass \r\n", "pass"},
        {"ZpQ", "p"},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(DecodePasswordLine(Base64(item.decoded)), item.password) << item.decoded;
    }
}

TEST_F(PasswordLine, ProtectedLineIsOneBase64LineThatReadsBack) {
    for (const std::string password : {"x", "p@ss word", "\xCF\xE0\xF0\xEE\xEB\xFC", ""}) {
        const std::string line = EncodePasswordLine(password);
        // No CR or LF may occur, because the result has to fit on one line of the settings file.
        EXPECT_EQ(line.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(DecodePasswordLine(line), password);
    }
}

// A protected line whose key is gone or another is never read as an older line: its bytes would
// go to the server as the password.
TEST_F(PasswordLine, ProtectedLineWithoutItsKeyGivesNoPassword) {
    // The empty password matters here: its line must give nullopt without the key, which differs
    // from the empty string it gives with the key.
    for (const std::string password : {"", "x", "secret-password"}) {
        SCOPED_TRACE(password);
        const std::string line = EncodePasswordLine(password);
        {
            TestFolder otherHome;
            ScopedEnvironment otherUser("XDG_DATA_HOME", otherHome.Path());
            EXPECT_EQ(DecodePasswordLine(line), std::nullopt) << "no key at all";
            ProtectSecret("creates the other user's key");
            EXPECT_EQ(DecodePasswordLine(line), std::nullopt) << "another key";
        }
        // The inner scope has ended, so the fixture's folder is in force again, and its key must
        // have survived the failed attempts.
        EXPECT_EQ(DecodePasswordLine(line), password) << "the key again";
    }
}

} // namespace
} // namespace velmorant

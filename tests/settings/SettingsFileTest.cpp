/*
 * Holds the settings file to its format from both sides: some tests save with WriteSettingsFile
 * and look at the raw bytes, others put bytes on disk and read them with ReadSettingsFile. A value
 * is known only by its line's position: hosts and ports, login, password and full name, then a
 * security word for each server. The fixture keeps the file and the password key under one test
 * folder, so a test can save, remove the key and read again. The required-settings test works on
 * values in memory and touches no file.
 */
#include "settings/SettingsFile.h"

#include "platform/system/SecretProtection.h"
#include "settings/PasswordLine.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::ReadBytes;
using test::ScopedEnvironment;
using test::TestFolder;
using test::WriteBytes;

// Splits at CR LF pairs only; a lone LF stays inside its line. With "a\r\nb\r\n" start goes 0, 3,
// 6 and ends at the size, while text left after the last pair fails the check and is not returned.
std::vector<std::string> CrLfLines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(content.substr(start, end - start));
    }
    EXPECT_EQ(start, content.size()) << "text after the last CR LF";
    return lines;
}

class SettingsFile : public ::testing::Test {
protected:
    TestFolder folder;
    // Built from folder, as path is, so folder has to stay the first member.
    ScopedEnvironment xdg{"XDG_DATA_HOME", folder.Path() + "keys"};
    std::string path = folder / kSettingsFileName;
};

TEST_F(SettingsFile, SavesSevenTrimmedLinesThenTheSecurityAndReadsThemBack) {
    const ConnectionSettings typed{
        .incomingHost = "  pop.mail.ru ",
        .incomingPort = "\t110",
        .outgoingHost = "smtp.mail.ru",
        .outgoingPort = "25  ",
        .login = " \xE8\xE2\xE0\xED ",
        .password = "  p@ss  ",
        .fullName = "  \xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2 ",
    };
    WriteSettingsFile(path, typed);

    const std::vector<std::string> lines = CrLfLines(ReadBytes(path));
    // Stops the test here when the count is wrong, since the indexes below would run past the end.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "pop.mail.ru");
    EXPECT_EQ(lines[1], "110");
    EXPECT_EQ(lines[2], "smtp.mail.ru");
    EXPECT_EQ(lines[3], "25");
    EXPECT_EQ(lines[4], "\xE8\xE2\xE0\xED");
    // The typed password contains "@", which the base64 alphabet lacks, so finding one would mean
    // the raw text was written.
    EXPECT_EQ(lines[5].find('@'), std::string::npos) << "the password is not stored in the clear";
    EXPECT_EQ(lines[6], "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2");
    EXPECT_EQ(lines[7], "auto");
    EXPECT_EQ(lines[8], "auto");
    // Only the owner may read or write the file.
    EXPECT_EQ(FileMode(path), 0600u);

    const ConnectionSettings read = ReadSettingsFile(path);
    // Blanks at the ends are gone from each value, the password included, but the one between the
    // two names stays.
    EXPECT_EQ(read,
              (ConnectionSettings{"pop.mail.ru", "110", "smtp.mail.ru", "25", "\xE8\xE2\xE0\xED",
                                  "p@ss", "\xC8\xE2\xE0\xED \xCF\xE5\xF2\xF0\xEE\xE2"}));
}

TEST_F(SettingsFile, EmptyFullNameStillGivesItsLine) {
    // A name of blanks is trimmed to nothing but must keep its line; without it the first "auto"
    // would move up and be read as the name.
    WriteSettingsFile(path, {"a", "1", "b", "2", "login", "pw", "   "});
    const std::vector<std::string> lines = CrLfLines(ReadBytes(path));
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[6], "");
}

TEST_F(SettingsFile, SecurityLinesFollowTheSevenAndOlderFilesReadAsAutomatic) {
    using enum ConnectionSecurity;
    // The sixth line, the password's, is empty, so reading these files needs no key.
    const std::string seven = "host\r\n110\r\nsmtp\r\n25\r\nlogin\r\n\r\nName\r\n";
    struct Case {
        std::string after;
        ConnectionSecurity incoming;
        ConnectionSecurity outgoing;
    };
    // Security words are trimmed but compared with case: " none " means None, while "NONE" is an
    // unknown word and gives Automatic. The first line after the seven is for the incoming server,
    // so a single line leaves the outgoing one Automatic.
    const Case cases[] = {
        {"", Automatic, Automatic},
        {"none\r\n", None, Automatic},
        {"ssl/tls\r\nstarttls\r\n", ImplicitTLS, StartTLS},
        {" none \r\nauto\r\n", None, Automatic},
        // A word this program does not know asks for TLS rather than give it up.
        {"plain\r\nNONE\r\n", Automatic, Automatic},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.after);
        WriteBytes(path, seven + item.after);
        ConnectionSettings settings = ReadSettingsFile(path);
        EXPECT_EQ(settings.fullName, "Name");
        EXPECT_EQ(settings.incomingSecurity, item.incoming);
        EXPECT_EQ(settings.outgoingSecurity, item.outgoing);

        // Saving what was just read must give the same settings back, which also checks the words
        // written for None, ImplicitTLS and StartTLS.
        settings.password = "pw";
        WriteSettingsFile(path, settings);
        EXPECT_EQ(ReadSettingsFile(path), settings);
    }
}

// The key of the password line was lost (or replaced): the rest of the settings read as
// written, the password is empty and marked unreadable, and the next save with a password
// typed again protects it with the new key.
TEST_F(SettingsFile, PasswordOfALostKeyIsMarkedUnreadable) {
    // Incoming security is set to None, not the default, so a read that dropped the rest of the
    // file along with the password would show.
    const ConnectionSettings saved{"host",  "110",    "smtp", "25",
                                   "login", "secret", "Name", ConnectionSecurity::None};
    WriteSettingsFile(path, saved);
    // Saving needed the key, so the file must exist by now; if it cannot be removed, the checks
    // below would prove nothing.
    ASSERT_EQ(::unlink(SecretKeyPath().c_str()), 0);

    ConnectionSettings read = ReadSettingsFile(path);
    EXPECT_TRUE(read.passwordUnreadable);
    EXPECT_EQ(read.password, "");
    ConnectionSettings expected = saved;
    expected.password = "";
    expected.passwordUnreadable = true;
    EXPECT_EQ(read, expected);
    EXPECT_FALSE(HasRequiredSettings(read));

    // The flag is cleared together with typing the password, as the final comparison is with
    // settings that never had it set. The old key is gone, so this save has to work with a new
    // one.
    read.password = "secret";
    read.passwordUnreadable = false;
    WriteSettingsFile(path, read);
    EXPECT_EQ(ReadSettingsFile(path), saved);
}

TEST(RequiredSettings, OutgoingServerIsNeededOnlyForBoth) {
    using enum ServersNeeded;
    // The full name is empty and still nothing is reported missing: it is optional.
    const ConnectionSettings full{"pop", "110", "smtp", "25", "login", "pw", ""};
    struct Case {
        const char* what;
        ConnectionSettings settings;
        std::vector<std::string> missingForIncoming;
        std::vector<std::string> missingForBoth;
    };
    // A value of blanks or a tab counts as missing. In the second case the outgoing host " " and
    // port "" are both reported for Both and neither for Incoming. The names come in the order of
    // the settings.
    const Case cases[] = {
        {"all there", full, {}, {}},
        {"no outgoing server",
         {"pop", "110", " ", "", "login", "pw", ""},
         {},
         {"сервер исходящих сообщений (SMTP)", "порт исходящих сообщений"}},
        {"no incoming port, no password",
         {"pop", "\t", "smtp", "25", "login", "", ""},
         {"порт входящих сообщений", "пароль"},
         {"порт входящих сообщений", "пароль"}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(MissingSettings(item.settings, Incoming), item.missingForIncoming);
        EXPECT_EQ(MissingSettings(item.settings, Both), item.missingForBoth);
        EXPECT_EQ(HasRequiredSettings(item.settings, Incoming), item.missingForIncoming.empty());
        // Without a second argument the answer must match the one for Both servers.
        EXPECT_EQ(HasRequiredSettings(item.settings), item.missingForBoth.empty());
    }
}

TEST_F(SettingsFile, ReadingKeepsLinesAsTheyStandAndMissingLinesEmpty) {
    struct Case {
        std::string content;
        ConnectionSettings expected;
    };
    // Reading does not trim these lines, unlike saving: " host " keeps its blanks. A file that
    // ends early leaves the remaining values empty, a bare LF ends a line as well as CR LF does,
    // and a last line without an end still counts.
    const Case cases[] = {
        {"", {}},
        {"\r\n\r\n\r\n\r\n\r\n\r\n\r\n", {}},
        {"host\r\n110\r\nsmtp\r\n25\r\nlogin\r\n", {"host", "110", "smtp", "25", "login", "", ""}},
        {" host \r\n 110\r\n", {" host ", " 110", "", "", "", "", ""}},
        {"a\nb\nc\nd\ne\n\nИмя", {"a", "b", "c", "d", "e", "", "Имя"}},
    };
    for (const Case& item : cases) {
        WriteBytes(path, item.content);
        EXPECT_EQ(ReadSettingsFile(path), item.expected) << item.content;
    }
}

TEST_F(SettingsFile, OlderPasswordLineIsReadAndTheNextSaveProtectsIt) {
    // "Zp" + "Q" + "ass": filler, first character, filler, the rest.
    WriteBytes(path, "host\r\n110\r\nsmtp\r\n25\r\nlogin\r\nWnBRYXNz\r\n\r\n");
    ConnectionSettings settings = ReadSettingsFile(path);
    EXPECT_EQ(settings.password, "pass");

    WriteSettingsFile(path, settings);
    // The password is the sixth line, index 5; at() throws if the file came out shorter.
    const std::string line = CrLfLines(ReadBytes(path)).at(5);
    // The older text must not be written back, though the new line still has to decode to the same
    // password.
    EXPECT_NE(line, "WnBRYXNz");
    EXPECT_EQ(DecodePasswordLine(line), "pass");
    EXPECT_EQ(ReadSettingsFile(path), settings);
}

TEST_F(SettingsFile, WriteFailureNamesTheFile) {
    // The parent folder does not exist, so the file cannot be created there, and the error must
    // carry the whole path.
    const std::string unreachable = folder / "no-such-folder/MailConnext.txt";
    EXPECT_THAT(
        [&] {
            WriteSettingsFile(unreachable, {"a", "1", "b", "2", "c", "d", ""});
        },
        ::testing::ThrowsMessage<std::runtime_error>(::testing::HasSubstr(unreachable)));
}

TEST_F(SettingsFile, CreatingTheEmptyFileNeverEmptiesAnExistingOne) {
    CreateEmptySettingsFile(path);
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(FileMode(path), 0600u);
    // The first call had no file and made an empty one; now there is content, which the second
    // call must leave as it is.
    WriteBytes(path, "host\r\n");
    CreateEmptySettingsFile(path);
    EXPECT_EQ(ReadBytes(path), "host\r\n");
}

} // namespace
} // namespace velmorant

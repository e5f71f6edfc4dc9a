#include "processing/RowLedger.h"

#include "settings/SettingsFile.h"
#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmorant {
namespace {

using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;
using Ids = std::set<std::string>;
using ::testing::HasSubstr;

constexpr char kMailbox[] = "user@pop.example.org";

std::string LedgerText(const std::string& mailbox, const std::vector<std::string>& ids) {
    std::string text = "velmorant-ledger 1\nmailbox " + mailbox + "\n";
    for (const std::string& id : ids) {
        text += id + "\n";
    }
    return text + "end " + std::to_string(ids.size()) + "\n";
}

TEST(RowLedger, RecordsWrittenIdsKeepsThoseStillOnTheServerAndReadsThemBack) {
    TestFolder folder;
    const std::string path = RowLedger::PathFor(folder / "orders.xlsx");
    EXPECT_EQ(path, folder / "orders.xlsx.velmorant-ledger");

    RowLedger first = RowLedger::Read(path, kMailbox);
    EXPECT_TRUE(first.Ids().empty());
    first.Record({"a1", "b2", "c3"}, {"a1", "b2"});
    EXPECT_EQ(ReadBytes(path), LedgerText(kMailbox, {"a1", "b2"}));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the ledger is the user's own";

    // The next run: a1 is gone from the server (its deletion was made final), b2 is still
    // there (the goodbye failed), c3 was written now.
    RowLedger second = RowLedger::Read(path, kMailbox);
    EXPECT_TRUE(second.Contains("a1"));
    EXPECT_TRUE(second.Contains("b2"));
    EXPECT_FALSE(second.Contains("c3"));
    second.Record({"b2", "c3"}, {"c3"});
    EXPECT_EQ(RowLedger::Read(path, kMailbox).Ids(), (Ids{"b2", "c3"}));

    // An empty mailbox leaves an empty ledger, not a missing one.
    RowLedger third = RowLedger::Read(path, kMailbox);
    third.Record({}, {});
    EXPECT_EQ(ReadBytes(path), LedgerText(kMailbox, {}));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"orders.xlsx.velmorant-ledger"});
}

TEST(RowLedger, NothingWrittenAndNothingKnownMakesNoFile) {
    TestFolder folder;
    const std::string path = RowLedger::PathFor(folder / "orders.xlsx");
    RowLedger ledger = RowLedger::Read(path, kMailbox);
    ledger.Record({"a1"}, {});
    EXPECT_TRUE(folder.Names().empty());
}

TEST(RowLedger, IdsOfAnotherMailboxMatchNoLetterAndAreReplaced) {
    TestFolder folder;
    const std::string path = folder / "orders.xlsx.velmorant-ledger";
    WriteBytes(path, LedgerText("user@other.example.org", {"a1"}));
    RowLedger ledger = RowLedger::Read(path, kMailbox);
    EXPECT_FALSE(ledger.Contains("a1")) << "a letter id means nothing on another server";
    ledger.Record({"a1"}, {"z9"});
    EXPECT_EQ(ReadBytes(path), LedgerText(kMailbox, {"z9"}));
}

TEST(RowLedger, MailboxIsTheTrimmedLoginAndServer) {
    ConnectionSettings settings;
    settings.incomingHost = " pop.example.org ";
    settings.incomingPort = "110\t";
    settings.login = " user";
    EXPECT_EQ(RowLedger::MailboxName(settings), kMailbox);
    settings.incomingPort = "995";
    EXPECT_EQ(RowLedger::MailboxName(settings), kMailbox) << "the same mailbox over TLS";
}

TEST(RowLedger, DamagedFileIsReportedAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"cut off", LedgerText(kMailbox, {"a1", "b2"}).substr(0, 40)},
        {"no ending line", "velmorant-ledger 1\nmailbox " + std::string(kMailbox) + "\na1\n"},
        {"count wrong", "velmorant-ledger 1\nmailbox " + std::string(kMailbox) + "\na1\nend 2\n"},
        {"other heading", "velmorant-ledger 2\nmailbox x\nend 0\n"},
        {"no mailbox line", "velmorant-ledger 1\na1\nend 0\n"},
        {"id with a blank", LedgerText(kMailbox, {"a 1"})},
        {"binary", std::string("velmorant-ledger 1\nmailbox x\n\x01\x02\nend 1\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolder folder;
        const std::string path = folder / "orders.xlsx.velmorant-ledger";
        WriteBytes(path, c.bytes);
        try {
            RowLedger::Read(path, kMailbox);
            ADD_FAILURE() << "read as sound";
        } catch (const std::runtime_error& failure) {
            EXPECT_THAT(failure.what(),
                        HasSubstr("Файл учёта записанных писем " + path + " повреждён"));
        }
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

} // namespace
} // namespace velmorant

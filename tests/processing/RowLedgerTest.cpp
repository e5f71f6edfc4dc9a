/*
 * Checks the ledger kept beside a workbook, which records the letters whose rows the workbook
 * already holds. A save first records its letters as pending together with the identity of the new
 * workbook file, then renames that file into place, then confirms. If the run stops in between,
 * the next read compares the workbook with the recorded identity to decide whether the pending
 * letters count as written. The fixture plays the part of the save, and the cases check the ledger
 * both through its methods and byte by byte. Damaged files are expected to be reported and left
 * alone.
 */
#include "processing/RowLedger.h"

#include "settings/SettingsFile.h"
#include "tests/support/TestFiles.h"

#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmorant {
namespace {

using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;
using Letters = std::set<LedgerLetter>;
using ::testing::HasSubstr;

constexpr char kMailbox[] = "user@pop.example.org";

const LedgerLetter kA{"a1", 1200, "0a0a"};
const LedgerLetter kB{"b2", 3400, "0b0b"};
const LedgerLetter kC{"c3", 560, "0c0c"};

// Gives one letter's line of the second version, for example "pending a1 1200 0a0a" with a line
// feed. The expected bytes are built here and not by the ledger, so a change of the format shows
// as a failure.
std::string LetterLine(const char* state, const LedgerLetter& letter) {
    return std::string(state) + " " + letter.id + " " + std::to_string(letter.size) + " " +
           letter.headerDigest + "\n";
}

// A ledger beside a workbook file, and the workbook's new version made as a save makes it.
class RowLedgerTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so the path is ready although it is
    // declared further down.
    RowLedgerTest() { WriteBytes(workbook, "old workbook"); }

    // The new workbook written beside the old one, as the save writes it before the rename.
    FileIdentity WriteNewWorkbook(const std::string& content = "new workbook, longer") {
        // The identity is taken while the file still has its temporary name. Renaming moves the
        // same file, so the identity still fits once it stands under the workbook's name; the
        // recovery after a stop rests on this.
        WriteBytes(written, content);
        return *IdentityOf(written);
    }
    // The rename puts the new file in the old one's place in a single step, and the temporary name
    // is gone afterwards.
    void ReplaceWorkbook() { ASSERT_EQ(std::rename(written.c_str(), workbook.c_str()), 0); }

    // Reads from disk each time, so a check made through it sees what a later run would see and
    // not the state of a ledger object in memory.
    RowLedger Read() const { return RowLedger::Read(workbook, kMailbox); }
    std::string LedgerBytes() const { return ReadBytes(RowLedger::PathFor(workbook)); }

    // Declared before the two paths, which are built from it.
    TestFolder folder;
    const std::string workbook = folder / "orders.xlsx";
    const std::string written = folder / ".orders.velmorant-123456.xlsx";
};

TEST_F(RowLedgerTest, PendingConfirmedAndForgottenOnceTheDeletionIsFinal) {
    EXPECT_EQ(RowLedger::PathFor(workbook), folder / "orders.xlsx.velmorant-ledger");
    RowLedger ledger = Read();
    EXPECT_TRUE(ledger.Written().empty());

    const FileIdentity next = WriteNewWorkbook();
    // The first list is what the server holds, the second what this save writes. Letter c3 is on
    // the server but not written, so it gets no line, and the ending line counts 2.
    ledger.RecordPending({"a1", "b2", "c3"}, {kA, kB}, next);
    EXPECT_EQ(LedgerBytes(), "velmorant-ledger 2\nmailbox " + std::string(kMailbox) +
                                 "\nreplacing " + next.Text() + "\n" + LetterLine("pending", kA) +
                                 LetterLine("pending", kB) + "end 2\n");
    struct stat status {};
    ASSERT_EQ(::stat(RowLedger::PathFor(workbook).c_str(), &status), 0);
    // The mask keeps the permission bits alone, without the file type that st_mode also carries.
    EXPECT_EQ(status.st_mode & 0777, 0600u) << "the ledger is the user's own";

    ReplaceWorkbook();
    // Called after the rename. It turns the pending lines into written ones and drops the
    // "replacing" line, which is of no use once the outcome is known.
    ledger.Confirm();
    EXPECT_EQ(LedgerBytes(), "velmorant-ledger 2\nmailbox " + std::string(kMailbox) + "\n" +
                                 LetterLine("written", kA) + LetterLine("written", kB) + "end 2\n");
    EXPECT_EQ(Read().Written(), (Letters{kA, kB}));

    // The server accepted the goodbye: the deleted letters are gone, and so are their entries.
    ledger.Forget({kA, kB});
    // The file stays, with its heading and a count of 0, even when the last entry has been
    // forgotten.
    EXPECT_EQ(LedgerBytes(), "velmorant-ledger 2\nmailbox " + std::string(kMailbox) + "\nend 0\n");
    EXPECT_TRUE(Read().Written().empty());
}

TEST_F(RowLedgerTest, PendingLettersAreWrittenOnlyWhenTheWorkbookIsTheRecordedFile) {
    struct Case {
        const char* instant; // where the run stopped
        bool replaced;
        bool userSavedAfter;
        bool written;
    } const cases[] = {
        {"after the ledger, before the rename", false, false, false},
        {"after the rename, before the confirmation", true, false, true},
        {"after the rename, the user saved the workbook since", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instant);
        // Each case starts from the old workbook and no ledger, so nothing carries over from the
        // case before it.
        WriteBytes(workbook, "old workbook");
        std::remove(RowLedger::PathFor(workbook).c_str());
        RowLedger ledger = Read();
        ledger.RecordPending({"a1"}, {kA}, WriteNewWorkbook());
        if (c.replaced) {
            ReplaceWorkbook();
        }
        if (c.userSavedAfter) {
            // Without this step the pending letter would count as written. The user's save makes
            // the workbook differ from the recorded identity, and whether the new row is still in
            // it can no longer be known.
            WriteBytes(workbook, "the user's own version of it");
        }
        // Clears the new file left over where no rename took place; the answer must come from the
        // workbook itself.
        std::remove(written.c_str());
        EXPECT_EQ(Read().Contains(kA), c.written);
        EXPECT_EQ(Read().Pending(), Letters{}) << "pending is never carried on as pending";
    }
}

// All three parts have to agree. Each refusal below changes one part and leaves the other two as
// recorded.
TEST_F(RowLedgerTest, ALetterIsKnownByItsIdSizeAndHeaderTogether) {
    RowLedger ledger = Read();
    ledger.RecordPending({}, {kA}, WriteNewWorkbook());
    ReplaceWorkbook();
    ledger.Confirm();
    const RowLedger read = Read();
    EXPECT_TRUE(read.Contains(kA));
    // The id again, on a new letter: read as the new letter it is.
    EXPECT_FALSE(read.Contains({kA.id, kA.size + 1, kA.headerDigest}));
    EXPECT_FALSE(read.Contains({kA.id, kA.size, "ffff"}));
    EXPECT_FALSE(read.Contains({"a2", kA.size, kA.headerDigest}));
}

TEST_F(RowLedgerTest, LettersNoLongerOnTheServerArePrunedAndNothingKnownMakesNoFile) {
    RowLedger empty = Read();
    // No letter was known and none is written, so there is nothing to record and no ledger appears
    // beside the user's workbook.
    empty.RecordPending({"a1"}, {}, WriteNewWorkbook());
    EXPECT_FALSE(std::filesystem::exists(RowLedger::PathFor(workbook)));

    RowLedger ledger = Read();
    ledger.RecordPending({"a1", "b2"}, {kA, kB}, WriteNewWorkbook());
    ReplaceWorkbook();
    ledger.Confirm();
    // The goodbye was lost: b2 is still there, a1 was deleted; c3 is written now.
    RowLedger next = Read();
    // The server's list decides what is kept: a1 is missing from it and is dropped, b2 is kept
    // from the earlier run, and c3 is added.
    next.RecordPending({"b2", "c3"}, {kC}, WriteNewWorkbook("the third version"));
    ReplaceWorkbook();
    next.Confirm();
    EXPECT_EQ(Read().Written(), (Letters{kB, kC}));
}

// The first version has an id alone on each line, without size or digest. It is accepted as sound,
// but its entries are not taken over.
TEST_F(RowLedgerTest, AFirstVersionFileIsReadButItsBareIdsMatchNoLetter) {
    const std::string path = RowLedger::PathFor(workbook);
    WriteBytes(path, "velmorant-ledger 1\nmailbox " + std::string(kMailbox) + "\na1\nb2\nend 2\n");
    RowLedger ledger = Read();
    EXPECT_FALSE(ledger.Contains(kA)) << "an id alone cannot tell a new letter from an old one";
    EXPECT_TRUE(ledger.Written().empty());
    // The next record writes the second version, even with nothing to add.
    ledger.RecordPending({"a1"}, {}, WriteNewWorkbook());
    EXPECT_EQ(ReadBytes(path),
              "velmorant-ledger 2\nmailbox " + std::string(kMailbox) + "\nend 0\n");
}

TEST_F(RowLedgerTest, LettersOfAnotherMailboxMatchNoneAndAreReplaced) {
    const std::string path = RowLedger::PathFor(workbook);
    WriteBytes(path, "velmorant-ledger 2\nmailbox user@other.example.org\n" +
                         LetterLine("written", kA) + "end 1\n");
    // A ledger of another mailbox is no damage: it reads without an error, and its entries are
    // gone with the next record.
    RowLedger ledger = Read();
    EXPECT_FALSE(ledger.Contains(kA)) << "a letter id means nothing on another server";
    const FileIdentity next = WriteNewWorkbook();
    ledger.RecordPending({"a1"}, {kC}, next);
    EXPECT_EQ(ReadBytes(path), "velmorant-ledger 2\nmailbox " + std::string(kMailbox) +
                                   "\nreplacing " + next.Text() + "\n" + LetterLine("pending", kC) +
                                   "end 1\n");
}

// Blanks and tabs around the settings are removed before login and server are joined with "@". The
// port is left out, so changing from 110 to 995 does not make the letters look new.
TEST(RowLedgerMailbox, IsTheTrimmedLoginAndServer) {
    ConnectionSettings settings;
    settings.incomingHost = " pop.example.org ";
    settings.incomingPort = "110\t";
    settings.login = " user";
    EXPECT_EQ(RowLedger::MailboxName(settings), kMailbox);
    settings.incomingPort = "995";
    EXPECT_EQ(RowLedger::MailboxName(settings), kMailbox) << "the same mailbox over TLS";
}

TEST_F(RowLedgerTest, DamagedFileIsReportedAndLeftAsItIs) {
    // The heading is 19 + 29 = 48 bytes long, so the case cut at 50 bytes ends after the "wr" of
    // its letter line.
    const std::string heading = "velmorant-ledger 2\nmailbox " + std::string(kMailbox) + "\n";
    struct Case {
        const char* what;
        std::string bytes;
    } const cases[] = {
        {"empty", ""},
        {"cut off", (heading + LetterLine("written", kA)).substr(0, 50)},
        {"no ending line", heading + LetterLine("written", kA)},
        {"count wrong", heading + LetterLine("written", kA) + "end 2\n"},
        {"other heading", "velmorant-ledger 3\nmailbox x\nend 0\n"},
        {"no mailbox line", "velmorant-ledger 2\n" + LetterLine("written", kA) + "end 1\n"},
        {"pending without the workbook's identity",
         heading + LetterLine("pending", kA) + "end 1\n"},
        {"identity not four numbers", heading + "replacing 1 2 x 4\n" + "end 0\n"},
        {"letter without its digest", heading + "written a1 1200\nend 1\n"},
        {"size not a number", heading + "written a1 big 0a0a\nend 1\n"},
        {"unknown state", heading + "deleted a1 1200 0a0a\nend 1\n"},
        {"first version id with a blank", "velmorant-ledger 1\nmailbox x\na 1\nend 1\n"},
        {"binary", std::string("velmorant-ledger 1\nmailbox x\n\x01\x02\nend 1\n")},
    };
    // Each damage must raise an error that names the file. Reading such a ledger as empty would
    // let letters already in the workbook be written a second time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = RowLedger::PathFor(workbook);
        WriteBytes(path, c.bytes);
        try {
            Read();
            ADD_FAILURE() << "read as sound";
        } catch (const std::runtime_error& failure) {
            EXPECT_THAT(failure.what(),
                        HasSubstr("Файл учёта записанных писем " + path + " повреждён"));
        }
        // The file is not repaired, emptied or removed; its bytes are still there for the user to
        // look at.
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
}

} // namespace
} // namespace velmorant

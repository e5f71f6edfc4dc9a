/*
 * Appends records to log files in temporary folders and reads the bytes back. AppendRecord returns
 * an empty string when it simply added to the file, and the new path of the old file when that one
 * was full and had to make room. Failures arrive as std::runtime_error with the path in the text.
 * A caller that passes RecordSync::Caller finishes its run of records with one SyncRecordFile.
 */
#include "mailbox/RecordLog.h"

#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

const std::string kRecord =
    std::string(kRecordRule) + "Получено: 01 янв 2024\r\n" + kRecordRule + "\r\n";

TEST(RecordLog, CreatesTheFileAndAppendsEveryRecordWhole) {
    TestFolder folder;
    const std::string path = folder / "LettersFrom.txt";
    EXPECT_EQ(AppendRecord(path, kRecord), "");
    EXPECT_EQ(AppendRecord(path, kRecord), "");
    EXPECT_EQ(ReadBytes(path), kRecord + kRecord);
    // Letters and addresses are the user's alone.
    EXPECT_EQ(FileMode(path), 0600u);
}

TEST(RecordLog, AFileBelowTheBoundIsAppendedTo) {
    TestFolder folder;
    const std::string path = folder / "LettersFrom.txt";
    // The bound is tested on the size before the append: one byte short of it still takes the
    // record, so the file may end above the bound.
    const std::string old(kRecordLogBound - 1, 'a');
    WriteBytes(path, old);
    EXPECT_EQ(AppendRecord(path, kRecord), "");
    EXPECT_EQ(ReadBytes(path), old + kRecord);
    EXPECT_FALSE(std::filesystem::exists(folder / "LettersFrom.1.txt"));
}

TEST(RecordLog, AFullFileIsPutAsideWholeUnderTheNextFreeName) {
    TestFolder folder;
    const std::string path = folder / "LettersFrom.txt";
    // Exactly kRecordLogBound bytes already count as full.
    const std::string full(kRecordLogBound, 'b');
    const std::string earlier = "kept from before";
    WriteBytes(path, full);
    // With .1 taken, the old file must go to .2; an earlier file put aside is never overwritten.
    WriteBytes(folder / "LettersFrom.1.txt", earlier);

    EXPECT_EQ(AppendRecord(path, kRecord), folder / "LettersFrom.2.txt");
    EXPECT_EQ(ReadBytes(folder / "LettersFrom.1.txt"), earlier);
    EXPECT_EQ(ReadBytes(folder / "LettersFrom.2.txt"), full);
    EXPECT_EQ(ReadBytes(path), kRecord);
    EXPECT_EQ(FileMode(path), 0600u);
}

TEST(RecordLog, AFailedWriteIsAnErrorNamingTheFile) {
    TestFolder folder;
    // The two paths fail at different steps: the first cannot be opened because its folder does
    // not exist, while /dev/full opens and then refuses the write for lack of space.
    for (const std::string& path : {folder / "missing/LettersFrom.txt", std::string("/dev/full")}) {
        try {
            AppendRecord(path, kRecord);
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
}

// A run of records synced once at its end: each record still lands whole, a full file is still
// put aside whole, and the closing sync reports a file it cannot reach.
TEST(RecordLog, RecordsSyncedByTheCallerLandWholeAndTheSyncReportsItsFile) {
    TestFolder folder;
    const std::string path = folder / "LettersTo.txt";
    const std::string full(kRecordLogBound, 'c');
    WriteBytes(path, full);
    EXPECT_EQ(AppendRecord(path, kRecord, RecordSync::Caller), folder / "LettersTo.1.txt");
    EXPECT_EQ(AppendRecord(path, kRecord, RecordSync::Caller), "");
    EXPECT_NO_THROW(SyncRecordFile(path));
    EXPECT_EQ(ReadBytes(folder / "LettersTo.1.txt"), full);
    EXPECT_EQ(ReadBytes(path), kRecord + kRecord);

    // Leaving the sync to the caller does not put off write errors: they still come from the
    // append itself.
    EXPECT_THROW(AppendRecord("/dev/full", kRecord, RecordSync::Caller), std::runtime_error);
    const std::string missing = folder / "missing/LettersTo.txt";
    try {
        SyncRecordFile(missing);
        ADD_FAILURE() << "no error for " << missing;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace velmorant

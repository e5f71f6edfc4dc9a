/*
 * Checks file writing and reading against real files in a temporary folder, and the lookup of the
 * running program's folder. The writing tests look at the bytes, the mode and the folder's
 * listing, since a leftover temporary file would show only there. The reading tests keep a missing
 * file apart from one that cannot be read.
 */
#include "platform/system/AtomicFile.h"
#include "platform/system/ExecutableFolder.h"
#include "platform/system/TextFile.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;
using ::testing::HasSubstr;

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // The directory iterator promises no order, so the names are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, ReplacesTheFileWholeWithTheGivenModeAndLeavesNoTemporaryFile) {
    TestFolder folder;
    const std::string path = folder / "MailConnext.txt";
    // The old content is longer than the new, so a write over it in place would leave a tail
    // behind.
    WriteBytes(path, std::string(10000, 'x'));
    ::chmod(path.c_str(), 0644);

    // The mask belongs to the whole process, so it is fixed for this one call and put back right
    // after.
    const mode_t oldMask = ::umask(022);
    WriteFileAtomically(path, "a\r\nb\r\n", 0600);
    ::umask(oldMask);

    EXPECT_EQ(ReadBytes(path), "a\r\nb\r\n");
    EXPECT_EQ(FileMode(path), 0600u);
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"MailConnext.txt"});
}

TEST(AtomicFile, FailureNamesTheFileAndKeepsWhatWasThere) {
    TestFolder folder;
    // A folder in the target's place cannot be replaced by a file.
    const std::string occupied = folder / "StructField.txt";
    std::filesystem::create_directory(occupied);
    WriteBytes(occupied + "/keep", "kept");
    const std::string missingFolder = folder / "missing/StructField.txt";

    // One path has a folder in the target's place, the other lies in a folder that does not exist.
    for (const std::string& path : {occupied, missingFolder}) {
        try {
            WriteFileAtomically(path, "new");
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr("Не удалось записать файл " + path));
        }
    }
    EXPECT_EQ(ReadBytes(occupied + "/keep"), "kept");
    // Neither a temporary file nor the missing folder was left behind.
    EXPECT_EQ(FolderEntries(folder.Path()), std::vector<std::string>{"StructField.txt"});
}

TEST(TextFile, SplitsLinesAtLineFeedsDroppingTheCarriageReturnBefore) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A final line feed ends the last line and starts no new one. Only the one CR right before a
    // line feed goes: "a\rb\r\r\n" keeps its first two.
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"\r\n", {""}},
        {"a\rb\r\r\n", {"a\rb\r"}},
        {"\r\n\r\n\r\n\r\n\r\n", {"", "", "", "", ""}},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(SplitLines(item.text), item.lines) << item.text;
    }
}

TEST(TextFile, ReadsAWholeFileTellsAMissingOneAndReportsAnUnreadableOne) {
    TestFolder folder;
    std::string bytes;
    for (int index = 0; index < 200000; ++index) {
        bytes.push_back(static_cast<char>(index * 7));
    }
    WriteBytes(folder / "big", bytes);
    EXPECT_EQ(ReadFileIfExists(folder / "big"), bytes);
    EXPECT_TRUE(FileExists(folder / "big"));

    EXPECT_EQ(ReadFileIfExists(folder / "none"), std::nullopt);
    EXPECT_FALSE(FileExists(folder / "none"));

    // A folder is no file to FileExists(), yet reading it throws instead of returning nullopt,
    // which is kept for a missing path.
    EXPECT_FALSE(FileExists(folder.Path()));
    EXPECT_THROW(ReadFileIfExists(folder.Path()), std::runtime_error);
}

TEST(ExecutableFolder, IsTheRunningProgramsFolderEndingInASlash) {
    const std::string folder = ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // Joins without a separator, so it relies on the final slash. The test program must keep this
    // name.
    EXPECT_TRUE(FileExists(folder + "velmorant_system_tests"));
}

} // namespace
} // namespace velmorant

/*
 * Checks where the program keeps its data. DataFolder compares the executable's folder with the
 * installed one: if they differ, the data stays beside the executable; if they are the same
 * folder, it goes to the user's folder, which is created when missing. UserProgramFolder works out
 * that path from XDG_DATA_HOME or HOME, without the closing "/" that DataFolder adds. The fixture
 * lays all of this out under a temporary folder and redirects the environment there, and the last
 * test shows that the password key shares the folder and how its path is recognised.
 */
#include "platform/system/DataFolder.h"

#include "platform/system/SecretProtection.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::ReadBytes;
using test::ScopedEnvironment;
using test::TestFolder;

// A machine in a folder: an installed binary folder, a build folder and a home, with the
// user's environment pointed into it.
class DataFolderRule : public ::testing::Test {
protected:
    // The members are built before this body runs, so dataHome has already taken over
    // XDG_DATA_HOME when the variable is removed. Each test thus starts with it unset, not merely
    // empty.
    DataFolderRule() {
        std::filesystem::create_directories(root / "usr/bin");
        std::filesystem::create_directories(root / "build/app");
        std::filesystem::create_directories(root / "home");
        ::unsetenv("XDG_DATA_HOME");
    }

    // Declared first because the members below are built from its path; it is also destroyed last,
    // after the environment has been put back.
    TestFolder root;
    ScopedEnvironment home{"HOME", root / "home"};
    ScopedEnvironment dataHome{"XDG_DATA_HOME", ""}; // restored after the test
    const std::string installed = root / "usr/bin";
    const std::string build = root / "build/app/";
};

TEST_F(DataFolderRule, BuildOrUnpackedFolderKeepsTheDataBesideTheExecutable) {
    EXPECT_EQ(DataFolder(build, installed), build);
    EXPECT_EQ(DataFolder(root / "build/app", installed), build) << "the \"/\" is added";
    // An installed folder that does not exist (the build's prefix was never installed to)
    // matches nothing.
    EXPECT_EQ(DataFolder(build, root / "nowhere/bin"), build);
    // A folder named like the installed one is not it.
    std::filesystem::create_directories(root / "copy/usr/bin");
    EXPECT_EQ(DataFolder(root / "copy/usr/bin/", installed), root / "copy/usr/bin/");
    EXPECT_FALSE(std::filesystem::exists(root / "home/.local")) << "nothing made for the user";
}

// Trailing slashes are dropped before the name is added: "/srv/data//" gives
// "/srv/data/velmorant", and "/" shrinks to nothing and gives "/velmorant", not "//velmorant".
TEST_F(DataFolderRule, UsersFolderFollowsXdgDataHome) {
    struct Case {
        const char* dataHome; // nullptr: unset
        std::string expected;
    } const cases[] = {
        {nullptr, root / "home/.local/share/velmorant"},
        {"", root / "home/.local/share/velmorant"},
        {"relative/data", root / "home/.local/share/velmorant"}, // invalid, so ignored
        {"/srv/data//", "/srv/data/velmorant"},
        {"/", "/velmorant"},
    };
    // The variable outlives a row, so each row sets or removes it for itself. Unset and empty are
    // separate rows because getenv tells them apart.
    for (const Case& c : cases) {
        if (c.dataHome == nullptr) {
            ::unsetenv("XDG_DATA_HOME");
        } else {
            ::setenv("XDG_DATA_HOME", c.dataHome, 1);
        }
        EXPECT_EQ(UserProgramFolder(), c.expected) << (c.dataHome ? c.dataHome : "unset");
    }
}

TEST_F(DataFolderRule, InstalledProgramUsesTheUsersFolderMadePrivate) {
    EXPECT_EQ(DataFolder(installed, installed), root / "home/.local/share/velmorant/");
    // The fixture made nothing below home, so all three levels are new here, and the parents must
    // be as private as the last folder.
    for (const char* made : {"home/.local", "home/.local/share", "home/.local/share/velmorant"}) {
        EXPECT_EQ(FileMode(root / made), 0700u) << made;
    }

    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    EXPECT_EQ(DataFolder(installed, installed), root / "data/velmorant/");
    EXPECT_EQ(FileMode(root / "data/velmorant"), 0700u);
    EXPECT_EQ(DataFolder(build, installed), build) << "a build keeps its own folder";
}

// The folders have to be compared as places on disk, not as text. The link's target is relative
// and so resolves inside root, and each spelling is tried on both sides of the comparison.
TEST_F(DataFolderRule, InstalledFolderIsRecognisedByAnySpelling) {
    // /bin is a link to /usr/bin on a merged /usr; /proc/self/exe names the real folder.
    std::filesystem::create_directory_symlink("usr/bin", root / "bin");
    const std::string expected = root / "home/.local/share/velmorant/";
    for (const std::string& executable :
         {root / "usr/bin", root / "usr/bin/", root / "bin/", root / "usr/../usr/bin"}) {
        EXPECT_EQ(DataFolder(executable, root / "bin"), expected) << executable;
        EXPECT_EQ(DataFolder(root / "bin", executable), expected) << executable;
    }
}

TEST_F(DataFolderRule, ExistingFolderIsKeptAsItIsAndAFileInItsPlaceIsAnError) {
    std::filesystem::create_directories(root / "home/.local/share/velmorant");
    // Set explicitly, since the mode from create_directories depends on the umask. 0750 differs
    // from the 0700 of a new folder, so a changed mode would be seen.
    std::filesystem::permissions(root / "home/.local/share/velmorant",
                                 std::filesystem::perms(0750));
    EXPECT_EQ(DataFolder(installed, installed), root / "home/.local/share/velmorant/");
    EXPECT_EQ(FileMode(root / "home/.local/share/velmorant"), 0750u);

    test::WriteBytes(root / "data", "a file where a folder should be");
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // Caught by hand because the message matters too: it must name the path that is in the way.
    try {
        DataFolder(installed, installed);
        ADD_FAILURE() << "no error for a file in the folder's way";
    } catch (const std::runtime_error& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr(root / "data"));
    }
    EXPECT_EQ(ReadBytes(root / "data"), "a file where a folder should be");
}

TEST_F(DataFolderRule, TheKeyInTheInstalledDataFolderIsNoFileTheProgramMayWrite) {
    const std::string folder = DataFolder(installed, installed);
    // The installed data folder is the key's folder too.
    EXPECT_EQ(SecretKeyPath(), folder + "secret.key");
    // The first protected secret creates the key file, which the hard link below needs.
    ProtectSecret("password");
    std::filesystem::create_directory_symlink(root / "home/.local/share/velmorant", root / "link");
    ::link((folder + "secret.key").c_str(), (folder + "second name").c_str());
    // The hard link shares neither name nor spelling with the key, so it can be recognised only by
    // being the same file.
    for (const std::string& path : {folder + "secret.key", folder + "./secret.key",
                                    root / "link/secret.key", folder + "second name"}) {
        EXPECT_TRUE(IsSecretKeyPath(path)) << path;
    }
    for (const std::string& path :
         {folder + "secret.key.xls", folder + "Secret.key", folder + "orders.xls", folder}) {
        EXPECT_FALSE(IsSecretKeyPath(path)) << path;
    }
    // Before the key exists its place is just as taken.
    std::filesystem::remove(folder + "secret.key");
    // With both names gone there is no file left to compare, so the next check has to rest on the
    // folder behind the link and the name.
    std::filesystem::remove(folder + "second name");
    EXPECT_TRUE(IsSecretKeyPath(root / "link/secret.key"));
    // Asking about the path must not create the key.
    EXPECT_FALSE(std::filesystem::exists(folder + "secret.key"));
}

} // namespace
} // namespace velmorant

/*
 * Checks that protected data opens again only with the key file it was protected with. Each
 * fixture test points XDG_DATA_HOME into its own folder, so the first ProtectSecret call creates a
 * key there. Failure has two forms: data that does not fit the key gives nullopt, while a damaged
 * key file throws.
 */
#include "platform/system/SecretProtection.h"

#include "tests/support/TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::FileMode;
using test::ReadBytes;
using test::ScopedEnvironment;
using test::TestFolder;
using test::WriteBytes;

class SecretProtection : public ::testing::Test {
protected:
    // Must come before xdg, whose initialiser reads this folder's path.
    TestFolder dataHome;
    ScopedEnvironment xdg{"XDG_DATA_HOME", dataHome.Path() + "data"};
};

TEST_F(SecretProtection, ProtectedDataOpensAgainWithTheSameKey) {
    using namespace std::string_literals;
    // The s suffix keeps the embedded NUL; as a plain C string the fourth item would end at its
    // first byte and test empty data again.
    for (const std::string& data :
         {""s, "x"s, "пароль"s, "\0\xFF\r\n binary"s, std::string(5000, 'p')}) {
        const std::string protectedData = ProtectSecret(data);
        if (data.size() >= 6) { // shorter data may turn up in random bytes
            EXPECT_EQ(protectedData.find(data), std::string::npos);
        }
        EXPECT_EQ(UnprotectSecret(protectedData), data);
    }
    // A fresh nonce each time.
    EXPECT_NE(ProtectSecret("same"), ProtectSecret("same"));
}

TEST_F(SecretProtection, KeyIsCreatedPrivateOnFirstProtection) {
    EXPECT_EQ(SecretKeyPath(), dataHome.Path() + "data/velmorant/secret.key");
    EXPECT_EQ(UnprotectSecret(std::string(100, 'a')), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(SecretKeyPath())) << "reading must not create a key";

    ProtectSecret("secret");
    EXPECT_EQ(FileMode(SecretKeyPath()), 0600u);
    EXPECT_EQ(FileMode(dataHome.Path() + "data/velmorant"), 0700u);
    EXPECT_EQ(ReadBytes(SecretKeyPath()).size(), 32u);
}

TEST_F(SecretProtection, AnotherUsersKeyOrAChangedByteDoesNotOpen) {
    const std::string protectedData = ProtectSecret("secret");
    std::string changed = protectedData;
    changed[changed.size() / 2] ^= 1;
    EXPECT_EQ(UnprotectSecret(changed), std::nullopt);
    EXPECT_EQ(UnprotectSecret(protectedData.substr(0, 30)), std::nullopt);

    TestFolder otherHome;
    ScopedEnvironment otherUser("XDG_DATA_HOME", otherHome.Path());
    // Creates the second key, so the refusal below comes from a wrong key and not from a missing
    // one.
    ProtectSecret("the other user's own key");
    EXPECT_EQ(UnprotectSecret(protectedData), std::nullopt);
}

TEST_F(SecretProtection, DamagedKeyIsReportedNotReplaced) {
    const std::string protectedData = ProtectSecret("secret");
    WriteBytes(SecretKeyPath(), "short");
    // Unary plus turns both lambdas into function pointers of one type, which the braced list
    // needs.
    for (auto operation : {+[](const std::string& data) { UnprotectSecret(data); },
                           +[](const std::string&) { ProtectSecret("new"); }}) {
        try {
            operation(protectedData);
            ADD_FAILURE() << "no error for a damaged key";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), ::testing::HasSubstr(SecretKeyPath()));
        }
    }
    EXPECT_EQ(ReadBytes(SecretKeyPath()), "short");
}

TEST(SecretKeyPath, DefaultsToTheHomeFolder) {
    TestFolder home;
    ScopedEnvironment homeVariable("HOME", home.Path() + "user");
    // A relative XDG_DATA_HOME counts as unset, as the XDG rules ask, so HOME decides.
    ScopedEnvironment relative("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(SecretKeyPath(), home.Path() + "user/.local/share/velmorant/secret.key");
}

} // namespace
} // namespace velmorant

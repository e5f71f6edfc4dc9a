// An installed program keeps its data in the folder of the user's password key: a workbook
// the rules name like the key must never replace it. Against a real LibreOffice.

#include "platform/system/DataFolder.h"
#include "platform/system/SecretProtection.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "platform/workbook/WorkbookError.h"
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::ReadBytes;
using test::ScopedEnvironment;
using test::TestFolder;
using ::testing::HasSubstr;

std::string SaveError(SpreadsheetApplication& excel, const std::string& path) {
    try {
        excel.save(path);
    } catch (const EWorkbookError& error) {
        return error.what();
    }
    return "saved";
}

TEST(KeyInDataFolder, WorkbookIsNeverSavedOverThePasswordKey) {
    TestFolder root;
    ScopedEnvironment dataHome("XDG_DATA_HOME", root / "data");
    std::filesystem::create_directories(root / "usr/bin");
    const std::string folder = DataFolder(root / "usr/bin", root / "usr/bin");
    std::filesystem::create_directory_symlink(folder, root / "link");

    // A workbook loaded from a file keeps its format under any name, so only the key's name
    // stands between it and the key.
    CalcOffice office;
    SpreadsheetApplication excel(office);
    excel.Workbooks().Add();
    excel.ActiveSheet().cells(1, 1, "строка");
    excel.save(folder + "orders.xls");
    excel.Workbooks().Close();
    excel.Workbooks().Open(folder + "orders.xls");

    // Before the key exists its place is refused too: a workbook there would be read as a
    // damaged key on the first save of a password.
    EXPECT_THAT(SaveError(excel, folder + "secret.key"), HasSubstr("ключ пароля"));
    EXPECT_FALSE(std::filesystem::exists(folder + "secret.key"));

    const std::string protectedPassword = ProtectSecret("пароль");
    const std::string key = ReadBytes(folder + "secret.key");
    for (const std::string& path : {folder + "secret.key", root / "link/secret.key"}) {
        const std::string error = SaveError(excel, path);
        EXPECT_THAT(error, HasSubstr("Не удалось сохранить рабочую книгу " + path)) << path;
        EXPECT_THAT(error, HasSubstr("ключ пароля")) << path;
    }
    EXPECT_EQ(ReadBytes(folder + "secret.key"), key);
    EXPECT_EQ(UnprotectSecret(protectedPassword), "пароль");

    // Any other name in the same folder is saved as usual.
    EXPECT_EQ(SaveError(excel, folder + "secret.key.old"), "saved");
    EXPECT_TRUE(std::filesystem::exists(folder + "secret.key.old"));
    excel.Quit();
}

} // namespace
} // namespace velmorant

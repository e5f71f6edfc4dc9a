// Saving the rules when their workbook is missing, against a real LibreOffice; the workbooks
// made are checked with a reader independent of it.

#include "platform/ui/WidgetText.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/ui/UnitRules.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/platform/workbook/CasesOffice.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::Inspect;
using test::Inspection;
using test::MessageRecorder;
using test::ReadBytes;
using test::TestApplication;
using test::TestFolder;
using test::WriteBytes;

const QString kSaved = QStringLiteral("Правила обработки сохранены!");

// The program's folder, with a blank and Cyrillic letters that must reach the office as they
// are while the workbook name is decoded from Windows-1251.
struct ProgramFolder : TestFolder {
    ProgramFolder() : TestFolder("Velmorant Почта") {}
};

class RulesWorkbook : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget, and every test here builds a TRules
    // dialog.
    static void SetUpTestSuite() { TestApplication(); }

    // Leaves the sender alone, which is why the expected rules file has an empty "@ " line.
    void Fill(TRules& dialog, const QString& workbook) {
        dialog.workbookNameEdit->setText(workbook);
        dialog.subjectEdit->setText(QStringLiteral("Заявка"));
        dialog.SetFieldLines({FromWidgetText(QStringLiteral("Фамилия Имя")), "EMAIL"});
    }

    // Held by reference: the fixture neither creates nor shuts down the office it hands to the
    // dialogs.
    CalcOffice& office = test::OfficeOfTheCases();
    MessageRecorder messages;
};

TEST_F(RulesWorkbook, MissingWorkbookIsCreatedEmptyUnderTheNameWithXls) {
    // Blanks around the typed name go, then ".xls" is added unless the name already ends so in
    // either case: "Отчёт.XLS" stays as typed, but "книга.xlsx" becomes "книга.xlsx.xls".
    struct Case {
        QString typed;
        std::string created; // UTF-8 file name, also the name field afterwards
    } const cases[] = {
        {"orders", "orders.xls"},
        {"  ab ", "ab.xls"}, // shorter than three characters: compared
                             // whole
        {"x", "x.xls"},
        {"Отчёт.XLS", "Отчёт.XLS"},
        {"книга.xlsx", "книга.xlsx.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        // A new folder for each case keeps the workbook missing. Declared before the dialog, it
        // also outlives it.
        ProgramFolder folder;
        TRules dialog(folder.Path(), office);
        dialog.show();
        Fill(dialog, c.typed);
        // The recorder lives through all the cases, so only messages past this count belong to the
        // current save.
        const qsizetype before = messages.Messages().size();
        dialog.saveButton->click();

        EXPECT_EQ(messages.Messages().mid(before), QStringList{kSaved});
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.workbookNameEdit->text(), QString::fromStdString(c.created));
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{kRulesFileName, c.created}));
        // The workbook line carries the completed name, not the typed one: "x" is saved as "&
        // x.xls".
        EXPECT_EQ(ReadBytes(folder / kRulesFileName),
                  FromWidgetText(QString::fromStdString("& " + c.created +
                                                        "\r\n# Заявка\r\n@ \r\n"
                                                        "* Фамилия Имя\r\n* EMAIL\r\n")));
        const Inspection workbook = Inspect(folder / c.created);
        // The format is read from the content, so a workbook of another kind merely named .xls
        // would fail.
        EXPECT_EQ(workbook.format, "xls-biff8");
        EXPECT_EQ(workbook.sheets, std::vector<std::string>{"Лист1"});
        EXPECT_TRUE(workbook.cells.empty());
    }
}

TEST_F(RulesWorkbook, WorkbookThatCannotBeStoredEndsTheSaveAndKeepsTheEarlierRules) {
    ProgramFolder folder;
    const std::string earlier = "& old.xls\r\n# old\r\n@ \r\n* old\r\n";
    WriteBytes(folder / kRulesFileName, earlier);
    TRules dialog(folder.Path(), office);
    dialog.show();
    // The folder "нет папки" does not exist, so the office has nowhere to store the workbook.
    Fill(dialog, QStringLiteral("нет папки/orders"));
    dialog.saveButton->click();

    // ASSERT rather than EXPECT, since the next check indexes the first message.
    ASSERT_EQ(messages.Messages().size(), 1);
    EXPECT_THAT(messages.Messages()[0].toStdString(),
                ::testing::HasSubstr("Не удалось сохранить рабочую книгу " + folder.Path() +
                                     "нет папки/orders.xls"));
    EXPECT_TRUE(dialog.isVisible());
    // The message names the completed "orders.xls", yet the field keeps what was typed: the name
    // is replaced only after a successful save.
    EXPECT_EQ(dialog.workbookNameEdit->text(), QStringLiteral("нет папки/orders"));
    // Rules written before the workbook was stored would show here as a changed file.
    EXPECT_EQ(ReadBytes(folder / kRulesFileName), earlier);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{kRulesFileName});

    // Once the name is set right the same dialog saves.
    dialog.workbookNameEdit->setText(QStringLiteral("orders"));
    // Subject and fields are still those from Fill, so correcting the name is enough.
    dialog.saveButton->click();
    // The failure message is still first in the list, hence last().
    EXPECT_EQ(messages.Messages().last(), kSaved);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{kRulesFileName, "orders.xls"}));
}

} // namespace
} // namespace velmorant

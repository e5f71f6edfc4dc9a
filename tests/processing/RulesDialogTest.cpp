// The rules dialog's commands that need no spreadsheet: adding and clearing fields, the save's
// checks, and saving when the workbook already exists. None of them may start the office.

#include "platform/ui/WidgetText.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/RulesWorkbook.h"
#include "processing/ui/UnitRules.h"
#include "tests/platform/ui/GuiTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::MessageRecorder;
using test::ReadBytes;
using test::TestApplication;
using test::TestFolder;
using test::WriteBytes;

// The Windows-1251 bytes of a text, as the dialog's fields give them.
std::string Bytes(const QString& text) {
    // Cases write their texts as QString, while the dialog's field lines and the rules file hold
    // Windows-1251; this bridges the two with the same conversion the widgets' texts go through.
    return FromWidgetText(text);
}

// Each case gets a fresh folder, office and dialog, fills the form, clicks real buttons and looks
// at the messages, the widgets and the folder. The check after each case that no office was
// started applies to all of them.
class RulesCommands : public ::testing::Test {
protected:
    // Widgets need an application object. This runs once before the first fixture of the suite is
    // built, and so before its dialog member.
    static void SetUpTestSuite() { TestApplication(); }

    // Shown first, so that a case can tell a dialog that has closed itself from one that was not
    // visible to begin with.
    void SetUp() override { dialog.show(); }

    void TearDown() override {
        // Both are checked because an office could have been launched without a connection to it
        // having come about.
        EXPECT_FALSE(office.Connected());
        EXPECT_LE(office.Process().ProcessId(), 0) << "the office was started";
    }

    void Fill(const QString& workbook, const QString& subject, const QString& sender,
              const std::vector<QString>& fields) {
        dialog.workbookNameEdit->setText(workbook);
        dialog.subjectEdit->setText(subject);
        dialog.senderEdit->setText(sender);
        std::vector<std::string> lines;
        for (const QString& field : fields) {
            lines.push_back(Bytes(field));
        }
        // The list goes in as encoded lines through the dialog's own method, not as text typed
        // into the widget, so the lines and what is shown stay in step.
        dialog.SetFieldLines(std::move(lines));
    }

    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order; sorting makes the comparison with a fixed
        // list possible.
        std::sort(names.begin(), names.end());
        return names;
    }

    // The order matters: the dialog is built from the folder's path and the office, so both have
    // to exist before it and outlive it.
    TestFolder folder;
    CalcOffice office;
    TRules dialog{folder.Path(), office};
    MessageRecorder messages;
};

// A new name is refused when it occurs anywhere in the list, even within another name: "ия" is
// part of "Фамилия Имя". The search tells capitals from small letters, so "имя" passes where "Имя"
// does not.
TEST_F(RulesCommands, AddTrimsTheNameAndRefusesEmptyNamesAndAnyPartOfTheList) {
    const QString refused = QStringLiteral("Такое поле уже есть!");
    const QString undefined = QStringLiteral("Поле не определено!");
    struct Case {
        std::vector<QString> list;
        QString typed;
        QString message; // empty: the name is added
        QString added;
    } const cases[] = {
        {{"Фамилия Имя"}, "Имя", refused, ""},
        {{"Фамилия Имя"}, "ия", refused, ""},
        {{"Фамилия Имя"}, " \tФамилия Имя  ", refused, ""},
        {{"Фамилия Имя"}, "имя", "", "имя"}, // letter case counts
        {{"Фамилия Имя"}, "   Город:  ", "", "Город:"},
        {{}, "Город", "", "Город"},
        {{"Город"}, "", undefined, ""},
        {{"Город"}, " \t ", undefined, ""},
        {{}, "  ", undefined, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        Fill("", "", "", c.list);
        // Taken from the dialog after it was filled: a refused name must leave exactly these
        // lines, an accepted one adds a single trimmed line at the end.
        std::vector<std::string> expected = dialog.FieldLines();
        if (c.message.isEmpty()) {
            expected.push_back(Bytes(c.added));
        }
        // The recorder collects messages over all the cases of the loop, so the count before the
        // click marks where this case's own messages begin.
        const qsizetype before = messages.Messages().size();
        dialog.newFieldEdit->setText(c.typed);
        dialog.addFieldButton->click();

        EXPECT_EQ(dialog.FieldLines(), expected);
        EXPECT_EQ(messages.Messages().mid(before),
                  c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // The typed text stays in the field, blanks included, whether the name was added or
        // refused.
        EXPECT_EQ(dialog.newFieldEdit->text(), c.typed);
        QStringList shown;
        for (const std::string& line : expected) {
            shown.append(ToWidgetText(line));
        }
        EXPECT_EQ(dialog.fieldList->toPlainText(), shown.join(QLatin1Char('\n')));
    }
    // Adding a field changes the form alone; nothing reaches the folder until the rules are saved.
    EXPECT_TRUE(FolderNames().empty());
}

TEST_F(RulesCommands, ClearEmptiesOnlyTheFieldList) {
    Fill("orders.xls", "Заявка", "a@b.ru", {"Фамилия", "Город:"});
    dialog.clearFieldsButton->click();
    EXPECT_TRUE(dialog.FieldLines().empty());
    EXPECT_TRUE(dialog.fieldList->toPlainText().isEmpty());
    // The other three values are compared together with the empty list, which shows that the
    // button leaves them alone.
    EXPECT_EQ(dialog.Rules(), (ProcessingRules{"orders.xls", Bytes("Заявка"), "a@b.ru", {}}));
    EXPECT_TRUE(messages.Messages().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(FolderNames().empty());
}

// In the first case everything is missing, yet one message comes, about the workbook's name: the
// checks stop at the first failure. Names and subjects made of blanks count as missing.
TEST_F(RulesCommands, SaveChecksNameSubjectAndFieldsInThatOrderBeforeTouchingAnything) {
    const QString noName = QStringLiteral("Не указано имя рабочей книги Excel!");
    const QString noSubject = QStringLiteral("Не указана тема!");
    const QString noFields = QStringLiteral("Не указаны поля для отбора!");
    struct Case {
        QString workbook;
        QString subject;
        std::vector<QString> fields;
        QString message;
    } const cases[] = {
        {"", "", {}, noName},
        {" \t ", "Заявка", {"Город"}, noName},
        {"orders", "", {}, noSubject},
        {"orders", "  ", {"Город"}, noSubject},
        {"orders", "Заявка", {}, noFields},
        // Lines loaded from bare "* " lines: the list's text is blank.
        {"orders", "Заявка", {"", ""}, noFields},
    };
    // A file with the very name some of the cases type; a refused save must not reach it.
    WriteBytes(folder / "orders", "not to be touched");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        Fill(c.workbook, c.subject, "", c.fields);
        const qsizetype before = messages.Messages().size();
        dialog.saveButton->click();
        EXPECT_EQ(messages.Messages().mid(before), QStringList{c.message});
        EXPECT_TRUE(dialog.isVisible());
        // The name is not trimmed or extended in its field when the save is refused.
        EXPECT_EQ(dialog.workbookNameEdit->text(), c.workbook);
    }
    // Neither a rules file nor an "orders.xls" has appeared, so the checks came before any
    // writing.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"orders"});
}

TEST_F(RulesCommands, SaveWritesTheRulesFileAndCloses) {
    // With the workbook already there, the save has none to make and therefore needs no office.
    WriteBytes(folder / "orders.xls", "workbook");
    Fill("  orders.xls ", " Заявка на товар ", "  zakaz@example.ru ", {"Фамилия Имя", "Город:"});
    // The third field goes in through the button, so the saved file covers both ways a line gets
    // into the list.
    dialog.newFieldEdit->setText(QStringLiteral("  Телефон "));
    dialog.addFieldButton->click();
    dialog.saveButton->click();

    EXPECT_EQ(messages.Messages(), QStringList{QStringLiteral("Правила обработки сохранены!")});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A workbook found under the name as typed leaves the field as typed.
    EXPECT_EQ(dialog.workbookNameEdit->text(), QStringLiteral("  orders.xls "));
    // One line for each value, ended by CR and LF: "&" for the workbook, "#" for the subject, "@"
    // for the sender and "*" for each field in list order. The blanks around the typed values are
    // gone.
    EXPECT_EQ(ReadBytes(folder / kRulesFileName),
              Bytes("& orders.xls\r\n# Заявка на товар\r\n@ zakaz@example.ru\r\n"
                    "* Фамилия Имя\r\n* Город:\r\n* Телефон\r\n"));
    EXPECT_EQ(ReadBytes(folder / "orders.xls"), "workbook");

    // What was saved loads back into the same form.
    const ProcessingRules saved = dialog.Rules();
    // A second dialog on the same folder starts without the first one's values, so what it shows
    // can have come from the file alone.
    TRules reloaded(folder.Path(), office);
    reloaded.LoadRulesFile();
    EXPECT_EQ(reloaded.Rules(), (ProcessingRules{"orders.xls", Bytes("Заявка на товар"),
                                                 "zakaz@example.ru", saved.fields}));
}

// The name as typed is looked up first, and a file found that way is used as it is. Failing that,
// the name with ".xls" is tried: "orders" with "orders.xls" in the folder puts the longer name
// into both the field and the rules file.
TEST_F(RulesCommands, ExistingWorkbookIsKeptAsItIsWhateverItsName) {
    struct Case {
        QString typed;
        std::string existing; // UTF-8 file name in the folder
        QString field;        // the name field afterwards
        QString kept;         // the name in the rules file
    } const cases[] = {
        // The extension test ignores letter case.
        {"Data.Xls", "Data.Xls", "Data.Xls", "Data.Xls"},
        // A file found under the name as typed is used whatever its extension, and the field
        // is left as typed.
        {"orders", "orders", "orders", "orders"},
        {" Отчёт.txt ", "Отчёт.txt", " Отчёт.txt ", "Отчёт.txt"},
        // A name typed without ".xls" designates the workbook that has it: used as it is, never
        // replaced by an empty one.
        {"orders", "orders.xls", "orders.xls", "orders.xls"},
        {" ab ", "ab.xls", "ab.xls", "ab.xls"},
        {"Заказы", "Заказы.xls", "Заказы.xls", "Заказы.xls"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + c.existing);
        // A folder for each case: the "orders" of one would otherwise be found by the next, which
        // expects "orders.xls" to be taken.
        TestFolder own;
        TRules rules(own.Path(), office);
        WriteBytes(own / c.existing, "processed rows");
        rules.workbookNameEdit->setText(c.typed);
        rules.subjectEdit->setText(QStringLiteral("Заявка"));
        rules.SetFieldLines({"EMAIL"});
        const qsizetype before = messages.Messages().size();
        rules.saveButton->click();

        EXPECT_EQ(messages.Messages().mid(before),
                  QStringList{QStringLiteral("Правила обработки сохранены!")});
        EXPECT_EQ(rules.workbookNameEdit->text(), c.field);
        EXPECT_EQ(ReadBytes(own / c.existing), "processed rows");
        // A sender left empty still gets its line, "@" and a blank with nothing after it.
        EXPECT_EQ(ReadBytes(own / kRulesFileName),
                  Bytes("& " + c.kept + "\r\n# Заявка\r\n@ \r\n* EMAIL\r\n"));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(own.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        // Exactly two files, so no empty workbook was made beside the one that was found.
        std::vector<std::string> expected = {c.existing, kRulesFileName};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST_F(RulesCommands, RulesFileThatCannotBeWrittenIsReportedAndTheDialogStaysOpen) {
    WriteBytes(folder / "orders.xls", "workbook");
    // A directory in the place of the rules file makes the writing fail whatever rights the tests
    // run with, which taking away write permission would not do for root.
    std::filesystem::create_directory(folder / kRulesFileName);
    Fill("orders.xls", "Заявка", "", {"Город"});
    dialog.saveButton->click();

    // An ASSERT, since the next check reads the first message and needs it to exist.
    ASSERT_EQ(messages.Messages().size(), 1);
    EXPECT_THAT(messages.Messages()[0].toStdString(),
                ::testing::HasSubstr("Не удалось записать файл " + folder / kRulesFileName));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{kRulesFileName, "orders.xls"}));
}

// The test looks at the last three characters and not at a dot: "xls" by itself stays as it is,
// while "book.xlsx" ends in "lsx" and becomes "book.xlsx.xls". A name shorter than three
// characters, like "x", is extended too.
TEST(RulesWorkbookName, XlsIsAppendedUnlessTheLastThreeCharactersAreXlsInAnyCase) {
    struct Case {
        std::string name;
        std::string extended;
    } const cases[] = {
        {"orders", "orders.xls"},
        {"orders.xls", "orders.xls"},
        {"Data.Xls", "Data.Xls"},
        {"DATA.XLS", "DATA.XLS"},
        {"ab", "ab.xls"},
        {"x", "x.xls"},
        {"xls", "xls"},
        {"book.xlsx", "book.xlsx.xls"},
        {"orders.ods", "orders.ods.xls"},
        {"Отчёт", "Отчёт.xls"},
        {"Отчёт.XLS", "Отчёт.XLS"},
    };
    for (const Case& c : cases) {
        // The table is in UTF-8 and is converted first, because the function takes and returns the
        // Windows-1251 form the rules use.
        EXPECT_EQ(WithWorkbookExtension(Bytes(QString::fromStdString(c.name))),
                  Bytes(QString::fromStdString(c.extended)))
            << c.name;
    }
}

// The two halves come in different encodings: the folder is a path in UTF-8 already, the name is
// Windows-1251. Decoding both would garble a folder with Cyrillic letters.
TEST(RulesWorkbookName, PathDecodesTheNameButNotTheFolder) {
    EXPECT_EQ(WorkbookPath("/home/пользователь/", Bytes("Отчёт.xls")),
              "/home/пользователь/Отчёт.xls");
}

// Loading the rules file into the dialog.
class RulesDialog : public ::testing::Test {
protected:
    // The application again has to exist before the dialog member is built; these cases leave the
    // dialog hidden, as loading needs no click.
    static void SetUpTestSuite() { TestApplication(); }
    TestFolder folder;
    CalcOffice office;
    TRules dialog{folder.Path(), office};
};

TEST_F(RulesDialog, LoadingReplacesTheFieldListAndOnlyTheFieldsTheFileNames) {
    dialog.workbookNameEdit->setText(QStringLiteral("old.xls"));
    dialog.senderEdit->setText(QStringLiteral("old@sender"));
    dialog.SetFieldLines({"old field"});

    dialog.LoadRulesFile(); // no file: nothing changes
    EXPECT_EQ(dialog.FieldLines(), std::vector<std::string>{"old field"});

    // The file has a subject and two fields but no "&" or "@" line, so the workbook name and the
    // sender must keep their old values. The "%" line is passed over, and the blanks around the
    // values are removed.
    WriteBytes(dialog.RulesFilePath(), "#  \xC7\xE0\xFF\xE2\xEA\xE0 \r\n*   \xC8\xEC\xFF  \r\n% "
                                       "note\r\n* \xC3\xEE\xF0\xEE\xE4:\r\n");
    // Loading again replaces the list: were the lines appended, the second round would already
    // give four of them.
    for (int opening = 0; opening < 3; ++opening) {
        dialog.LoadRulesFile();
        EXPECT_EQ(dialog.FieldLines(),
                  (std::vector<std::string>{"\xC8\xEC\xFF", "\xC3\xEE\xF0\xEE\xE4:"}));
    }
    EXPECT_EQ(dialog.fieldList->toPlainText(), QStringLiteral("Имя\nГород:"));
    EXPECT_EQ(dialog.subjectEdit->text(), QStringLiteral("Заявка"));
    EXPECT_EQ(dialog.workbookNameEdit->text(), QStringLiteral("old.xls"));
    EXPECT_EQ(dialog.senderEdit->text(), QStringLiteral("old@sender"));
}

// Each line is known by its first character and not by its place in the file, so a file put
// together by hand may mix the lines.
TEST_F(RulesDialog, HandMadeFileInAnotherOrderLoadsTheSameValues) {
    const std::string ordered = "& orders.xls\r\n# Order\r\n@ a@b.ru\r\n* One\r\n* Two\r\n";
    const std::string shuffled = "* One\r\n@ a@b.ru\r\n* Two\r\n# Order\r\n& orders.xls\r\n";
    std::vector<QStringList> loaded;
    for (const std::string& content : {ordered, shuffled}) {
        WriteBytes(dialog.RulesFilePath(), content);
        dialog.LoadRulesFile();
        loaded.push_back({dialog.workbookNameEdit->text(), dialog.subjectEdit->text(),
                          dialog.senderEdit->text(), dialog.fieldList->toPlainText()});
    }
    EXPECT_EQ(loaded[0], loaded[1]);
    // Fields keep the order they have among themselves: "One" comes before "Two" in both files,
    // even with the sender's line between them.
    EXPECT_EQ(loaded[0], (QStringList{"orders.xls", "Order", "a@b.ru", "One\nTwo"}));
}

} // namespace
} // namespace velmorant

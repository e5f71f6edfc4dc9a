/*
 * Checks the compose dialog on its own, without the main window and without sending anything. The
 * fixture makes a fresh dialog for each test, after the Qt application exists, and the tests work
 * it through its public widgets. A replaced file name handler stands in for the file chooser.
 */
#include "compose/ui/UnitNewMail.h"
#include "platform/ui/FileDialog.h"
#include "platform/workbook/CalcOffice.h"
#include "tests/platform/ui/GuiTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velmorant {
namespace {

using test::TestApplication;
using test::WaitUntil;

class NewMailDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }
    CalcOffice office;
    TNewMail dialog{office};
};

TEST_F(NewMailDialog, ActivationEmptiesTheStatusPanel) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.SetStatusText(QStringLiteral("Отправлено 3 писем. "));
    // A second window takes the activation away, so that activating the dialog again is a real
    // change and triggers the clearing.
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.hide();
    dialog.activateWindow();
    EXPECT_TRUE(WaitUntil([&] { return dialog.StatusText().isEmpty(); }));
}

TEST_F(NewMailDialog, FileButtonsFillTheirFieldUnlessTheUserCancels) {
    struct Case {
        QPushButton* button;
        QLineEdit* field;
    };
    const Case cases[] = {{dialog.attachmentButton, dialog.attachmentEdit},
                          {dialog.addressWorkbookButton, dialog.addressWorkbookEdit}};
    for (const Case& item : cases) {
        QString answer = QStringLiteral("/home/user/Документы/адреса.xls");
        const OpenFileNameHandler previous =
            SetOpenFileNameHandler([&answer](QWidget*) { return answer; });
        item.button->click();
        EXPECT_EQ(item.field->text(), QStringLiteral("/home/user/Документы/адреса.xls"));
        // An empty name is what a cancelled chooser gives: the path chosen before must stay.
        answer.clear();
        item.button->click();
        EXPECT_EQ(item.field->text(), QStringLiteral("/home/user/Документы/адреса.xls"));
        // The handler refers to the local answer, so it must be replaced before that goes out of
        // scope.
        SetOpenFileNameHandler(previous);
    }
}

TEST_F(NewMailDialog, StartsInOneAddressModeAndTheModesExcludeEachOther) {
    EXPECT_TRUE(dialog.oneAddressButton->isChecked());
    EXPECT_TRUE(dialog.addressListButton->isEnabled());
    dialog.addressListButton->click();
    EXPECT_FALSE(dialog.oneAddressButton->isChecked());
    EXPECT_TRUE(dialog.addressWorkbookEdit->isReadOnly());
    EXPECT_FALSE(dialog.attachmentEdit->isReadOnly());
}

} // namespace
} // namespace velmorant

/*
 * Exercises the replaceable message, dialog and file handlers and the command guard. The fixture
 * shows an owner window that counts its activations; a test notes the count, opens a modal window
 * and waits for the count to rise. ShowMessage and ShowModal block while a real window is open, so
 * the action armed beforehand with WhenModalShown has to close it. The guard tests use a
 * MessageRecorder instead, so no box opens.
 */
#include "platform/ui/CommandGuard.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"
#include "tests/platform/ui/GuiTestSupport.h"

#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmorant {
namespace {

using test::MessageRecorder;
using test::TestApplication;
using test::WaitUntil;
using test::WhenModalShown;

// A window that counts how often it becomes active.
class ActivationCounter : public QWidget {
public:
    int activations = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) {
            ++activations;
        }
        return QWidget::event(event);
    }
};

class Seams : public ::testing::Test {
protected:
    // Runs before a fixture object is built; its owner member is a widget and needs an existing
    // application.
    static void SetUpTestSuite() { TestApplication(); }
    void SetUp() override {
        owner.resize(200, 100);
        owner.show();
        // Waits out the first activation, so it is not mistaken for the one after a modal window
        // closes.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    }
    ActivationCounter owner;
};

TEST_F(Seams, MessageBoxIsTitledVelmorantWithOneOkButtonAndGivesActivationBack) {
    QString title;
    QString text;
    QStringList buttons;
    WhenModalShown([&](QWidget& window) {
        auto& box = dynamic_cast<QMessageBox&>(window);
        title = box.windowTitle();
        text = box.text();
        for (QAbstractButton* button : box.buttons()) {
            buttons.append(button->text());
        }
        box.button(QMessageBox::Ok)->click();
    });
    const int before = owner.activations;
    ShowMessage(QStringLiteral("Почта отправлена!"));
    EXPECT_EQ(title, QStringLiteral("Velmorant"));
    EXPECT_EQ(text, QStringLiteral("Почта отправлена!"));
    EXPECT_EQ(buttons.size(), 1);
    // Activation may arrive as an event after the call has returned, so it is awaited.
    EXPECT_TRUE(WaitUntil([&] { return owner.activations > before; }));
}

TEST_F(Seams, ModalDialogIsRestoredRunAndGivesActivationBack) {
    QDialog dialog(&owner);
    dialog.setWindowState(Qt::WindowMinimized);
    // Starts true so that the check fails if the action never sets it.
    bool wasMinimised = true;
    WhenModalShown([&](QWidget& window) {
        wasMinimised = window.isMinimized();
        dynamic_cast<QDialog&>(window).accept();
    });
    const int before = owner.activations;
    EXPECT_EQ(ShowModal(dialog), QDialog::Accepted);
    EXPECT_FALSE(wasMinimised);
    EXPECT_TRUE(WaitUntil([&] { return owner.activations > before; }));
}

TEST_F(Seams, ReplacedHandlersAreUsedAndRestored) {
    QDialog dialog(&owner);
    {
        MessageRecorder messages;
        int dialogs = 0;
        ModalDialogHandler previousDialog = SetModalDialogHandler([&](QDialog&) {
            ++dialogs;
            // Neither Accepted (1) nor Rejected (0), so it shows that the handler's own result
            // comes back.
            return 7;
        });
        OpenFileNameHandler previousFile =
            SetOpenFileNameHandler([](QWidget*) { return QStringLiteral("/tmp/a.xls"); });
        ShowMessage(QStringLiteral("one"));
        EXPECT_EQ(ShowModal(dialog), 7);
        EXPECT_EQ(AskOpenFileName(&owner), QStringLiteral("/tmp/a.xls"));
        EXPECT_EQ(messages.Messages(), QStringList{QStringLiteral("one")});
        EXPECT_EQ(dialogs, 1);
        // Put back before the block ends, since the dialog handler holds a reference to the local
        // counter.
        SetModalDialogHandler(previousDialog);
        SetOpenFileNameHandler(previousFile);
    }
    // Back to the real message box.
    bool shown = false;
    WhenModalShown([&](QWidget& window) {
        shown = true;
        dynamic_cast<QMessageBox&>(window).accept();
    });
    ShowMessage(QStringLiteral("two"));
    EXPECT_TRUE(shown);
}

TEST(CommandGuard, ShowsTheErrorAndTakesTheBusyCursorAway) {
    TestApplication();
    struct Case {
        std::function<void()> command;
        QStringList messages;
    };
    // The third text is not valid UTF-8, so its bytes are read as Windows-1251: ED E5 F2 gives
    // "нет". The last case throws an int, which carries no text, and gets a general message.
    const Case cases[] = {
        {[] {}, {}},
        {[] { throw std::runtime_error("Нет связи"); }, {QStringLiteral("Нет связи")}},
        {[] { throw std::runtime_error("-ERR \xED\xE5\xF2"); }, {QStringLiteral("-ERR нет")}},
        {[] { throw 42; }, {QStringLiteral("Неизвестная ошибка")}},
    };
    for (const Case& item : cases) {
        MessageRecorder messages;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors stack; with two set, a guard that restored only one would fail the
        // check for a null cursor.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        RunGuarded(item.command);
        EXPECT_EQ(messages.Messages(), item.messages);
        if (item.messages.isEmpty()) {
            EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        } else {
            EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        }
        // A command that succeeds leaves both cursors set, so they are removed before the next
        // case.
        while (QGuiApplication::overrideCursor() != nullptr) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
}

TEST(CommandGuard, GuardedHandlerKeepsTheEventLoopAlive) {
    TestApplication();
    MessageRecorder messages;
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, &button,
                     Guarded([] { throw std::runtime_error("сбой"); }));
    button.click();
    // click() calls the handler directly, so a second recorded message shows that it still works
    // after the first exception.
    button.click();
    EXPECT_EQ(messages.Messages(), (QStringList{QStringLiteral("сбой"), QStringLiteral("сбой")}));
}

} // namespace
} // namespace velmorant

/*
 * Runs dialogs through the installed handler or, when none is set, through RunDialog, which
 * prepares the dialog, waits for it and restores the activation. A handler gets the dialog as it
 * is, neither restored nor centred.
 */
#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <utility>

namespace velmorant {

namespace {

ModalDialogHandler& CurrentHandler() {
    static ModalDialogHandler handler;
    return handler;
}

void CentreOnScreen(QWidget& window) {
    QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar and borders, so the whole window is centred, within the
    // screen area that panels leave free.
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

int RunDialog(QDialog& dialog) {
    QPointer<QWidget> owner = QApplication::activeWindow();
    if (dialog.windowState() & Qt::WindowMinimized) {
        // Clears only the minimised bit, so a maximised state is kept.
        dialog.setWindowState(dialog.windowState() & ~Qt::WindowMinimized);
    }
    // A dialog already on the screen keeps the place it has.
    if (!dialog.isVisible()) {
        CentreOnScreen(dialog);
    }
    const int result = dialog.exec();
    ReturnActivationTo(owner);
    return result;
}

} // namespace

int ShowModal(QDialog& dialog) {
    const ModalDialogHandler& handler = CurrentHandler();
    return handler ? handler(dialog) : RunDialog(dialog);
}

ModalDialogHandler SetModalDialogHandler(ModalDialogHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

void ReturnActivationTo(QWidget* window) {
    // Does nothing for a null, hidden or already active window, nor while another modal window is
    // open, so the activation is not pulled from a dialog that still waits for an answer.
    if (window != nullptr && window->isVisible() && !window->isActiveWindow() &&
        QApplication::activeModalWidget() == nullptr) {
        window->activateWindow();
    }
}

} // namespace velmorant

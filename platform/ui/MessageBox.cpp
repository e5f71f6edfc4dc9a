/*
 * Shows a text through the installed handler or, when none is set, in a modal box. The handler is
 * one for the whole program, so whoever replaces it should put back the one that SetMessageHandler
 * returned.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <utility>

namespace velmorant {

namespace {

MessageHandler& CurrentHandler() {
    static MessageHandler handler;
    return handler;
}

void ShowMessageBox(const QString& text) {
    // Remembered before the box opens, since the box itself becomes the active window. The
    // QPointer turns null if that window is destroyed meanwhile.
    QPointer<QWidget> owner = QApplication::activeWindow();
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), text,
                    QMessageBox::Ok, owner);
    box.exec();
    ReturnActivationTo(owner);
}

} // namespace

void ShowMessage(const QString& text) {
    const MessageHandler& handler = CurrentHandler();
    if (handler) {
        handler(text);
    } else {
        ShowMessageBox(text);
    }
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

} // namespace velmorant

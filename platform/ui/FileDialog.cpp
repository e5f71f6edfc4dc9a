/*
 * Asks for a file through the installed handler or, when none is set, through Qt's dialog, and
 * then hands the activation back.
 */
#include "platform/ui/FileDialog.h"

#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <utility>

namespace velmorant {

namespace {

// Created on first use, so it is ready however early a handler is set.
OpenFileNameHandler& CurrentHandler() {
    static OpenFileNameHandler handler;
    return handler;
}

} // namespace

QString AskOpenFileName(QWidget* parent) {
    const OpenFileNameHandler& handler = CurrentHandler();
    if (handler) {
        return handler(parent);
    }
    // The window may be destroyed while the dialog runs; the QPointer then turns null, which
    // ReturnActivationTo accepts.
    QPointer<QWidget> owner = QApplication::activeWindow();
    const QString path = QFileDialog::getOpenFileName(parent);
    ReturnActivationTo(owner);
    return path;
}

OpenFileNameHandler SetOpenFileNameHandler(OpenFileNameHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

} // namespace velmorant

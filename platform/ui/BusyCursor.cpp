/*
 * Qt keeps override cursors on a stack. The wait cursor is pushed only when the stack is empty and
 * clearing pops it bare, so calls need not be paired.
 */
#include "platform/ui/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace velmorant {

void SetBusyCursor(bool busy) {
    if (busy) {
        if (QGuiApplication::overrideCursor() == nullptr) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
        return;
    }
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace velmorant

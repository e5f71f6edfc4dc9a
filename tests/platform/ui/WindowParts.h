#pragma once

// A window's own controls found by object name, as a screen reader or a test tool finds them.
// The search goes through the window's children, nearest first, but not into its dialogs, which
// are windows of their own with names of their own.

#include <QDialog>
#include <QList>
#include <QObject>
#include <stdexcept>
#include <string>

namespace velmorant::test {

template <typename Control>
Control* Part(const QObject& window, const char* name) {
    QList<QObject*> level = window.children();
    while (!level.isEmpty()) {
        QList<QObject*> next;
        for (QObject* child : level) {
            if (qobject_cast<QDialog*>(child) != nullptr) {
                continue;
            }
            auto* control = qobject_cast<Control*>(child);
            if (control != nullptr && child->objectName() == QLatin1String(name)) {
                return control;
            }
            next.append(child->children());
        }
        level = next;
    }
    throw std::logic_error(std::string("the window has no control named ") + name);
}

// The window's dialog of a class.
template <typename Dialog>
Dialog* DialogOf(const QObject& window) {
    auto* dialog = window.findChild<Dialog*>(QString(), Qt::FindDirectChildrenOnly);
    if (dialog == nullptr) {
        throw std::logic_error("the window has no such dialog");
    }
    return dialog;
}

} // namespace velmorant::test

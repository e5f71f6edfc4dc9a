#pragma once

// Building blocks of the windows. Every named window, control and action carries its name as
// object name and, for widgets, as accessible description, so tests and screen readers find it
// by that name while its caption stays its accessible name.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <type_traits>

namespace velmorant {

template <typename Object>
Object* Named(Object* object, const char* name) {
    object->setObjectName(QString::fromLatin1(name));
    if constexpr (std::is_base_of_v<QWidget, Object>) {
        object->setAccessibleDescription(QString::fromLatin1(name));
    }
    return object;
}

// A label at left,top sized to its caption; a positive width widens it.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                  int width = 0);
// A one-line edit box of the usual height.
QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width);
// A push button with caption and a standard picture; it never becomes the default button, so
// Enter in a field does not run it.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption,
                        QStyle::StandardPixmap picture);
// Window decorations of every window of the program: system menu, minimise and close buttons,
// no maximise button.
void SetWindowButtons(QWidget* window, Qt::WindowType kind);

} // namespace velmorant

/*
 * Creates named child widgets and sets window decorations. Each new widget belongs to its parent,
 * which deletes it under Qt's ownership rules, so callers must not delete the returned pointer
 * while the parent lives.
 */
#include "platform/ui/Controls.h"

namespace velmorant {

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top,
                  int width) {
    auto* label = Named(new QLabel(QString::fromUtf8(caption), parent), name);
    label->move(left, top);
    // Must precede the resize, which keeps the height found here. A positive width then replaces
    // the caption's own width.
    label->adjustSize();
    if (width > 0) {
        label->resize(width, label->height());
    }
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width) {
    auto* edit = Named(new QLineEdit(parent), name);
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption,
                        QStyle::StandardPixmap picture) {
    auto* button = Named(new QPushButton(QString::fromUtf8(caption), parent), name);
    // The parent's style supplies the icon, so parent must not be null here. Placing the button is
    // left to the caller.
    button->setIcon(parent->style()->standardIcon(picture));
    button->setAutoDefault(false);
    return button;
}

void SetWindowButtons(QWidget* window, Qt::WindowType kind) {
    // CustomizeWindowHint switches off the default decorations, so only those listed appear.
    // setWindowFlags hides a visible window, so call this before showing it.
    window->setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
}

} // namespace velmorant

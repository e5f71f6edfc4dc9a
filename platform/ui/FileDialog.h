#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmorant {

// Asks the user for an existing file with the system's file-open dialog (no filter, no title, no
// start folder). Returns its full path, or an empty string when the user cancels.
QString AskOpenFileName(QWidget* parent);

using OpenFileNameHandler = std::function<QString(QWidget*)>;

// Replaces the dialog (tests answer it); an empty handler brings the dialog back. Returns the
// handler that was set before.
OpenFileNameHandler SetOpenFileNameHandler(OpenFileNameHandler handler);

} // namespace velmorant

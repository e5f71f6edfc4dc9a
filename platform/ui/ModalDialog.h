#pragma once

#include <functional>

class QDialog;
class QWidget;

namespace velmorant {

// Opens a dialog modally: restored first if it is minimised, centred on the screen, run with
// exec(). Returns exec()'s result when the dialog closes, and gives the activation back to the
// window that was active before.
int ShowModal(QDialog& dialog);

using ModalDialogHandler = std::function<int(QDialog&)>;

// Replaces how dialogs are run (tests script or close them); an empty handler brings exec()
// back. Returns the handler that was set before.
ModalDialogHandler SetModalDialogHandler(ModalDialogHandler handler);

// Makes the window active again after a modal window over it has closed. Window managers do
// this by themselves; platforms without one (offscreen) need the request.
void ReturnActivationTo(QWidget* window);

} // namespace velmorant

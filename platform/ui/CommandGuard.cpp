/*
 * Runs a command and turns an exception from it into a message to the user. Being noexcept,
 * RunGuarded ends the program if showing that message throws in turn.
 */
#include "platform/ui/CommandGuard.h"

#include "platform/ui/BusyCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"

#include <exception>

namespace velmorant {

namespace {

void ShowError(const QString& text) {
    // Comes first because the message box waits for the user, and the hourglass would stay over it
    // meanwhile.
    SetBusyCursor(false);
    ShowMessage(text);
}

} // namespace

void RunGuarded(const std::function<void()>& command) noexcept {
    try {
        command();
    } catch (const std::exception& error) {
        ShowError(ErrorMessageText(error));
    } catch (...) {
        ShowError(QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace velmorant

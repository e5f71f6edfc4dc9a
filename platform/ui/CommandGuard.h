#pragma once

// Qt does not let exceptions cross its event loop, so every command handler runs inside this
// wrapper: an error that ends the command is shown to the user and the program goes on.

#include <functional>
#include <utility>

namespace velmorant {

// Runs the command. An exception that escapes it is shown with ShowMessage (see
// ErrorMessageText), after the busy cursor the command may have set is taken away.
void RunGuarded(const std::function<void()>& command) noexcept;

// A handler for connect() that runs the callable through RunGuarded.
template <typename Command>
auto Guarded(Command command) {
    return [command = std::move(command)]() { RunGuarded(command); };
}

} // namespace velmorant

#pragma once

#include <QString>
#include <functional>

namespace velmorant {

inline constexpr char kApplicationTitle[] = "Velmorant";

// Every message of the program to the user: a modal box titled "Velmorant" with the text and
// one OK button, over the active window. Returns when the box is closed.
void ShowMessage(const QString& text);

using MessageHandler = std::function<void(const QString&)>;

// Replaces how messages are shown (tests record them); an empty handler brings the message box
// back. Returns the handler that was set before.
MessageHandler SetMessageHandler(MessageHandler handler);

} // namespace velmorant

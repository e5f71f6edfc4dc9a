#include "platform/ui/CommandGuard.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"

#include <QGuiApplication>
#include <exception>

namespace velmorant {

namespace {

void ShowError(const QString& text) {
    while (QGuiApplication::overrideCursor() != nullptr) {
        QGuiApplication::restoreOverrideCursor();
    }
    ShowMessage(text);
}

} // namespace

void RunGuarded(const std::function<void()>& command) noexcept {
    try {
        command();
    } catch (const std::exception& error) {
        ShowError(ErrorMessageText(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("Неизвестная ошибка"));
    }
}

} // namespace velmorant

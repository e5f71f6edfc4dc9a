/*
 * Lets GUI tests run with nobody at the screen. A recorder installs its handler when constructed
 * and puts the previous one back when destroyed, so nested recorders must end in reverse order.
 * WhenModalShown lets the real window open and acts on it from a timer.
 */
#include "tests/platform/ui/GuiTestSupport.h"

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <memory>

namespace velmorant::test {

QApplication& TestApplication() {
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "velmorant-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        auto* created = new QApplication(argc, argv);
        // Tests close main windows; that must not end event loops of later steps.
        QApplication::setQuitOnLastWindowClosed(false);
        return created;
    }();
    return *application;
}

MessageRecorder::MessageRecorder()
    : previous_(SetMessageHandler([this](const QString& text) { messages_.append(text); })) {}

MessageRecorder::~MessageRecorder() {
    SetMessageHandler(previous_);
}

DialogRecorder::DialogRecorder(Script script)
    : previous_(SetModalDialogHandler([this, script](QDialog& dialog) {
          opened_.append(dialog.objectName());
          return script ? script(dialog) : int{QDialog::Rejected};
      })) {}

DialogRecorder::~DialogRecorder() {
    SetModalDialogHandler(previous_);
}

bool WaitUntil(const std::function<bool()>& predicate, int milliseconds) {
    return QTest::qWaitFor(predicate, milliseconds);
}

void WhenModalShown(std::function<void(QWidget&)> action) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action = std::move(action)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || !modal->isActiveWindow()) {
            return;
        }
        // Stopped before the action, which may run an event loop in which the timer would fire
        // again.
        timer->stop();
        // Deferred because this lambda belongs to the timer's connection and is still running.
        timer->deleteLater();
        action(*modal);
    });
    timer->start();
}

} // namespace velmorant::test

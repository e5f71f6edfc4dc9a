#pragma once

// What GUI tests share: the one application object (offscreen), recorders for the message and
// dialog seams, and a way to act on a modal window while it runs.

#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalDialog.h"

#include <QApplication>
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

namespace velmorant::test {

// Creates the application on first use.
QApplication& TestApplication();

// Records every message instead of showing it.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    const QStringList& Messages() const { return messages_; }

private:
    QStringList messages_;
    MessageHandler previous_;
};

// Records which dialogs were opened, runs the script on each instead of exec(), and returns
// the script's result.
class DialogRecorder {
public:
    using Script = std::function<int(QDialog&)>;
    explicit DialogRecorder(Script script = {});
    ~DialogRecorder();
    const QStringList& Opened() const { return opened_; }

private:
    QStringList opened_;
    ModalDialogHandler previous_;
};

// Waits (processing events) until the predicate holds; false after the time limit.
bool WaitUntil(const std::function<bool()>& predicate, int milliseconds = 5000);

// Runs the action on the next modal window that is shown (a dialog run by exec() or a message
// box), once it is the active modal widget. Call it before starting what opens the window.
void WhenModalShown(std::function<void(QWidget&)> action);

} // namespace velmorant::test

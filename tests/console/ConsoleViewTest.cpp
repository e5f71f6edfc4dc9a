#include "console/ConsoleView.h"

#include "processing/ProcessingRun.h"

#include <gtest/gtest.h>
#include <sstream>

namespace velmorant {
namespace {

TEST(ConsoleView, MessagesAreLinesAndProgressIsALinePerHundredLetters) {
    std::ostringstream out;
    ConsoleView view(out, {});
    view.ShowMessage("Нет соединения с интернетом!");
    view.ShowMessage("Писем оставлено на сервере: 1.\nПисьмо 3 от b@example.org: причина\n");
    view.SetStatusText("Обработка писем...");
    view.ShowProgress(250);
    for (int letter = 0; letter < 250; ++letter) {
        view.StepProgress();
    }
    EXPECT_EQ(out.str(), "Нет соединения с интернетом!\n"
                         "Писем оставлено на сервере: 1.\nПисьмо 3 от b@example.org: причина\n"
                         "Прочитано писем: 100 из 250\n"
                         "Прочитано писем: 200 из 250\n"
                         "Прочитано писем: 250 из 250\n");
}

// What a letter names itself by reaches the terminal without its control characters: an escape
// sequence in a subject or an attachment name sets no title and clears no screen.
TEST(ConsoleView, LettersControlCharactersNeverReachTheTerminal) {
    std::ostringstream out;
    ConsoleView view(out, {});
    view.ShowMessage(LeftLettersMessage(
        {{2, "x\x1B]0;owned\x07@example.org", "не удалось прочитать вложение «a\x1B[2J.hqx»"}}));
    EXPECT_EQ(out.str(),
              "Писем оставлено на сервере: 1.\nПисьмо 2 от x\uFFFD]0;owned\uFFFD@example.org: "
              "не удалось прочитать вложение «a\uFFFD[2J.hqx»\n");
}

} // namespace
} // namespace velmorant

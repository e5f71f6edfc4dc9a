#include "console/ProcessCommand.h"

#include "base/CommandRefused.h"
#include "console/ConsoleView.h"
#include "mailbox/MailServerConnection.h"
#include "mailbox/MailboxSession.h"
#include "platform/system/TextFile.h"
#include "platform/workbook/CalcOffice.h"
#include "processing/ProcessingRun.h"
#include "processing/ResultWorkbook.h"
#include "processing/RulesFile.h"
#include "settings/SettingsFile.h"
#include "text/ErrorText.h"
#include "text/TerminalText.h"
#include "text/Trim.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <ostream>
#include <sys/stat.h>
#include <vector>

namespace velmorant {

namespace {

std::string Joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

bool IsFolder(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The closing line. A run that ended early wrote no row (or, when only the goodbye failed, its
// error said what became of the rows), so it counts only what was read.
void WriteSummary(std::ostream& out, const ProcessingRun& run, bool endedEarly) {
    const RunCounts& counts = run.Counts();
    if (endedEarly) {
        out << "Итог (обработка не завершена): писем на сервере " << counts.listed << ", отобрано "
            << counts.picked << ".\n";
    } else {
        out << "Итог: писем на сервере " << counts.listed << ", отобрано " << counts.picked
            << ", записано в книгу " << counts.written;
        if (counts.alreadyWritten > 0) {
            out << ", уже были в книге и только удалены " << counts.alreadyWritten;
        }
        out << ", оставлено на сервере " << run.LeftLetters().size() << ".\n";
    }
    if (!counts.lettersIdentified) {
        out << kNoLetterIdsMessage << '\n';
    }
    out.flush();
}

// The tests of a run killed part way name the step in VELMORANT_TEST_KILL_AT (RunStepName); the
// process then dies there as a power cut or a kill -9 would end it.
void StopAtNamedStep(ProcessingRun& run) {
    const char* named = std::getenv("VELMORANT_TEST_KILL_AT");
    if (named == nullptr) {
        return;
    }
    if (const std::optional<RunStep> step = RunStepNamed(named)) {
        run.SetStepHook([step](RunStep reached) {
            if (reached == *step) {
                ::raise(SIGKILL);
            }
        });
    }
}

} // namespace

int RunProcessCommand(const std::string& folderArgument, std::ostream& out, InternetProbe online) {
    std::string folder = folderArgument.empty() ? "." : folderArgument;
    if (!IsFolder(folder)) {
        out << "velmorant: папка " << folder << " не найдена.\n";
        return kNoFolderStatus;
    }
    // The office opens the workbook by an absolute file URL.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (!error) {
        folder = absolute.lexically_normal().string();
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    try {
        const std::string settingsPath = folder + kSettingsFileName;
        if (!FileExists(settingsPath)) {
            out << "velmorant: в папке " << folder << " нет файла настроек " << kSettingsFileName
                << ". Задайте настройки соединения в окне программы.\n";
            return kNotConfiguredStatus;
        }
        const ConnectionSettings settings = ReadSettingsFile(settingsPath);
        if (settings.passwordUnreadable) {
            out << kPasswordUnreadableMessage << " (Файл " << settingsPath << ".)\n";
            return kNotConfiguredStatus;
        }
        // The run reads the mailbox alone: the outgoing server is for sending.
        const std::vector<std::string> missing = MissingSettings(settings, ServersNeeded::Incoming);
        if (!missing.empty()) {
            out << kMissingSettingsMessage << "Не заданы: " << Joined(missing) << " (файл "
                << settingsPath << ").\n";
            return kNotConfiguredStatus;
        }
        const auto rules = ReadRulesFile(folder + kRulesFileName);
        if (!rules) {
            out << kNoRulesFileMessage << '\n';
            return kNotConfiguredStatus;
        }
        const std::string workbookName = CollectRules(*rules).workbookName.value_or("");
        if (TrimView(workbookName).empty()) {
            out << "В файле " << kRulesFileName
                << " не указана рабочая книга. Определите правила обработки!\n";
            return kNotConfiguredStatus;
        }

        ConsoleView view(out, settings);
        MailboxSession session(folder);
        if (online) {
            session.Connection().SetInternetProbe(std::move(online));
        }
        // Started by the run once a letter needs a row; ended with this scope, whichever way
        // the run ends, so no office outlives the command.
        CalcOffice office;
        SpreadsheetResultWorkbook workbook(office);
        ProcessingRun run(view, session, workbook, folder, RunStarter::Command);
        StopAtNamedStep(run);
        try {
            run.Run(workbookName);
        } catch (const CommandRefused& refusal) {
            // Nothing was read: there is nothing to sum up.
            view.ShowMessage(refusal.what());
            return kRunEndedEarlyStatus;
        } catch (const std::exception& failure) {
            out << TerminalText(ErrorText(failure), true) << '\n';
            WriteSummary(out, run, true);
            return kRunEndedEarlyStatus;
        }
        WriteSummary(out, run, false);
        return run.LeftLetters().empty() ? 0 : kLettersLeftStatus;
    } catch (const std::exception& failure) {
        out << "velmorant: " << TerminalText(ErrorText(failure), true) << '\n';
        return kRunEndedEarlyStatus;
    }
}

} // namespace velmorant

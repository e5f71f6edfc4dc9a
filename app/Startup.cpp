#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "console/ProcessCommand.h"
#include "console/ProcessTimer.h"
#include "platform/system/DataFolder.h"
#include "platform/system/ExecutableFolder.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"
#include "text/ErrorText.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <exception>
#include <filesystem>
#include <iostream>

namespace velmorant {

void PrepareApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("velmorant"));
    // An empty display name keeps Qt from appending one to every window title.
    application.setApplicationDisplayName(QString());
    application.setDesktopFileName(QStringLiteral("example.velmorant.Velmorant"));
    application.setWindowIcon(QIcon(QStringLiteral(":/velmorant/velmorant.svg")));
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

std::string ProgramDataFolder() {
    return DataFolder(ExecutableFolder(), VELMORANT_INSTALLED_BINARY_FOLDER);
}

namespace {

// The commands that work without a window, and so without a QApplication: the processing run
// and its timer. Their messages go to stderr, where the journal finds them under systemd.
int RunWithoutWindow(const CommandLine& commandLine) {
    try {
        switch (commandLine.action()) {
        case CommandLine::Action::Process:
            if (commandLine.processFolder().empty()) {
                std::string folder;
                try {
                    folder = ProgramDataFolder();
                } catch (const std::exception& failure) {
                    std::cerr << "velmorant: " << ErrorText(failure) << '\n';
                    return kRunEndedEarlyStatus;
                }
                return RunProcessCommand(folder, std::cerr);
            }
            return RunProcessCommand(commandLine.processFolder(), std::cerr);
        case CommandLine::Action::InstallTimer: {
            // The timer runs this very program on the folder it would use now, both absolute.
            const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
            return InstallProcessTimer(commandLine.timerMinutes(), executable, ProgramDataFolder(),
                                       std::cerr);
        }
        case CommandLine::Action::RemoveTimer:
            return RemoveProcessTimer(std::cerr);
        default:
            return commandLine.RunConsoleAction(std::cout, std::cerr, ProgramDataFolder);
        }
    } catch (const std::exception& failure) {
        std::cerr << "velmorant: " << ErrorText(failure) << '\n';
        return 1;
    }
}

} // namespace

int RunVelmorant(int argc, char** argv) {
    const CommandLine commandLine(argc, argv);
    if (commandLine.action() != CommandLine::Action::OpenWindow) {
        return RunWithoutWindow(commandLine);
    }
    QApplication application(argc, argv);
    PrepareApplication(application);
    try {
        TMain main(ProgramDataFolder());
        main.show();
        // Without a window manager nobody else makes the window active, and activation is
        // what loads the settings.
        main.activateWindow();
        return QApplication::exec();
    } catch (const std::exception& error) {
        ShowMessage(ErrorMessageText(error));
        return 1;
    }
}

} // namespace velmorant

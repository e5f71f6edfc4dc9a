#include "app/Startup.h"

#include "app/CommandLine.h"
#include "app/Unit1.h"
#include "platform/system/DataFolder.h"
#include "platform/system/ExecutableFolder.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <exception>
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

int RunVelmorant(int argc, char** argv) {
    const CommandLine commandLine(argc, argv);
    if (commandLine.action() != CommandLine::Action::OpenWindow) {
        return commandLine.RunConsoleAction(std::cout, std::cerr, ProgramDataFolder);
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

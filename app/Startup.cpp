#include "app/Startup.h"

#include "app/Unit1.h"
#include "platform/system/ExecutableFolder.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WidgetText.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

namespace velmorant {

void PrepareApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("velmorant"));
    // An empty display name keeps Qt from appending one to every window title.
    application.setApplicationDisplayName(QString());
    application.setDesktopFileName(QStringLiteral("velmorant"));
    application.setWindowIcon(QIcon(QStringLiteral(":/velmorant/velmorant.svg")));
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

int RunVelmorant(int argc, char** argv) {
    QApplication application(argc, argv);
    PrepareApplication(application);
    try {
        TMain main(ExecutableFolder());
        main.show();
        // Without a window manager nobody else makes the window active, and activation is
        // what loads the settings.
        main.activateWindow();
        return QApplication::exec();
    } catch (const std::exception& error) {
        ShowMessage(ErrorMessageText(error.what()));
        return 1;
    }
}

} // namespace velmorant

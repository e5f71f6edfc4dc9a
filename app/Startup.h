#pragma once

class QApplication;

namespace velmorant {

// Gives the application its title and icon and loads Qt's Russian translations, so standard
// buttons and file dialogs speak Russian.
void PrepareApplication(QApplication& application);

// Starts the program: creates its windows, shows the main window and runs until it is closed.
// Returns the process exit code.
int RunVelmorant(int argc, char** argv);

} // namespace velmorant

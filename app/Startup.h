#pragma once

#include <string>

class QApplication;

namespace velmorant {

// Gives the application its title and icon and loads Qt's Russian translations, so standard
// buttons and file dialogs speak Russian.
void PrepareApplication(QApplication& application);

// The folder of the program's data files, ending in "/": beside the executable, or the user's
// data folder when the executable runs from the folder it was built to be installed to
// (platform/system/DataFolder.h). Throws std::runtime_error when it cannot be found or made.
std::string ProgramDataFolder();

// Starts the program. An option of its own (CommandLine.h) is carried out without a window or
// display; otherwise it creates its windows, shows the main window and runs until it is closed.
// Returns the process exit code.
int RunVelmorant(int argc, char** argv);

} // namespace velmorant

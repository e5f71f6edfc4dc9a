#pragma once

#include <string>

namespace velmorant {

// The folder that holds the running executable, as a UTF-8 path ending in "/". Every data file
// of the program is this folder followed by a fixed name. Throws std::runtime_error when the
// system does not tell where the executable is.
std::string ExecutableFolder();

} // namespace velmorant

#pragma once

#include <string>

namespace velmorant {

// Whether another program holds the workbook at path. False when no file exists there. True
// when the file cannot be opened for reading and writing, when a spreadsheet program's lock
// file stands beside it (".~lock.NAME#" of LibreOffice, "~$NAME" of Excel), or when any open
// file description (another process, or another open of this one) holds an fcntl lock on it.
bool IsFileInUse(const std::string& path);

} // namespace velmorant

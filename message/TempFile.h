#pragma once

// Names and creation of temporary content files: "Vlm" + 8 upper-case hexadecimal digits +
// ".tmp" in the temporary folder.

#include "base/IdException.h"
#include "base/UniqueFd.h"

#include <string>

namespace velmorant {

// The temporary folder ($TMPDIR, else /tmp) with a final "/", read once at first use.
const std::string& TempFolder();

// A full path that names no existing file. The file is not created, so another process may
// take the name before the caller does; CreateTempFile closes that gap.
std::string MakeTempFileName();

struct TempFile {
    std::string path;
    UniqueFd fd; // open for writing, mode 0600
};

// Creates a new file with a MakeTempFileName name exclusively (never through a symbolic link),
// moving on to the next name when one is taken. Throws EIdException when no file can be made.
TempFile CreateTempFile();

// The name rule itself, for a given base (folder + "Vlm") and counter.
std::string TempFileNameFor(const std::string& base, unsigned counter);

} // namespace velmorant

#pragma once

#include <functional>
#include <string>

namespace velmorant {

class CalcDocument;

// Writes the document to path in the format its extension names (SaveFilter.h): first to a
// temporary file beside the target, flushed to disk, then renamed over the target, so that a
// crash or a failed save never leaves a half-written workbook. An empty temporary file is a
// failed save; check, when given, is called with the temporary file's path before the rename
// and fails the save by throwing (EWorkbookError gets the path put before its message, any
// other exception is passed on as it is). A replaced file keeps its permissions; a new
// one is readable by the user alone. The user's password key (SecretProtection.h) is never
// written over. On failure throws EWorkbookError naming the path; the old file stays as it was
// and no temporary file is left behind.
void SaveWorkbookAs(CalcDocument& document, const std::string& path,
                    const std::function<void(const std::string& written)>& check = nullptr);

} // namespace velmorant

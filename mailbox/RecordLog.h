#pragma once

// The two record files of the program, the archive of saved letters (LettersFrom.txt) and the log
// of sent letters (LettersTo.txt): Windows-1251 text with CR LF, records appended one by one,
// each file bounded in size. Records are never dropped: a full file is put aside under a new name
// and a new file begun.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmorant {

// The rule of 58 hyphens that opens and closes every record.
inline constexpr char kRecordRule[] = "----------------------------------------------------------";

// One record's bytes: the rule without a line end, a line "LABEL: VALUE" for each heading (the
// label given in UTF-8 without its ": ", the value in Windows-1251), an empty line, the text
// lines and a closing rule, every line ended by CR LF.
using RecordHeading = std::pair<const char*, std::string>;
std::string FormatRecord(const std::vector<RecordHeading>& headings,
                         const std::vector<std::string>& lines);

// A file is appended to while it is smaller than this (3000 blocks of 128 bytes, plus the block
// the rounding down lets in).
inline constexpr std::uintmax_t kRecordLogBound = 384128;

// When an appended record reaches the disk. A record handed to the system outlives a crash of the
// program either way; only a power loss can take records not yet synced.
enum class RecordSync {
    // Before AppendRecord returns: for a record of its own, such as one user action.
    EachRecord,
    // Left to the caller, who appends a run of records and ends it with SyncRecordFile.
    Caller,
};

// Appends the record to the file at path (UTF-8), creating the file when missing. A file that has
// reached the bound is first synced and renamed to the next free "NAME.1.txt", "NAME.2.txt" ...
// beside it and the record starts a new file. The record is written whole or not at all: on a
// failure the file is cut back to its old length and std::runtime_error naming the file is
// thrown. Returns the path of the file put aside, or "" when none was.
std::string AppendRecord(const std::string& path, std::string_view record,
                         RecordSync sync = RecordSync::EachRecord);

// Syncs the file at path to the disk, ending a run of records appended with RecordSync::Caller.
// Throws std::runtime_error naming the file when it cannot be opened or synced.
void SyncRecordFile(const std::string& path);

} // namespace velmorant

#pragma once

// The log of sent letters, LettersTo.txt in the program's folder: one record per letter the
// server accepted, in Windows-1251 with CR LF line ends.

#include "mailbox/RecordLog.h"

#include <string>
#include <vector>

namespace velmorant {

inline constexpr char kSentLettersLogName[] = "LettersTo.txt";

// One record's texts, all Windows-1251.
struct SentLetterRecord {
    // Local date and time of sending (LocalDateTimeText).
    std::string sentAt;
    // The sender address of the letter.
    std::string from;
    // The letter's recipient list as text.
    std::string to;
    // The subject as typed.
    std::string subject;
    // The attachment path as typed.
    std::string attachment;
    std::vector<std::string> lines;
};

// The record's bytes: a rule of 58 hyphens without line end, "Отправлено: " with the date, the
// sender, recipients, subject and attachment lines, an empty line, the text lines and a closing
// rule, each line ended by CR LF.
std::string FormatSentLetterRecord(const SentLetterRecord& record);

// Appends the record to LettersTo.txt in the folder (ending in "/"); a full log is put aside
// first under the next free "LettersTo.N.txt". Throws std::runtime_error naming the file when
// the record could not be written.
// With RecordSync::Caller the record is not synced to the disk; SyncSentLettersLog does that once
// for a run of letters.
void SaveLetterTo(const std::string& folder, const SentLetterRecord& record,
                  RecordSync sync = RecordSync::EachRecord);

// Syncs LettersTo.txt in the folder to the disk. Throws std::runtime_error naming the file when
// that fails.
void SyncSentLettersLog(const std::string& folder);

// Now as the user's locale writes it: its short date format, a blank and its long time format
// without a time zone name, in Windows-1251.
std::string LocalDateTimeText();

} // namespace velmorant

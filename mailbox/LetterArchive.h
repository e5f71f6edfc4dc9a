#pragma once

// The archive of saved letters (LettersFrom.txt) and the reply: both take the session's shown
// letter, with its date written in the session's month names as the window shows it.

#include <string>
#include <vector>

namespace velmorant {

class MailboxSession;
class MailboxView;

inline constexpr char kArchiveFileName[] = "LettersFrom.txt";

// One archive record of the shown letter, in Windows-1251 with CR LF. A character the code page
// has not got is written as its numeric character reference ("&#1178;" for Қ), so nothing of
// the letter vanishes from the archive.
std::string LetterFromRecord(const MailboxSession& session);

// "Сохранить письмо": appends the shown letter to the archive in the folder (UTF-8, ending in
// "/") and says "Письмо сохранено!"; refuses when no letters are listed or none is shown. A
// record that cannot be written is an error, never reported as saved.
void SaveLetterFrom(MailboxView& view, const MailboxSession& session, const std::string& folder);

// What the reply puts into the compose dialog (UTF-8).
struct ReplyDraft {
    std::vector<std::string> lines;
    std::string address;
    std::string subject;
};

// The reply to the shown letter: the original quoted under a heading, to its sender, "RE: " and
// its subject.
ReplyDraft MakeReply(const MailboxSession& session);

} // namespace velmorant

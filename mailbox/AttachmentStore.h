#pragma once

// The folder "Attach" beside the executable, where the attachments of shown and processed
// letters are kept. A saved file is never overwritten and no attachment is listed under another
// one's file.

#include <optional>
#include <string>
#include <vector>

namespace velmorant {

class TIdAttachment;
class TIdMessage;

inline constexpr char kAttachmentFolderName[] = "Attach";

class AttachmentStore {
public:
    // programFolder is the executable's folder (UTF-8, ending in "/").
    explicit AttachmentStore(const std::string& programFolder);

    // The attachment folder, without a trailing separator.
    const std::string& Folder() const { return folder_; }

    // Saves the attachment's content and returns the UTF-8 path of the file that holds it. The
    // folder is created when missing, readable by the user alone; a folder that is a symbolic
    // link is refused. When the file of the name, or the last of its numbered copies, holds the
    // same content (the letter read again), that file is the answer; otherwise the content goes
    // under the next free "name (2).ext", "name (3).ext" ... after the last one taken, found in
    // a few looks however many there are. The file appears whole or not at all, flushed to
    // disk, and never over another. Throws when the folder or the file cannot be written (files
    // saved before stay).
    std::string Save(TIdAttachment& attachment);

    // The file name an attachment is saved under: its name through MailDeCode, reduced to the
    // part after the last "\", "/" or ":", in UTF-8 (names are Windows-1251 text); a name that
    // comes to nothing, "." or ".." becomes "attachment".
    static std::string FileName(const std::string& attachmentName);

private:
    void EnsureFolder() const;

    std::string folder_;
};

// What one letter may bring: parts, and decoded bytes of its attachments together.
inline constexpr int kMaxLetterParts = 10000;
inline constexpr long long kMaxLetterAttachmentBytes = 1LL << 30;

// Why the letter brings more than those bounds allow (UTF-8), nothing when it does not.
std::optional<std::string> PastLetterBounds(TIdMessage& message);

// Saves the letter's attachment parts in order and appends each saved file's path to saved.
// Throws on the first file that cannot be saved; the files saved before it stay, and stay in
// saved.
void SaveLetterAttachments(TIdMessage& message, AttachmentStore& store,
                           std::vector<std::string>& saved);

} // namespace velmorant

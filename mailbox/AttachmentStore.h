#pragma once

// The folder "Attach" beside the executable, where the attachments of shown and processed
// letters are kept. A saved file is never overwritten and no attachment is listed under another
// one's file.

#include <string>

namespace velmorant {

class MailboxView;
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
    // link is refused. When a file of the name exists with the same content, that
    // file is the answer; otherwise the next free "name (2).ext", "name (3).ext" ... is used.
    // Throws when the folder or the file cannot be written (files saved before stay).
    std::string Save(TIdAttachment& attachment);

    // The file name an attachment is saved under: its name through MailDeCode, reduced to the
    // part after the last "\", "/" or ":", in UTF-8 (names are Windows-1251 text); a name that
    // comes to nothing, "." or ".." becomes "attachment".
    static std::string FileName(const std::string& attachmentName);

private:
    void EnsureFolder() const;

    std::string folder_;
};

// Saves the letter's attachment parts in order and lists each saved file in the view. Throws on
// the first file that cannot be saved; the files saved before it stay, and stay listed.
void SaveLetterAttachments(TIdMessage& message, AttachmentStore& store, MailboxView& view);

} // namespace velmorant

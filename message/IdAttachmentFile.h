#pragma once

// An attachment whose content lives in a file: the user's own file for a letter being written,
// or a temporary file of its own for a letter being read, deleted with the part.

#include "message/ContentFile.h"
#include "message/IdMessageParts.h"

#include <fstream>
#include <memory>
#include <optional>

namespace velmorant {

class TIdAttachmentFile : public TIdAttachment {
public:
    // AttachmentName is the last component of path; the file is not owned.
    TIdAttachmentFile(TIdMessageParts& owner, const std::string& path = std::string());
    // Deletes the content file when it is owned.
    ~TIdAttachmentFile() override;

    std::string ContentPath;
    bool OwnsFile = false;
    // The content file vanished while it was written (a virus scanner, say).
    bool Blocked = false;

    // Opens ContentPath for reading; EIdException naming the path when it cannot.
    std::istream& OpenContent() override;
    void CloseContent() override;
    // Creates a new temporary file ("Vlm" + 8 hex digits + ".tmp" in the temporary folder,
    // exclusively, mode 0600) and owns it; a file owned before is deleted first.
    TIdByteSink& CreateContentFile() override;
    // Closes the content file and sets Blocked when it no longer exists; then raises
    // EIdMessageCannotLoad "Attachment <path> is blocked." if the message asks for that.
    void FinishContentFile() override;
    // Copies the content to path, which must not exist yet: EIdException "Error saving
    // attachment." otherwise, or when the copy fails (an existing file is left as it was).
    void SaveContentToFile(const std::string& path) override;

private:
    std::optional<std::ifstream> reading;
    std::unique_ptr<TIdContentFileSink> writing;
};

} // namespace velmorant

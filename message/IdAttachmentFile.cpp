/*
 * Keeps an attachment's bytes in a file on disk, with a reader and a writer that are never open
 * together. New content goes in by calling CreateContentFile, writing to the sink it returns and
 * then calling FinishContentFile; after that it can be opened or copied out. OwnsFile decides
 * whether the file is deleted with the object or on replacement, so a path given by the caller
 * stays on disk.
 */
#include "message/IdAttachmentFile.h"

#include "message/IdMessage.h"
#include "message/TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace velmorant {

TIdAttachmentFile::TIdAttachmentFile(TIdMessageParts& owner, const std::string& path)
    : TIdAttachment(owner), ContentPath(path) {
    // Both separators count, so "C:\mail\a.txt" gives "a.txt"; a path that ends in a separator
    // gives an empty name.
    const std::size_t slash = path.find_last_of("/\\");
    AttachmentName = slash == std::string::npos ? path : path.substr(slash + 1);
}

TIdAttachmentFile::~TIdAttachmentFile() {
    reading.reset();
    writing.reset();
    if (OwnsFile && !ContentPath.empty())
        ::unlink(ContentPath.c_str());
}

std::istream& TIdAttachmentFile::OpenContent() {
    CloseContent();
    reading.emplace(ContentPath, std::ios::binary);
    if (!reading->is_open()) {
        reading.reset();
        throw EIdException("Cannot open the attachment file " + ContentPath);
    }
    return *reading;
}

void TIdAttachmentFile::CloseContent() {
    reading.reset();
    writing.reset();
}

TIdByteSink& TIdAttachmentFile::CreateContentFile() {
    CloseContent();
    if (OwnsFile && !ContentPath.empty())
        ::unlink(ContentPath.c_str());
    TempFile file = CreateTempFile();
    ContentPath = file.path;
    OwnsFile = true;
    writing = std::make_unique<TIdContentFileSink>(std::move(file.fd), file.path);
    return *writing;
}

void TIdAttachmentFile::FinishContentFile() {
    if (writing) {
        // The sink leaves the member first, so writing is already null if Close throws.
        std::unique_ptr<TIdContentFileSink> sink = std::move(writing);
        sink->Close();
    }
    struct stat info {};
    Blocked = ::lstat(ContentPath.c_str(), &info) != 0;
    const TIdMessage* message = OwnerMessage();
    if (Blocked && message != nullptr && message->ExceptionOnBlockedAttachments)
        throw EIdMessageCannotLoad("Attachment " + ContentPath + " is blocked.");
}

void TIdAttachmentFile::SaveContentToFile(const std::string& path) {
    try {
        std::ifstream source(ContentPath, std::ios::binary);
        if (!source.is_open())
            throw EIdException("Error saving attachment.");
        SaveStreamToFile(source, path, false);
    } catch (const EIdException&) {
        // The exception thrown inside the try lands here too, so each EIdException ends in the
        // same message.
        throw EIdException("Error saving attachment.");
    }
}

} // namespace velmorant

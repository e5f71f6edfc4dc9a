#pragma once

// The parts of a message: text parts and attachments, each with its own header lines, owned by
// the message's collection. A part is made by the collection's Add and destroyed by its Delete
// or Clear (or with the collection).

#include "base/IdException.h"
#include "message/IdCoder.h"
#include "message/IdHeaderList.h"

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmorant {

class TIdMessage;
class TIdMessageParts;

// Kept for callers that test for it; the part base class is abstract, so the compiler already
// refuses to make one.
class EIdCanNotCreateMessagePart : public EIdException {
public:
    EIdCanNotCreateMessagePart()
        : EIdException("TIdMessagePart can not be created.  Use descendant classes. ") {}
};

class EIdMessageCannotLoad : public EIdException {
public:
    using EIdException::EIdException;
};

enum TIdMessagePartKind { pkText, pkAttachment };

class TIdMessagePart {
public:
    TIdMessagePart(const TIdMessagePart&) = delete;
    TIdMessagePart& operator=(const TIdMessagePart&) = delete;
    virtual ~TIdMessagePart() = default;

    // After reading: the media type only. When sending: the Content-Type to write.
    std::string ContentType;
    std::string ContentTransfer;
    // After reading: the charset parameter as written, without quotes.
    std::string CharSet;
    // Further header lines; the reader stores them as name "=" value.
    TIdHeaderList ExtraHeaders;
    // The part's own header lines.
    TIdHeaderList HeaderLines;
    // Index in the message's parts of the multipart part holding this one; -1 at top level.
    int ParentPart = -1;

    void SetExtraHeaders(const TIdHeaderList& lines) { ExtraHeaders = lines; }

    // The Content-Type and Content-Transfer-Encoding lines of HeaderLines.
    virtual std::string ContentTypeHeader() const;
    virtual std::string ContentTransferHeader() const;
    // "Content-ID" and "Content-Location" lines of HeaderLines; an empty value removes the line.
    virtual std::string ContentID() const;
    virtual std::string ContentLocation() const;
    virtual void SetContentTypeHeader(const std::string& value);
    virtual void SetContentTransferHeader(const std::string& value);
    virtual void SetContentID(const std::string& value);
    virtual void SetContentLocation(const std::string& value);
    virtual TIdMessagePartKind PartKind() const = 0;

    // The media type for value (text before ";", trimmed); with no value, "text/plain" in a
    // MIME letter ("message/rfc822" inside a multipart/digest), "" otherwise.
    std::string ResolveContentType(const std::string& value) const;

    TIdMessageParts& Collection() const { return *collection; }
    // The message that owns the collection; null for a collection without one.
    TIdMessage* OwnerMessage() const;

protected:
    explicit TIdMessagePart(TIdMessageParts& owner);

private:
    TIdMessageParts* collection;
};

class TIdText : public TIdMessagePart {
public:
    explicit TIdText(TIdMessageParts& owner, const std::vector<std::string>* lines = nullptr);

    std::vector<std::string> Lines;

    std::string ContentTypeHeader() const override;
    // Keeps the charset of the current line: value; CHARSET="<charset>".
    void SetContentTypeHeader(const std::string& value) override;
    TIdMessagePartKind PartKind() const override { return pkText; }
    virtual void SetLines(const std::vector<std::string>& lines) { Lines = lines; }
    // Rewrites the Content-Type line as its media type; CHARSET="<charset>".
    virtual void SetCharSetHeader(const std::string& charset);

    // True when a byte of Lines is 128 or more.
    bool HasEightBitText() const;
};

class TIdAttachment : public TIdMessagePart {
public:
    // The file name without any folder.
    std::string AttachmentName;

    std::string ContentTypeHeader() const override;
    TIdMessagePartKind PartKind() const override { return pkAttachment; }

    // The Content-Disposition line of HeaderLines up to its first ";".
    virtual std::string Disposition() const;
    // The NAME= parameter of the Content-Type line of HeaderLines.
    virtual std::string FileNameFromContentType() const;
    virtual void SetDisposition(const std::string& value);
    // A readable stream over the content; valid until CloseContent.
    virtual std::istream& OpenContent() = 0;
    virtual void CloseContent() = 0;
    // A destination for decoded content; FinishContentFile completes it.
    virtual TIdByteSink& CreateContentFile() = 0;
    virtual void FinishContentFile() = 0;
    // Writes the content to path, replacing a file there; CloseContent runs in every case.
    virtual void SaveContentToFile(const std::string& path);
    virtual void SaveContentToStream(std::ostream& stream);

protected:
    using TIdMessagePart::TIdMessagePart;
};

class TIdMessageParts {
public:
    explicit TIdMessageParts(TIdMessage* owner = nullptr) : owner(owner) {}
    TIdMessageParts(const TIdMessageParts&) = delete;
    TIdMessageParts& operator=(const TIdMessageParts&) = delete;
    ~TIdMessageParts() { Clear(); }

    // A new part of type Part at the end, made with this collection as its owner.
    template <class Part, class... Args>
    Part& Add(Args&&... args) {
        auto part = std::make_unique<Part>(*this, std::forward<Args>(args)...);
        Part& added = *part;
        items.push_back(std::move(part));
        return added;
    }

    int Count() const { return static_cast<int>(items.size()); }
    TIdMessagePart& operator[](int index) const {
        return *items.at(static_cast<std::size_t>(index));
    }
    int IndexOf(const TIdMessagePart& part) const;
    // Destroys the part at index (and so its owned content file).
    void Delete(int index);
    // Destroys every part, the last first.
    void Clear();

    // Recounts the three counters below.
    void CountParts();
    int CountOfTextParts() const { return textParts; }
    int CountOfAttachments() const { return attachments; }
    int CountOfPartsWithId() const { return partsWithId; }

    // A registered content encoder name ("MIME", "QP", "UUE", "XXE"). Setting an unknown name
    // raises EIdException "Message encoder not found: <name>" and keeps the old one.
    const std::string& AttachmentEncoding() const { return attachmentEncoding; }
    void SetAttachmentEncoding(const std::string& name);

    TIdMessage* Owner() const { return owner; }

private:
    TIdMessage* owner;
    std::vector<std::unique_ptr<TIdMessagePart>> items;
    std::string attachmentEncoding = "MIME";
    int textParts = 0;
    int attachments = 0;
    int partsWithId = 0;
};

} // namespace velmorant

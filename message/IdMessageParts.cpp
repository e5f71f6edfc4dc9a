/*
 * Gives message parts their header access and keeps the collection that owns them. The typed
 * getters and setters work on HeaderLines, so that list is the one place where these values live,
 * and the public fields such as ContentType are not updated by them. Text parts and attachments
 * override some accessors to cut a value at its first ";". Parts refer to each other by index
 * through ParentPart, so the order in the collection matters.
 */
#include "message/IdMessageParts.h"

#include "base/ScopeGuard.h"
#include "message/ByteStrings.h"
#include "message/ContentFile.h"
#include "message/HeaderParameters.h"
#include "message/IdMessage.h"
#include "message/IdMessageCoder.h"

#include <algorithm>
#include <fstream>

namespace velmorant {

namespace {

std::string BeforeSemicolon(const std::string& value) {
    // Without a ";" find gives npos, and substr then returns the whole value.
    return value.substr(0, value.find(';'));
}

} // namespace

TIdMessagePart::TIdMessagePart(TIdMessageParts& owner) : collection(&owner) {}

TIdMessage* TIdMessagePart::OwnerMessage() const {
    return collection->Owner();
}

std::string TIdMessagePart::ContentTypeHeader() const {
    return HeaderLines.GetValue("Content-Type");
}

std::string TIdMessagePart::ContentTransferHeader() const {
    return HeaderLines.GetValue("Content-Transfer-Encoding");
}

std::string TIdMessagePart::ContentID() const {
    return HeaderLines.GetValue("Content-ID");
}

std::string TIdMessagePart::ContentLocation() const {
    return HeaderLines.GetValue("Content-Location");
}

void TIdMessagePart::SetContentTypeHeader(const std::string& value) {
    HeaderLines.SetValue("Content-Type", value);
}

void TIdMessagePart::SetContentTransferHeader(const std::string& value) {
    HeaderLines.SetValue("Content-Transfer-Encoding", value);
}

void TIdMessagePart::SetContentID(const std::string& value) {
    HeaderLines.SetValue("Content-ID", value);
}

void TIdMessagePart::SetContentLocation(const std::string& value) {
    HeaderLines.SetValue("Content-Location", value);
}

// "text/html; charset=utf-8" gives "text/html". The defaults for an empty value depend on
// ParentPart and on the message's encoding, so both must be set before the call.
std::string TIdMessagePart::ResolveContentType(const std::string& value) const {
    if (!value.empty())
        return Trim(BeforeSemicolon(value));
    const TIdMessage* message = OwnerMessage();
    if (message == nullptr || message->Encoding() != meMIME)
        return std::string();
    // An index past the end is treated like no parent, since operator[] would throw for it.
    if (ParentPart != -1 && ParentPart < collection->Count()) {
        const TIdMessagePart& parent = (*collection)[ParentPart];
        std::string parentType = parent.HeaderLines.GetValue("Content-Type");
        if (FindText(parentType, "multipart/digest") != std::string::npos)
            return "message/rfc822";
    }
    return "text/plain";
}

TIdText::TIdText(TIdMessageParts& owner, const std::vector<std::string>* lines)
    : TIdMessagePart(owner) {
    if (lines != nullptr)
        Lines = *lines;
}

std::string TIdText::ContentTypeHeader() const {
    return BeforeSemicolon(TIdMessagePart::ContentTypeHeader());
}

void TIdText::SetContentTypeHeader(const std::string& value) {
    // Read from HeaderLines directly, because this class's ContentTypeHeader cuts off the
    // parameters, and before the line is replaced. With no charset there, the new line ends in
    // CHARSET="".
    const std::string charset = ParamOf(HeaderLines.GetValue("Content-Type"), "charset");
    TIdMessagePart::SetContentTypeHeader(value + "; CHARSET=\"" + charset + "\"");
}

// Parameters other than the charset are lost: "text/plain; format=flowed" with "utf-8" becomes
// text/plain; CHARSET="utf-8".
void TIdText::SetCharSetHeader(const std::string& charset) {
    const std::string type = BeforeSemicolon(HeaderLines.GetValue("Content-Type"));
    TIdMessagePart::SetContentTypeHeader(type + "; CHARSET=\"" + charset + "\"");
}

bool TIdText::HasEightBitText() const {
    for (const std::string& line : Lines) {
        for (char c : line) {
            // Where char is signed, such bytes are negative and would never reach 128 without the
            // cast.
            if (static_cast<unsigned char>(c) >= 128)
                return true;
        }
    }
    return false;
}

std::string TIdAttachment::ContentTypeHeader() const {
    return BeforeSemicolon(TIdMessagePart::ContentTypeHeader());
}

std::string TIdAttachment::Disposition() const {
    return BeforeSemicolon(HeaderLines.GetValue("Content-Disposition"));
}

std::string TIdAttachment::FileNameFromContentType() const {
    return ParamOf(HeaderLines.GetValue("Content-Type"), "name");
}

void TIdAttachment::SetDisposition(const std::string& value) {
    HeaderLines.SetValue("Content-Disposition", value);
}

void TIdAttachment::SaveContentToStream(std::ostream& stream) {
    // Set up before OpenContent runs, so the content is closed even when opening or copying
    // throws.
    const OnScopeExit closeContent([this] { CloseContent(); });
    stream << OpenContent().rdbuf();
}

void TIdAttachment::SaveContentToFile(const std::string& path) {
    const OnScopeExit closeContent([this] { CloseContent(); });
    SaveStreamToFile(OpenContent(), path, true);
}

// Compares addresses, not contents; -1 when the part is not in this collection.
int TIdMessageParts::IndexOf(const TIdMessagePart& part) const {
    auto found = std::find_if(items.begin(), items.end(),
                              [&part](const auto& item) { return item.get() == &part; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void TIdMessageParts::Delete(int index) {
    // Out of the list first, so that the collection is whole while the part goes.
    std::unique_ptr<TIdMessagePart> part = std::move(items.at(static_cast<std::size_t>(index)));
    // Later parts move down by one, so an index taken before the call may now mean another part.
    items.erase(items.begin() + index);
}

void TIdMessageParts::Clear() {
    while (!items.empty()) {
        // Each part leaves the list before it is destroyed, so the list never holds a part that is
        // half gone.
        std::unique_ptr<TIdMessagePart> part = std::move(items.back());
        items.pop_back();
    }
}

// The counters stay as they were after Add, Delete or Clear until this runs again. A part with a
// Content-ID counts twice: once there and once under its kind.
void TIdMessageParts::CountParts() {
    textParts = attachments = partsWithId = 0;
    for (const auto& part : items) {
        if (!part->ContentID().empty())
            ++partsWithId;
        if (part->PartKind() == pkText)
            ++textParts;
        else
            ++attachments;
    }
}

void TIdMessageParts::SetAttachmentEncoding(const std::string& name) {
    // The lookup throws before the assignment, which is what keeps the old name.
    attachmentEncoding = FindMessageEncoder(name);
}

} // namespace velmorant

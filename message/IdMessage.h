#pragma once

// A letter in memory: header fields, body lines and parts. The reader fills one from a source
// of lines, the writer writes one out; both share its boundary stack.

#include "message/EncodedWords.h"
#include "message/IdAttachmentFile.h"
#include "message/IdEMailAddress.h"
#include "message/IdHeaderList.h"
#include "message/IdMIMEBoundary.h"
#include "message/IdMessageParts.h"
#include "message/InternetDate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmorant {

enum TIdMessageEncoding { meDefault, meMIME, mePlainText };
enum TIdMessagePriority { mpHighest, mpHigh, mpNormal, mpLow, mpLowest };

class TIdMessage;

using TIdInitializeIsoEvent =
    std::function<void(TTransfer& transferHeader, char& headerEncoding, std::string& charSet)>;
// May set attachment to a part of its own (made in message.Parts()) for the part being read.
using TIdCreateAttachmentEvent = std::function<void(
    TIdMessage& message, const TIdHeaderList& headers, TIdAttachment*& attachment)>;

// "" stays ""; otherwise "<" in front and ">" at the end unless already there.
std::string BracketId(const std::string& id);

class TIdMessage {
public:
    TIdMessage();
    TIdMessage(const TIdMessage&) = delete;
    TIdMessage& operator=(const TIdMessage&) = delete;
    virtual ~TIdMessage();

    TIdEMailAddressList BccList;
    std::vector<std::string> Body;
    // After reading: the charset parameter, upper-cased. When sending: added to Content-Type.
    std::string CharSet;
    TIdEMailAddressList CCList;
    // After reading: the media type only. When sending: the value to write.
    std::string ContentType;
    std::string ContentTransferEncoding;
    std::string ContentDisposition;
    // Local date-time; 0 means none.
    TDateTime Date = 0;
    // Written verbatim after the generated header lines.
    TIdHeaderList ExtraHeaders;
    TIdEMailAddressList FromList;
    // The raw header lines as read; the starting point of the header when writing.
    TIdHeaderList HeaderLines;
    std::string MessageId;
    std::vector<std::string> NewsGroups;
    // The language whose charset header texts are written in ("ru_RU", "zh_CN"; "" for none).
    // Unset, it is the user's (UserLocaleLanguage) at the time of writing.
    std::optional<std::string> HeaderLanguage;
    // Writer: send HeaderLines and Body as they are.
    bool NoEncode = false;
    // Reader: keep the body lines undecoded in Body.
    bool NoDecode = false;
    TIdInitializeIsoEvent OnInitializeISO;
    std::string Organization;
    TIdMessagePriority Priority = mpNormal;
    std::string Subject;
    TIdEMailAddressItem ReceiptRecipient;
    TIdEMailAddressList Recipients;
    std::string References;
    TIdEMailAddressList ReplyTo;
    TIdEMailAddressItem Sender;
    TIdCreateAttachmentEvent OnCreateAttachment;
    // The header lines built by the last write.
    TIdHeaderList LastGeneratedHeaders;
    // Writer: a body that is not blank becomes a text part when the letter has parts but none
    // of them is text.
    bool ConvertPreamble = true;
    // The whole body is one part without boundaries (set by the reader and the writer).
    bool SinglePartBody = false;
    // Reader: a blocked attachment is a failure (and the part is dropped).
    bool ExceptionOnBlockedAttachments = false;

    TIdMessageParts& Parts() { return parts; }
    const TIdMessageParts& Parts() const { return parts; }
    TIdMIMEBoundary& BoundaryStack() { return boundaryStack; }
    const TIdMIMEBoundary& BoundaryStack() const { return boundaryStack; }

    TIdMessageEncoding Encoding() const { return encoding; }
    // Also sets AttachmentEncoding: "MIME" for meMIME, "UUE" otherwise.
    void SetEncoding(TIdMessageEncoding value);
    const std::string& AttachmentEncoding() const { return parts.AttachmentEncoding(); }
    void SetAttachmentEncoding(const std::string& name) { parts.SetAttachmentEncoding(name); }

    // The first sender; reading it from an empty FromList adds an empty item.
    TIdEMailAddressItem& From();
    void SetFrom(const TIdEMailAddressItem& item);
    // True exactly when Date is 0. Setting false while true sets Date to now.
    bool UseNowForDate() const { return Date == 0; }
    void SetUseNowForDate(bool value);
    std::string InReplyTo() const { return BracketId(inReplyTo); }
    void SetInReplyTo(const std::string& value) { inReplyTo = BracketId(value); }
    void SetMessageId(const std::string& value) { MessageId = BracketId(value); }
    void SetReceiptRecipient(const TIdEMailAddressItem& item);
    void SetSender(const TIdEMailAddressItem& item);

    virtual void Clear();
    // Empties every header field (InReplyTo, NoEncode, NoDecode and AttachmentEncoding stay);
    // Encoding goes back to meDefault and ConvertPreamble to true.
    void ClearHeaderFields();
    // Destroys the parts (and their temporary files) and empties Body.
    void ClearBodyAndParts();
    // How header text is encoded when written: the charset of the user's language, then
    // OnInitializeISO may change any of the three.
    void ChooseHeaderCharset(TTransfer& transferHeader, char& headerEncoding,
                             std::string& charSet) const;
    // The attachment for a part being read: OnCreateAttachment's, else a new TIdAttachmentFile
    // without a path.
    virtual TIdAttachment& CreateAttachmentPart(const TIdHeaderList& headers);

private:
    TIdMessageParts parts;
    TIdMIMEBoundary boundaryStack;
    TIdMessageEncoding encoding = meDefault;
    std::string inReplyTo;
};

// The user's language as its two-letter code ("ru", "zh_CN" keeps its territory) from
// LC_ALL, LC_MESSAGES or LANG, the first that is set; "" for none, "C" or "POSIX".
std::string UserLocaleLanguage();

} // namespace velmorant

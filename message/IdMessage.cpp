/*
 * Manages the state of one message: construction and Clear both reset it through the same two
 * steps, header fields first, then body and parts. It also picks the character set for encoded
 * headers from the user's language and creates attachment parts, and in both cases a handler set
 * by the caller can change the outcome.
 */
#include "message/IdMessage.h"

#include "message/ByteStrings.h"

#include <cstdlib>

namespace velmorant {

// Adds only the bracket that is missing, so "a@b" and "<a@b" both become "<a@b>". An empty id
// stays empty rather than turning into "<>".
std::string BracketId(const std::string& id) {
    if (id.empty())
        return id;
    std::string result = id;
    if (result.front() != '<')
        result.insert(result.begin(), '<');
    if (result.back() != '>')
        result.push_back('>');
    return result;
}

TIdMessage::TIdMessage() : parts(this) {
    Clear();
}

TIdMessage::~TIdMessage() {
    parts.Clear();
}

void TIdMessage::SetEncoding(TIdMessageEncoding value) {
    encoding = value;
    // Any value other than meMIME, meDefault included, selects "UUE" for the attachments.
    parts.SetAttachmentEncoding(value == meMIME ? "MIME" : "UUE");
}

// Adds an empty item when the list has none, so the reference is valid even after Clear, but
// merely asking for it can change FromList.
TIdEMailAddressItem& TIdMessage::From() {
    if (FromList.Count() == 0)
        FromList.Add();
    return FromList[0];
}

void TIdMessage::SetFrom(const TIdEMailAddressItem& item) {
    TIdEMailAddressItem& from = From();
    from.Address = item.Address;
    from.Name = item.Name;
}

void TIdMessage::SetUseNowForDate(bool value) {
    // Without this return, passing false to a message that already has a fixed date would
    // overwrite that date with the present time.
    if (value == UseNowForDate())
        return;
    Date = value ? 0 : LocalNow();
}

void TIdMessage::SetReceiptRecipient(const TIdEMailAddressItem& item) {
    ReceiptRecipient.Address = item.Address;
    ReceiptRecipient.Name = item.Name;
}

void TIdMessage::SetSender(const TIdEMailAddressItem& item) {
    Sender.Address = item.Address;
    Sender.Name = item.Name;
}

void TIdMessage::Clear() {
    ClearHeaderFields();
    ClearBodyAndParts();
}

void TIdMessage::ClearHeaderFields() {
    CCList.Clear();
    BccList.Clear();
    FromList.Clear();
    NewsGroups.clear();
    ReplyTo.Clear();
    Recipients.Clear();
    HeaderLines.Clear();
    ExtraHeaders.Clear();
    boundaryStack.Clear();
    LastGeneratedHeaders.Clear();
    Date = 0;
    Organization.clear();
    References.clear();
    Subject.clear();
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    ContentDisposition.clear();
    MessageId.clear();
    Priority = mpNormal;
    ReceiptRecipient = TIdEMailAddressItem();
    Sender = TIdEMailAddressItem();
    encoding = meDefault;
    ConvertPreamble = true;
}

void TIdMessage::ClearBodyAndParts() {
    parts.Clear();
    Body.clear();
}

std::string UserLocaleLanguage() {
    // The first variable that is set and not empty decides, even when it yields no language.
    // "de_DE.UTF-8" gives "de_DE"; "C.UTF-8" is cut to "C" and gives an empty string.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0')
            continue;
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale == "C" || locale == "POSIX")
            return std::string();
        return locale;
    }
    return std::string();
}

void TIdMessage::ChooseHeaderCharset(TTransfer& transferHeader, char& headerEncoding,
                                     std::string& charSet) const {
    transferHeader = TTransfer::bit8;
    headerEncoding = 'B';
    const std::string locale = HeaderLanguage ? *HeaderLanguage : UserLocaleLanguage();
    const std::string language = locale.substr(0, locale.find('_'));
    if (language == "zh") {
        // Simplified Chinese is written in mainland China and Singapore.
        const std::string territory =
            locale.size() > 3 ? UpperCase(locale.substr(3)) : std::string();
        charSet = (territory == "CN" || territory == "SG") ? "GB2312" : "Big5";
    } else if (language == "ja") {
        charSet = "ISO-2022-JP";
        transferHeader = TTransfer::iso2022jp;
    } else if (language == "ko") {
        charSet = "csEUCKR";
    } else if (language == "ru") {
        charSet = "KOI8-R";
    } else if (language == "uk") {
        charSet = "windows-1251";
    } else {
        charSet = "ISO-8859-1";
        headerEncoding = 'Q';
    }
    // Runs last, so the handler sees the choice made from the language and can replace all three
    // values.
    if (OnInitializeISO)
        OnInitializeISO(transferHeader, headerEncoding, charSet);
}

TIdAttachment& TIdMessage::CreateAttachmentPart(const TIdHeaderList& headers) {
    TIdAttachment* attachment = nullptr;
    // The handler may leave the pointer null to get the default file attachment. A part it does
    // supply is returned as it is; only the default one is added to parts here.
    if (OnCreateAttachment)
        OnCreateAttachment(*this, headers, attachment);
    if (attachment == nullptr)
        attachment = &parts.Add<TIdAttachmentFile>();
    return *attachment;
}

} // namespace velmorant

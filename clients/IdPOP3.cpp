#include "clients/IdPOP3.h"

#include "message/ByteStrings.h"
#include "protocol/IdReplyPOP3.h"

#include <charconv>
#include <openssl/evp.h>

namespace velmorant {

namespace {

const std::string kOk = "+OK";

// The whole of text as a decimal integer (an optional sign, then digits), or nullopt.
std::optional<int> WholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr))
        throw EIdPOP3Exception("The MD5 digest for APOP could not be made.");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

// "n id" from a UIDL answer; nullopt for a line that is not of that form.
std::optional<std::pair<int, std::string>> UidlEntry(std::string_view line) {
    const std::string_view trimmed = TrimView(line);
    const std::size_t space = trimmed.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> number = WholeNumber(trimmed.substr(0, space));
    const std::string_view id = TrimView(trimmed.substr(space + 1));
    if (!number || id.empty())
        return std::nullopt;
    return std::make_pair(*number, std::string(id));
}

} // namespace

TIdPOP3::TIdPOP3()
    : TIdMessageClient(std::make_unique<TIdReplyPOP3>(), DefaultPort, ImplicitTLSPort) {}

TIdPOP3::~TIdPOP3() = default;

void TIdPOP3::Connect() {
    capaAnswered_ = false;
    TIdMessageClient::Connect();
    ReadReply(std::string_view(kOk));
    greetingText_ = LastReply().Text().empty() ? std::string() : LastReply().Text().front();
    QueryCapabilities();
    if (autoLogin_)
        SignIn();
}

bool TIdPOP3::QueryCapabilities() {
    ServerCapabilities().clear();
    const bool answered = SendCommand("CAPA", std::string_view()) == kOk;
    if (answered)
        RequireIOHandler().CaptureBlock(ServerCapabilities());
    capaAnswered_ = answered;
    return answered;
}

bool TIdPOP3::OffersTls() const {
    for (const std::string& capability : ServerCapabilities()) {
        if (SameText(capability, "STLS"))
            return true;
    }
    return false;
}

void TIdPOP3::SignIn() {
    try {
        SignInSteps();
    } catch (...) {
        // A refused sign-in must not leave a half-open session behind; the QUIT that
        // Disconnect sends may fail too, and then that failure is the one reported.
        Disconnect();
        throw;
    }
}

void TIdPOP3::SignInSteps() {
    if (UseTLS() == utUseRequireTLS || UseTLS() == utUseExplicitTLS) {
        if (!OffersTls()) {
            TLSNotAvailable();
        } else if (SendCommand("STLS", std::string_view()) == kOk) {
            StartTLS();
            // Capabilities learnt in plain text cannot be trusted (RFC 2595).
            QueryCapabilities();
        } else {
            TLSCommandRefused();
        }
    }
    switch (authType_) {
    case TIdPOP3AuthenticationType::atUserPass:
        SendCommand("USER " + username_, std::string_view(kOk));
        SendCommand("PASS " + password_, std::string_view(kOk));
        break;
    case TIdPOP3AuthenticationType::atAPOP:
        SendApop();
        break;
    case TIdPOP3AuthenticationType::atSASL:
        LoginWithSASL(*this, saslMechanisms_, ServerCapabilities(), "SASL", {kOk, "+"});
        break;
    }
}

void TIdPOP3::SendApop() {
    const std::size_t open = greetingText_.find('<');
    const std::size_t close =
        open == std::string::npos ? std::string::npos : greetingText_.find('>', open);
    if (close == std::string::npos)
        throw EIdDoesNotSupportAPOP();
    const std::string timestamp = greetingText_.substr(open, close - open + 1);
    SendCommand("APOP " + username_ + " " + Md5Hex(timestamp + password_), std::string_view(kOk));
}

int TIdPOP3::MessageCount() {
    SendCommand("STAT", std::string_view(kOk));
    const std::string line =
        LastReply().Text().empty() ? std::string() : LastReply().Text().front();
    if (line.empty())
        return 0;
    const std::size_t space = line.find(' ');
    const std::string count = space == std::string::npos ? std::string() : line.substr(0, space);
    const std::optional<int> value = WholeNumber(count);
    if (!value)
        throw EIdConversionError("'" + count + "' is not a valid integer value");
    return *value;
}

int TIdPOP3::MessageSize(int n) {
    SendCommand("LIST " + std::to_string(n), std::string_view(kOk));
    const std::string line =
        LastReply().Text().empty() ? std::string() : LastReply().Text().front();
    if (line.empty())
        return -1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return -1;
    std::string_view size = std::string_view(line).substr(space + 1);
    size = size.substr(0, size.find(' '));
    return WholeNumber(size).value_or(-1);
}

bool TIdPOP3::FetchHeader(int n, TIdMessage& message) {
    message.Clear();
    SendCommand("TOP " + std::to_string(n) + " 0", std::string_view(kOk));
    try {
        ReadMessageHeader(message, ".");
    } catch (...) {
        // A header cut off by a failure is not a header.
        message.Clear();
        throw;
    }
    return true;
}

bool TIdPOP3::FetchMessage(int n, TIdMessage& message) {
    if (SendCommand("RETR " + std::to_string(n), std::string_view()) != kOk)
        return false;
    message.Clear();
    try {
        if (ReadMessageHeader(message, std::string()) != ".")
            ReadMessageBody(message, ".");
    } catch (...) {
        // Whatever was read of a letter the connection lost in the middle is not the letter.
        message.Clear();
        throw;
    }
    return true;
}

bool TIdPOP3::DeleteMessage(int n) {
    SendCommand("DELE " + std::to_string(n), std::string_view(kOk));
    return true;
}

std::optional<std::map<int, std::string>> TIdPOP3::FetchUIDL() {
    if (SendCommand("UIDL", std::string_view()) != kOk)
        return std::nullopt;
    std::vector<std::string> lines;
    RequireIOHandler().CaptureBlock(lines);
    std::map<int, std::string> ids;
    for (const std::string& line : lines) {
        if (auto entry = UidlEntry(line))
            ids.insert(std::move(*entry));
    }
    return ids;
}

std::optional<std::string> TIdPOP3::FetchUIDL(int n) {
    if (SendCommand("UIDL " + std::to_string(n), std::string_view()) != kOk)
        return std::nullopt;
    const std::string line =
        LastReply().Text().empty() ? std::string() : LastReply().Text().front();
    const auto entry = UidlEntry(line);
    if (!entry || entry->first != n)
        throw EIdPOP3Exception("The server's unique id of letter " + std::to_string(n) +
                               " is not readable: \"" + line + "\"");
    return entry->second;
}

void TIdPOP3::NotifyPeerOnDisconnect() {
    SendCommand("QUIT", std::string_view(kOk));
}

} // namespace velmorant

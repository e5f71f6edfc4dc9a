#include "clients/IdPOP3.h"

#include "message/ByteStrings.h"
#include "message/IdMessageDecoder.h"
#include "protocol/ConnectionLost.h"
#include "protocol/IdReplyPOP3.h"

#include <charconv>
#include <openssl/evp.h>

namespace velmorant {

namespace {

const std::string kOk = "+OK";

// How much of a multi-line answer the client takes: the capabilities, the unique ids (one line a
// letter), and the rest of a letter it could not read, drained to keep the connection in step.
constexpr std::size_t kMaxCapabilityLines = 1000;
constexpr std::size_t kMaxCapabilityBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxUidlBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxSkippedBytes = std::size_t{256} << 20;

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
    // Letters are numbered from 1.
    if (!number || *number < 1 || id.empty())
        return std::nullopt;
    return std::make_pair(*number, std::string(id));
}

} // namespace

TIdPOP3::TIdPOP3()
    : TIdMessageClient(std::make_unique<TIdReplyPOP3>(), DefaultPort, ImplicitTLSPort) {}

TIdPOP3::~TIdPOP3() = default;

void TIdPOP3::Connect() {
    capaAnswered_ = false;
    ahead_.clear();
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
    if (answered) {
        ReadListing("capabilities", kMaxCapabilityLines, kMaxCapabilityBytes,
                    [this](std::string_view line) { ServerCapabilities().emplace_back(line); });
    }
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

bool TIdPOP3::OffersPipelining() const {
    for (const std::string& capability : ServerCapabilities()) {
        if (SameText(TrimView(capability), "PIPELINING"))
            return true;
    }
    return false;
}

void TIdPOP3::SendAhead(const std::vector<std::string>& lines) {
    if (lines.empty())
        return;
    if (!OffersPipelining())
        throw EIdPOP3Exception("The server does not take commands sent ahead (no PIPELINING).");
    if (ahead_.size() + lines.size() > kMaxAhead)
        throw EIdPOP3Exception("More than " + std::to_string(kMaxAhead) +
                               " commands would be waiting for their answers.");
    for (const std::string& line : lines)
        RequireOneLine(line);
    RequireIOHandler().WriteLines(lines);
    ahead_.insert(ahead_.end(), lines.begin(), lines.end());
}

void TIdPOP3::Issue(const std::string& line) {
    if (ahead_.empty()) {
        RequireOneLine(line);
        RequireIOHandler().WriteLine(line);
        return;
    }
    if (ahead_.front() != line) {
        // The answer next on the connection is another command's: nothing read now would be
        // this one's.
        const std::string expected = ahead_.front();
        Disconnect(false);
        throw EIdPOP3Exception("The client is out of step with its commands sent ahead: \"" + line +
                               "\" instead of \"" + expected + "\".");
    }
    ahead_.pop_front();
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
            TLSNotAvailable("STLS");
        } else if (SendCommand("STLS", std::string_view()) == kOk) {
            StartTLS();
            // Capabilities learnt in plain text cannot be trusted (RFC 2595).
            QueryCapabilities();
        } else {
            TLSCommandRefused("STLS");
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
    if (*value < 0)
        throw EIdPOP3Exception("The server's letter count is not a count: \"" + line + "\"");
    return *value;
}

int TIdPOP3::MessageSize(int n) {
    Issue("LIST " + std::to_string(n));
    ReadReply(std::string_view(kOk));
    const std::string line =
        LastReply().Text().empty() ? std::string() : LastReply().Text().front();
    if (line.empty())
        return -1;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
        return -1;
    std::string_view size = std::string_view(line).substr(space + 1);
    size = size.substr(0, size.find(' '));
    // A size that is no size (negative, or beyond what a letter can be) is none.
    const int value = WholeNumber(size).value_or(-1);
    return value >= 0 ? value : -1;
}

std::map<int, int> TIdPOP3::MessageSizes() {
    SendCommand("LIST", std::string_view(kOk));
    std::map<int, int> sizes;
    ReadListing("letter sizes", kMaxLetters, kMaxUidlBytes, [&sizes](std::string_view line) {
        // "n size", as the answer to LIST n carries it.
        const auto entry = UidlEntry(line);
        if (!entry)
            return;
        const std::string_view size =
            std::string_view(entry->second).substr(0, entry->second.find(' '));
        const int value = WholeNumber(size).value_or(-1);
        if (value >= 0)
            sizes.emplace(entry->first, value);
    });
    return sizes;
}

bool TIdPOP3::FetchHeader(int n, TIdMessage& message) {
    message.Clear();
    Issue("TOP " + std::to_string(n) + " 0");
    ReadReply(std::string_view(kOk));
    TIdDotTerminatedSource answer(RequireIOHandler());
    try {
        Reader().ReadMessageHeader(answer, message);
        // Whatever follows the header in the answer is no part of it.
        Drain(answer);
    } catch (...) {
        // A header cut off by a failure is not a header.
        message.Clear();
        DrainAfter(answer, std::current_exception());
        throw;
    }
    return true;
}

bool TIdPOP3::FetchMessage(int n, TIdMessage& message) {
    Issue("RETR " + std::to_string(n));
    if (ReadReply(std::string_view()) != kOk)
        return false;
    message.Clear();
    TIdDotTerminatedSource answer(RequireIOHandler());
    try {
        Reader().ReadMessage(answer, message);
    } catch (...) {
        // Whatever was read of a letter the connection lost in the middle is not the letter.
        message.Clear();
        DrainAfter(answer, std::current_exception());
        throw;
    }
    return true;
}

bool TIdPOP3::DeleteMessage(int n) {
    Issue("DELE " + std::to_string(n));
    ReadReply(std::string_view(kOk));
    return true;
}

std::optional<std::map<int, std::string>> TIdPOP3::FetchUIDL() {
    if (SendCommand("UIDL", std::string_view()) != kOk)
        return std::nullopt;
    std::map<int, std::string> ids;
    ReadListing("unique ids", kMaxLetters, kMaxUidlBytes, [&ids](std::string_view line) {
        if (auto entry = UidlEntry(line))
            ids.insert(std::move(*entry));
    });
    return ids;
}

void TIdPOP3::ReadListing(const char* what, std::size_t maxLines, std::size_t maxBytes,
                          const std::function<void(std::string_view)>& take) {
    TIdIOHandler& io = RequireIOHandler();
    TIdDotTerminatedSource answer(io);
    TIdWorkScope work(io, wmRead);
    std::size_t lines = 0;
    std::size_t bytes = 0;
    for (;;) {
        bool split = false;
        const std::optional<std::string_view> line =
            answer.ReadLinePiece("\n", io.MaxLineLength(), split);
        if (!line)
            break;
        if (split)
            throw EIdReadLnMaxLineLengthExceeded();
        bytes += line->size() + 2;
        if (++lines > maxLines || bytes > maxBytes) {
            // The rest of the listing is still coming: nothing on this connection can be
            // trusted to answer the next command.
            Disconnect(false);
            throw EIdReplyTooLong("The server's list of " + std::string(what) + " is longer than " +
                                  std::to_string(maxLines) + " lines or " +
                                  std::to_string(maxBytes >> 20) + " MiB.");
        }
        take(*line);
    }
    work.Finish();
}

void TIdPOP3::DrainAfter(TIdDotTerminatedSource& answer, const std::exception_ptr& failure) {
    TIdIOHandler* io = IOHandler();
    if (io == nullptr || !io->Opened())
        return;
    if (io->EndsReading(failure)) {
        // A line over the limit, say, leaves the rest of the answer unread at an unknown place.
        if (!IsConnectionLost(failure))
            Disconnect(false);
        return;
    }
    // The reader gave up inside the answer (a letter too long to hold, a damaged encoding, a
    // file that could not be written): its rest is dropped, so that the next answer read is the
    // next command's.
    Drain(answer);
}

void TIdPOP3::Drain(TIdDotTerminatedSource& answer) {
    bool drained = false;
    try {
        drained = answer.Drain(kMaxSkippedBytes);
    } catch (const EIdReplyTooLong&) {
        Disconnect(false);
        throw;
    }
    if (!drained)
        Disconnect(false);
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
    if (!ahead_.empty()) {
        // The goodbye's answer would be read as another command's; without it the server
        // makes nothing of this session final.
        ahead_.clear();
        throw EIdPOP3Exception("Answers to commands sent ahead were still unread; the "
                               "connection was closed without the goodbye.");
    }
    SendCommand("QUIT", std::string_view(kOk));
}

} // namespace velmorant

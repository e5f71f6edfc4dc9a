/*
 * Runs a SASL sign-in over a client's own command and reply exchange. LoginWithSASL takes the
 * first entry of the caller's list that also appears in the server's capability lines, so the
 * caller's order decides and the server only filters. Mechanisms produce and receive raw bytes,
 * and the Base64 coding in both directions happens here. LOGIN counts its steps inside the
 * mechanism object, so StartAuthenticate has to precede ContinueAuthenticate in an exchange.
 */
#include "clients/IdSASL.h"

#include "message/ByteStrings.h"
#include "message/IdCoderMIME.h"
#include "protocol/IdTCPConnection.h"

#include <algorithm>

namespace velmorant {

namespace {

std::string Base64(const std::string& bytes) {
    TIdEncoderMIME encoder;
    return EncodeToString(encoder, bytes);
}

std::string FromBase64(const std::string& text) {
    return DecodeToString<TIdDecoderMIME>(TrimView(text));
}

// Only the first text line is decoded; a reply without text counts as an empty challenge.
std::string Challenge(const TIdReply& reply) {
    return reply.Text().empty() ? std::string() : FromBase64(reply.Text().front());
}

// Longest command line RFC 4954 lets a client send with its initial response.
constexpr std::size_t kLongestCommand = 510;
constexpr int kMostRounds = 8;

} // namespace

std::string TIdSASLPlain::StartAuthenticate(const std::string&) {
    // The NULs are built by count because a "\0" literal would be taken as an empty C string. User
    // "ann" with password "pw" gives 7 bytes: NUL, ann, NUL, pw.
    return std::string(1, '\0') + Username() + std::string(1, '\0') + Password();
}

std::string TIdSASLPlain::ContinueAuthenticate(const std::string&) {
    return std::string();
}

std::string TIdSASLLogin::StartAuthenticate(const std::string&) {
    // Starting over at 1 lets the same object serve a later exchange.
    step_ = 1;
    return Username();
}

std::string TIdSASLLogin::ContinueAuthenticate(const std::string&) {
    ++step_;
    // The first call moves the step from 1 to 2 and returns the password; further challenges get
    // an empty response.
    return step_ == 2 ? Password() : std::string();
}

std::vector<std::string> OfferedSASLMechanisms(const std::vector<std::string>& capabilities,
                                               const std::string& capabilityWord) {
    std::vector<std::string> names;
    for (const std::string& line : capabilities) {
        // The length test drops a line with no names after the word and keeps the index below
        // inside the line.
        if (line.size() <= capabilityWord.size() || !StartsWithText(line, capabilityWord))
            continue;
        const char separator = line[capabilityWord.size()];
        if (separator != ' ' && separator != '=')
            continue;
        std::string rest = UpperCase(line.substr(capabilityWord.size() + 1));
        std::replace(rest.begin(), rest.end(), '=', ' ');
        std::size_t at = 0;
        while (at < rest.size()) {
            // The last word has no space after it: find gives npos, min turns that into the end of
            // the text, and the loop then stops.
            const std::size_t end = std::min(rest.find(' ', at), rest.size());
            if (end > at) {
                std::string name = rest.substr(at, end - at);
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(std::move(name));
            }
            at = end + 1;
        }
    }
    return names;
}

void LoginWithSASL(TIdTCPConnection& connection, const TIdSASLList& mechanisms,
                   const std::vector<std::string>& capabilities, const std::string& capabilityWord,
                   const TIdSASLReplyCodes& codes) {
    if (mechanisms.empty())
        throw EIdSASLMechNeeded();
    const std::vector<std::string> offered = OfferedSASLMechanisms(capabilities, capabilityWord);
    TIdSASL* chosen = nullptr;
    for (const auto& mechanism : mechanisms) {
        // Null entries in the list are passed over.
        if (mechanism && std::find(offered.begin(), offered.end(),
                                   UpperCase(mechanism->ServiceName())) != offered.end()) {
            chosen = mechanism.get();
            break;
        }
    }
    if (!chosen)
        throw EIdSASLNotSupported();

    const std::string command = "AUTH " + chosen->ServiceName();
    std::string code;
    std::string initial;
    if (chosen->HasInitialResponse())
        initial = Base64(chosen->StartAuthenticate(std::string()));
    // With "AUTH PLAIN" (10 characters) and the space, an initial response of up to 499 characters
    // fits; a longer one waits for the server's continuation.
    if (chosen->HasInitialResponse() && command.size() + 1 + initial.size() <= kLongestCommand) {
        // An empty initial response is sent as "=" so it is not mistaken for none.
        code = connection.SendCommand(command + " " + (initial.empty() ? "=" : initial),
                                      std::string_view());
    } else {
        code = connection.SendCommand(command, std::string_view());
        if (SameText(code, codes.continuation)) {
            const std::string response =
                chosen->HasInitialResponse()
                    ? initial
                    : Base64(chosen->StartAuthenticate(Challenge(connection.LastReply())));
            code = connection.SendCommand(response, std::string_view());
        }
    }
    for (int round = 0; SameText(code, codes.continuation); ++round) {
        // No mechanism here needs more than two rounds; a server that keeps asking is cut off.
        if (round == kMostRounds) {
            connection.SendCommand("*", std::string_view());
            throw EIdSASLException("The server went on asking for more during " +
                                   chosen->ServiceName() + " authentication.");
        }
        // The challenge is read from the last reply before SendCommand replaces that reply.
        code = connection.SendCommand(
            Base64(chosen->ContinueAuthenticate(Challenge(connection.LastReply()))),
            std::string_view());
    }
    // A refusal at whichever step ends up here, since a code other than continuation skips or ends
    // the loop.
    if (!SameText(code, codes.success))
        connection.LastReply().ThrowReplyError();
}

} // namespace velmorant

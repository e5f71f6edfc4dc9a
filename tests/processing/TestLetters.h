#pragma once

// Letters written as old Russian mail programs wrote them: KOI8-R text, the subject as a KOI8-R
// encoded word, attachments in base64, with MIME or without.

#include "message/IdCoder.h"
#include "message/IdCoderMIME.h"
#include "tests/support/CodePageText.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace velmorant::test {

inline std::string Base64(const std::string& bytes) {
    TIdEncoderMIME encoder;
    return EncodeToString(encoder, bytes);
}

struct Attachment {
    std::string name;
    std::string content;
};

// A letter; texts are UTF-8.
struct Letter {
    std::string from;
    std::string subject;
    std::vector<std::string> lines = {};
    std::vector<Attachment> attachments = {};
    // A single-part letter's media type.
    std::string contentType = "text/plain";
    // Lines put after the text as they stand (for letters the reader refuses).
    std::vector<std::string> rawLines = {};
    // Without MIME: no MIME-Version and no Content-Type, as plain old letters come.
    bool mime = true;
};

inline std::string Compose(const Letter& letter, const std::string& to) {
    std::string text;
    for (const std::string& line : letter.lines) {
        text += PublishedKoi8r(line) + "\r\n";
    }
    for (const std::string& line : letter.rawLines) {
        text += line + "\r\n";
    }
    std::string bytes = "From: <" + letter.from + ">\r\nTo: <" + to + ">\r\nSubject: =?koi8-r?B?" +
                        Base64(PublishedKoi8r(letter.subject)) +
                        "?=\r\nDate: Tue, 15 Dec 2026 10:20:30 +0300\r\n";
    if (!letter.mime) {
        return bytes + "\r\n" + text;
    }
    bytes += "MIME-Version: 1.0\r\n";
    if (letter.attachments.empty()) {
        return bytes + "Content-Type: " + letter.contentType +
               "; charset=koi8-r\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text;
    }
    bytes += "Content-Type: multipart/mixed; boundary=\"part-boundary\"; charset=koi8-r\r\n\r\n"
             "--part-boundary\r\nContent-Type: text/plain; charset=koi8-r\r\n"
             "Content-Transfer-Encoding: 8bit\r\n\r\n" +
             text;
    for (const Attachment& attachment : letter.attachments) {
        bytes += "--part-boundary\r\nContent-Type: application/octet-stream; name=\"" +
                 attachment.name +
                 "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; "
                 "filename=\"" +
                 attachment.name + "\"\r\n\r\n";
        const std::string encoded = Base64(attachment.content);
        for (std::size_t at = 0; at < encoded.size(); at += 76) {
            bytes += encoded.substr(at, 76) + "\r\n";
        }
    }
    return bytes + "--part-boundary--\r\n";
}

} // namespace velmorant::test

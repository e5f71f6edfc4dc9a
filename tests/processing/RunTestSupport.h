#pragma once

// What the processing run's tests share: letters written as old Russian mail programs wrote them
// (KOI8-R text, the subject as a KOI8-R encoded word), the rules file, and readings of the
// results (the senders still on the server, the workbook's rows through the independent
// reader).

#include "message/IdCoder.h"
#include "message/IdCoderMIME.h"
#include "processing/RulesFile.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"
#include "tests/support/MailServers.h"
#include "text/Windows1251Utf8.h"

#include <cerrno>
#include <iconv.h>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::testing {

// UTF-8 text in the published KOI8-R code page.
inline std::string Koi8(const std::string& utf8) {
    iconv_t converter = iconv_open("KOI8-R", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error("no KOI8-R converter");
    }
    std::string input = utf8;
    std::string output(utf8.size() * 2 + 16, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("not KOI8-R text: " + utf8);
    }
    output.resize(output.size() - outLeft);
    return output;
}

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
        text += Koi8(line) + "\r\n";
    }
    for (const std::string& line : letter.rawLines) {
        text += line + "\r\n";
    }
    std::string bytes = "From: <" + letter.from + ">\r\nTo: <" + to + ">\r\nSubject: =?koi8-r?B?" +
                        Base64(Koi8(letter.subject)) +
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

// The rules file in the folder, as the rules form writes it.
inline void WriteRules(const std::string& folder, const std::string& subject,
                       const std::string& sender, const std::vector<std::string>& fields) {
    ProcessingRules rules;
    rules.workbookName = "orders.xlsx";
    rules.subject = Utf8ToWindows1251(subject);
    rules.sender = Utf8ToWindows1251(sender);
    for (const std::string& field : fields) {
        rules.fields.push_back(Utf8ToWindows1251(field));
    }
    WriteRulesFile(folder + kRulesFileName, rules);
}

// The sender addresses of the letters in the box.
inline std::multiset<std::string> SendersOnServer(int box) {
    std::multiset<std::string> senders;
    for (const std::string& file : MailServers::Get().List(box)) {
        const std::string bytes = "\n" + ReadWholeFile(file);
        const std::size_t from = bytes.find("\nFrom: <");
        if (from != std::string::npos) {
            const std::size_t start = from + 8;
            senders.insert(bytes.substr(start, bytes.find('>', start) - start));
        }
    }
    return senders;
}

// The first sheet's rows as the independent reader sees them; an empty cell is "".
inline std::vector<std::vector<std::string>> Rows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [position, cell] : Inspect(path).cells) {
        const auto [sheet, row, column] = position;
        if (sheet != 1) {
            continue;
        }
        if (rows.size() < static_cast<std::size_t>(row)) {
            rows.resize(static_cast<std::size_t>(row));
        }
        auto& cells = rows[static_cast<std::size_t>(row - 1)];
        if (cells.size() < static_cast<std::size_t>(column)) {
            cells.resize(static_cast<std::size_t>(column));
        }
        cells[static_cast<std::size_t>(column - 1)] = cell.second;
    }
    return rows;
}

// Column 1 of the rows below the header.
inline std::multiset<std::string> RowSenders(const std::string& path) {
    std::multiset<std::string> senders;
    const auto rows = Rows(path);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        if (!rows[row].empty() && !rows[row][0].empty()) {
            senders.insert(rows[row][0]);
        }
    }
    return senders;
}

} // namespace velmorant::testing

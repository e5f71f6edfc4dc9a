// The reader and the writer checked against Python's email package: letters the writer makes
// must parse there to the same subject, text and attachment bytes, and the reader must decode
// the attachments of public letters to the bytes Python decodes.

#include "message/IdAttachmentFile.h"
#include "message/IdMessage.h"
#include "tests/message/LetterSupport.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>

namespace velmorant {
namespace {

using test::AsRetrieved;
using test::ContentOf;
using test::ReadBytes;
using test::SourceDir;
using test::TestFolder;
using test::WriteBytes;

struct PythonPart {
    std::string kind;
    std::string contentType;
    std::string bytes;
};

struct PythonLetter {
    std::string subject;
    std::vector<PythonPart> parts;
};

// Letter bytes as Python's parser sees them.
PythonLetter ParseWithPython(const std::string& letter) {
    TestFolder folder;
    const std::string file = folder / "letter.eml";
    WriteBytes(file, letter);
    const std::string command = "/usr/bin/python3 " + SourceDir() +
                                "/tests/message/python/letter_parts.py " + file + " " +
                                folder.Path();
    const int status = std::system(command.c_str());
    if (status != 0)
        throw std::runtime_error("python failed: " + command);
    PythonLetter result;
    result.subject = ReadBytes(folder / "subject.txt");
    std::istringstream manifest(ReadBytes(folder / "parts.txt"));
    int index;
    PythonPart part;
    while (manifest >> index >> part.kind >> part.contentType) {
        part.bytes = ReadBytes(folder / ("part-" + std::to_string(index) + ".bin"));
        result.parts.push_back(part);
    }
    return result;
}

// What the SMTP server keeps of the data the writer sent: dot-stuffing undone.
std::string Unstuffed(const std::string& data) {
    std::string out;
    bool lineStart = true;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (lineStart && data[i] == '.' && i + 1 < data.size() && data[i + 1] == '.')
            continue;
        out += data[i];
        lineStart = data[i] == '\n';
    }
    return out;
}

TEST(PythonPeer, WrittenLetterParsesToTheSameSubjectTextAndAttachment) {
    // "Отчёт за март" and two lines of KOI8-R text, one of them a lone dot.
    const std::string subject = "\xEF\xD4\xDE\xA3\xD4 \xDA\xC1 \xCD\xC1\xD2\xD4";
    const std::vector<std::string> body = {"\xF0\xD2\xC9\xD7\xC5\xD4!", ".",
                                           "\xF3\xD4\xD2\xCF\xCB\xC1 3"};
    std::string binary;
    for (int i = 0; i < 5000; ++i)
        binary += static_cast<char>((i * 131) ^ (i >> 3));
    const TestFolder attachments;
    const std::string path = attachments / "velmorant-peer-attachment.bin";
    WriteBytes(path, binary);

    TIdMessage message;
    // A Russian user's letter, as the compose window fills it with an attached file.
    message.HeaderLanguage = "ru_RU";
    message.ContentType = "multipart/related; type=\"multipart/alternative\"";
    message.CharSet = "koi8-r";
    message.SetFrom(TIdEMailAddressItem("office@example.ru", ""));
    message.Recipients.Add().Address = "ivan@example.ru";
    message.Subject = subject;
    message.Body = body;
    message.Parts().Add<TIdAttachmentFile>(path);
    const std::string written = test::Written(message);

    const PythonLetter parsed = ParseWithPython(Unstuffed(written));
    EXPECT_EQ(parsed.subject, "Отчёт за март");
    ASSERT_EQ(parsed.parts.size(), 2u);
    EXPECT_EQ(parsed.parts[0].kind, "text");
    EXPECT_EQ(parsed.parts[0].bytes, body[0] + "\r\n.\r\n" + body[2] + "\r\n");
    EXPECT_EQ(parsed.parts[1].kind, "attachment");
    EXPECT_EQ(parsed.parts[1].contentType, "application/octet-stream");
    EXPECT_EQ(parsed.parts[1].bytes, binary);
}

// A public letter with CR LF line ends, as a POP3 server would hold it.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

TEST(PythonPeer, ReaderDecodesPublicLettersAttachmentsAsPythonDoes) {
    for (const char* name : {"startrek.eml", "xamarin3.eml"}) {
        SCOPED_TRACE(name);
        const std::string letter =
            WithCrLf(ReadBytes(SourceDir() + "/tests/message/letters/public/" + name));
        TIdMessage message;
        test::ReadRetrieved(message, AsRetrieved(letter));
        const PythonLetter parsed = ParseWithPython(letter);

        std::vector<std::string> expected;
        for (const PythonPart& part : parsed.parts) {
            if (part.kind == "attachment")
                expected.push_back(part.bytes);
        }
        std::vector<std::string> ours;
        for (int i = 0; i < message.Parts().Count(); ++i) {
            if (message.Parts()[i].PartKind() == pkAttachment)
                ours.push_back(ContentOf(message.Parts()[i]));
        }
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(ours.size(), expected.size());
        for (std::size_t i = 0; i < ours.size(); ++i)
            EXPECT_TRUE(ours[i] == expected[i]) << "attachment " << i << ": " << ours[i].size()
                                                << " bytes, Python " << expected[i].size();
    }
}

} // namespace
} // namespace velmorant

/*
 * Turns a stream of bytes into the text lines of a transfer encoding and hands them to a sink
 * chunk by chunk, so a large source need not be held whole. CreateMessageEncoder looks a name up
 * in one fixed registry and runs the factory stored there; the caller then sets the file name and
 * permission, if needed, and calls EncodeContent. The base64 and uuencode style encoders go back
 * to the start of the source first, while the quoted-printable one goes on from where the stream
 * stands. A chunk shorter than the buffer marks the end of the source in each of them.
 */
#include "message/IdMessageCoder.h"

#include "base/IdException.h"
#include "message/ByteStrings.h"
#include "message/IdCoderMIME.h"
#include "message/IdCoderQuotedPrintable.h"
#include "message/IdCoderUUE.h"

#include <functional>
#include <utility>

namespace velmorant {

namespace {

// Reads up to size bytes; fewer only at the end of the source.
std::size_t ReadChunk(std::istream& source, char* buffer, std::size_t size) {
    std::size_t got = 0;
    // One read may deliver fewer bytes than asked, so the loop goes on until the buffer is full or
    // the stream fails. The callers rely on this, as they take a short count for the end.
    while (got < size && source) {
        source.read(buffer + got, static_cast<std::streamsize>(size - got));
        got += static_cast<std::size_t>(source.gcount());
    }
    return got;
}

void Rewind(std::istream& source) {
    // A stream that was read to its end keeps its fail state, and seekg would do nothing until
    // that is cleared.
    source.clear();
    source.seekg(0);
}

struct Registration {
    std::string name;
    std::function<std::unique_ptr<TIdMessageEncoder>()> create;
};

const std::vector<Registration>& Registry() {
    // The order here is the order that MessageEncoderNames reports. Find returns references into
    // this list, so it must stay static and unchanged.
    static const std::vector<Registration> registry = {
        {"MIME", [] { return std::make_unique<TIdMessageEncoderMIME>(); }},
        {"QP", [] { return std::make_unique<TIdMessageEncoderQuotedPrintable>(); }},
        {"UUE", [] { return std::make_unique<TIdMessageEncoderUUE>(); }},
        {"XXE", [] { return std::make_unique<TIdMessageEncoderXXE>(); }},
    };
    return registry;
}

const Registration& Find(const std::string& name) {
    for (const Registration& entry : Registry()) {
        if (SameText(entry.name, name))
            return entry;
    }
    throw EIdException("Message encoder not found: " + name);
}

} // namespace

void TIdMessageEncoderMIME::EncodeContent(std::istream& source, TIdByteSink& destination) {
    Rewind(source);
    TIdEncoderMIME encoder;
    // The size is a multiple of 57, so a short line can come only from the last chunk. 57 bytes
    // make 19 groups of three, hence 76 characters with no "=" in the middle of the content.
    char chunk[57 * 64];
    std::string out;
    for (;;) {
        const std::size_t got = ReadChunk(source, chunk, sizeof chunk);
        // An empty source, or one that ended exactly at a chunk's edge, adds no further line.
        if (got == 0)
            break;
        out.clear();
        for (std::size_t at = 0; at < got; at += 57) {
            encoder.Encode(std::string_view(chunk + at, std::min<std::size_t>(57, got - at)), out);
            out += "\r\n";
        }
        destination.Write(out.data(), out.size());
        if (got < sizeof chunk)
            break;
    }
}

void TIdMessageEncoderQuotedPrintable::EncodeContent(std::istream& source,
                                                     TIdByteSink& destination) {
    TIdEncoderQuotedPrintable encoder;
    // Lines are encoded as they come; only a line (and the chunk it is read in) is held.
    std::string pending;
    std::string out;
    char chunk[65536];
    for (;;) {
        const std::size_t got = ReadChunk(source, chunk, sizeof chunk);
        pending.append(chunk, got);
        const bool atEnd = got < sizeof chunk;
        // Encode through the last LF; a CR at the very end may still pair with an LF.
        std::size_t cut = atEnd ? pending.size() : pending.rfind('\n');
        // Moves the cut past the LF: with "ab\ncd" pending, rfind gives 2, the cut becomes 3,
        // "ab\n" is encoded and "cd" waits for the next chunk. Without an LF the whole text waits.
        if (cut != std::string::npos && !atEnd)
            ++cut;
        if (cut != std::string::npos && cut > 0) {
            out.clear();
            encoder.Encode(std::string_view(pending).substr(0, cut), out);
            destination.Write(out.data(), out.size());
            pending.erase(0, cut);
        }
        if (atEnd)
            break;
    }
}

void TIdMessageEncoderUUEBase::EncodeContent(std::istream& source, TIdByteSink& destination) {
    Rewind(source);
    // The permission is printed in decimal as it stands, so 660 appears as "660". This line goes
    // out with the first chunk, even when the source is empty.
    std::string out = "begin " + std::to_string(PermissionCode) + " " + Filename + "\r\n";
    char chunk[45 * 64];
    for (;;) {
        const std::size_t got = ReadChunk(source, chunk, sizeof chunk);
        for (std::size_t at = 0; at < got; at += 45) {
            lineEncoder->Encode(std::string_view(chunk + at, std::min<std::size_t>(45, got - at)),
                                out);
            out += "\r\n";
        }
        destination.Write(out.data(), out.size());
        out.clear();
        if (got < sizeof chunk)
            break;
    }
    out += lineEncoder->FillChar();
    out += "\r\nend\r\n";
    destination.Write(out.data(), out.size());
}

TIdMessageEncoderUUE::TIdMessageEncoderUUE()
    : TIdMessageEncoderUUEBase(std::make_unique<TIdEncoderUUE>()) {}

TIdMessageEncoderXXE::TIdMessageEncoderXXE()
    : TIdMessageEncoderUUEBase(std::make_unique<TIdEncoderXXE>()) {}

const std::vector<std::string>& MessageEncoderNames() {
    // Built once from the registry, on first use, so the two cannot disagree.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const Registration& entry : Registry())
            result.push_back(entry.name);
        return result;
    }();
    return names;
}

const std::string& FindMessageEncoder(const std::string& name) {
    // Gives the registry's own spelling, so "mime" comes back as "MIME".
    return Find(name).name;
}

std::unique_ptr<TIdMessageEncoder> CreateMessageEncoder(const std::string& name) {
    return Find(name).create();
}

} // namespace velmorant

#include "text/CharsetDecoder.h"

#include "text/Utf8.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <utility>
#include <vector>

namespace velmorant {

namespace {

constexpr std::size_t kMaxNameLength = 64;
const auto kNoDescriptor = reinterpret_cast<iconv_t>(-1);

// Names that mail carries and glibc's iconv does not know, mostly the labels of the WHATWG
// encoding list and Windows mailers' spellings, with the name iconv knows them by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kAliases = {{
    {"utf_8", "UTF-8"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"x-unicode20utf8", "UTF-8"},
    {"win-1251", "WINDOWS-1251"},
    {"win1251", "WINDOWS-1251"},
    {"windows1251", "WINDOWS-1251"},
    {"x-cp1251", "WINDOWS-1251"},
    {"cp-1251", "WINDOWS-1251"},
    {"x-ibm866", "IBM866"},
    {"cp-866", "IBM866"},
    {"x-mac-cyrillic", "MACCYRILLIC"},
    {"x-mac-ukrainian", "MACCYRILLIC"},
    {"latin-1", "ISO-8859-1"},
    {"ks_c_5601-1987", "CP949"},
    {"ks_c_5601-1989", "CP949"},
    {"x-sjis", "SHIFT_JIS"},
    {"windows-31j", "CP932"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GBK"},
    // Mailers label GBK text gb2312; GBK is a superset of it, as browsers read it.
    {"gb2312", "GBK"},
}};

enum class Kind { Unknown, Utf8, Ascii, Utf7, Iconv };

struct Charset {
    Kind kind = Kind::Unknown;
    std::string name; // the name iconv is asked for
};

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':' || c == '+' || c == '(' || c == ')';
}

// The charset a MIME name stands for. Blanks and quotes around it and an RFC 2231 language
// ("utf-8*ru") are dropped. Only letters, digits and - _ . : + ( ) may remain, so nothing can
// reach iconv's own suffixes such as "//IGNORE".
Charset Classify(std::string_view charset) {
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '\t' ||
                                charset.front() == '"' || charset.front() == '\''))
        charset.remove_prefix(1);
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '\t' ||
                                charset.back() == '"' || charset.back() == '\''))
        charset.remove_suffix(1);
    if (const std::size_t star = charset.find('*'); star != std::string_view::npos)
        charset = charset.substr(0, star);
    if (charset.empty() || charset.size() > kMaxNameLength)
        return {};
    std::string name;
    for (const char c : charset) {
        const char lower = LowerAscii(c);
        if (!IsNameCharacter(lower))
            return {};
        name += lower;
    }
    for (const auto& [alias, canonical] : kAliases) {
        if (name == alias) {
            name = canonical;
            break;
        }
    }
    if (name == "utf-8" || name == "utf8" || name == "UTF-8")
        return {Kind::Utf8, "UTF-8"};
    if (name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968" || name == "iso646-us")
        return {Kind::Ascii, "US-ASCII"};
    if (name == "utf-7" || name == "utf7" || name == "unicode-1-1-utf-7")
        return {Kind::Utf7, "UTF-7"};
    return {Kind::Iconv, name};
}

// Opened iconv descriptors by charset name, one set per thread (a descriptor carries the state
// of the conversion under way). Opening one costs as much as converting a subject, so they are
// kept; an unknown name is kept too, as kNoDescriptor.
class DescriptorCache {
public:
    DescriptorCache() = default;
    DescriptorCache(const DescriptorCache&) = delete;
    DescriptorCache& operator=(const DescriptorCache&) = delete;
    ~DescriptorCache() {
        for (auto& entry : entries)
            Close(entry.second);
    }

    // A descriptor from name to UTF-8 in its initial state, or kNoDescriptor.
    iconv_t Find(const std::string& name) {
        for (auto& entry : entries) {
            if (entry.first == name) {
                if (entry.second != kNoDescriptor)
                    iconv(entry.second, nullptr, nullptr, nullptr, nullptr);
                return entry.second;
            }
        }
        if (entries.size() == kCapacity) {
            Close(entries.front().second);
            entries.erase(entries.begin());
        }
        const iconv_t descriptor = iconv_open("UTF-8", name.c_str());
        entries.emplace_back(name, descriptor);
        return descriptor;
    }

private:
    static constexpr std::size_t kCapacity = 16;

    static void Close(iconv_t descriptor) {
        if (descriptor != kNoDescriptor)
            iconv_close(descriptor);
    }

    std::vector<std::pair<std::string, iconv_t>> entries;
};

DescriptorCache& Descriptors() {
    thread_local DescriptorCache cache;
    return cache;
}

std::string DecodeAscii(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) < 0x80)
            out += c;
        else
            out += kReplacementCharacter;
    }
    return out;
}

std::string DecodeWithIconv(iconv_t descriptor, std::string_view bytes) {
    std::string out(bytes.size() * 2 + 16, '\0');
    std::size_t written = 0;
    // Room for the longest character or a U+FFFD, so that every step makes progress.
    const auto makeRoom = [&] {
        if (out.size() - written < 16)
            out.resize(out.size() * 2);
    };
    const auto replace = [&] {
        makeRoom();
        out.replace(written, kReplacementCharacter.size(), kReplacementCharacter);
        written += kReplacementCharacter.size();
    };
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        makeRoom();
        char* outPosition = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = iconv(descriptor, &in, &inLeft, &outPosition, &outLeft);
        written = static_cast<std::size_t>(outPosition - out.data());
        const int error = errno;
        if (result != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        replace();
        if (error == EILSEQ) {
            ++in;
            --inLeft;
        } else {
            // EINVAL: a sequence cut short at the end of the text.
            inLeft = 0;
        }
    }
    // A stateful charset may still owe a character (glibc's never does when decoding).
    makeRoom();
    char* outPosition = out.data() + written;
    std::size_t outLeft = out.size() - written;
    iconv(descriptor, nullptr, nullptr, &outPosition, &outLeft);
    out.resize(static_cast<std::size_t>(outPosition - out.data()));
    return out;
}

// UTF-7 carries bits from one character to the next, and iconv silently drops those of a
// character cut short at the end. A character outside base64, such as ".", ends a run of such
// bits, and there iconv does see a cut character. So the text is read with a "." after it, which
// comes out as itself unless it showed such a cut.
std::string DecodeUtf7(iconv_t descriptor, std::string_view bytes) {
    std::string text = DecodeWithIconv(descriptor, std::string(bytes) + ".");
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

} // namespace

bool IsKnownCharset(std::string_view charset) {
    const Charset known = Classify(charset);
    switch (known.kind) {
    case Kind::Unknown:
        return false;
    case Kind::Utf8:
    case Kind::Ascii:
        return true;
    case Kind::Utf7:
    case Kind::Iconv:
        break;
    }
    return Descriptors().Find(known.name) != kNoDescriptor;
}

std::optional<std::string> DecodeCharset(std::string_view bytes, std::string_view charset) {
    const Charset known = Classify(charset);
    switch (known.kind) {
    case Kind::Unknown:
        return std::nullopt;
    case Kind::Utf8:
        return RepairUtf8(bytes);
    case Kind::Ascii:
        return DecodeAscii(bytes);
    case Kind::Utf7:
    case Kind::Iconv:
        break;
    }
    const iconv_t descriptor = Descriptors().Find(known.name);
    if (descriptor == kNoDescriptor)
        return std::nullopt;
    if (known.kind == Kind::Utf7)
        return DecodeUtf7(descriptor, bytes);
    return DecodeWithIconv(descriptor, bytes);
}

} // namespace velmorant

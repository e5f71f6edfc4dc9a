#include "text/HtmlText.h"

#include "text/Utf8.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <libxml/HTMLparser.h>
#include <libxml/dict.h>
#include <libxml/parserInternals.h>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace velmorant {

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 5> kDroppedElements = {"head", "script", "style", "template",
                                                              "title"};
constexpr std::array<std::string_view, 43> kBlockElements = {
    "address", "article", "aside",  "blockquote", "caption", "center",   "dd",         "details",
    "dialog",  "dir",     "div",    "dl",         "dt",      "fieldset", "figcaption", "figure",
    "footer",  "form",    "h1",     "h2",         "h3",      "h4",       "h5",         "h6",
    "header",  "hr",      "legend", "li",         "main",    "menu",     "nav",        "ol",
    "option",  "p",       "pre",    "section",    "summary", "table",    "tbody",      "tfoot",
    "thead",   "tr",      "ul"};
static_assert(std::ranges::is_sorted(kDroppedElements) && std::ranges::is_sorted(kBlockElements));

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::binary_search(names.begin(), names.end(), name);
}

bool IsBlock(std::string_view name) {
    return Contains(kBlockElements, name);
}

bool IsHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The UTF-8 no-break space.
constexpr char kNoBreakSpaceLead = '\xC2';
constexpr char kNoBreakSpaceTrail = '\xA0';

// Builds the lines of text from the stream of start tags, end tags and text.
class PlainTextBuilder {
public:
    void StartElement(std::string_view name) {
        if (Contains(kDroppedElements, name)) {
            ++dropped;
            return;
        }
        if (dropped > 0)
            return;
        if (name == "br") {
            EndLine();
            return;
        }
        if (IsBlock(name))
            BreakLine();
        if (name == "pre") {
            ++preformatted;
            skipNewline = true;
        } else if (name == "td" || name == "th") {
            pendingBlank = true;
        } else if (name == "ul") {
            lists.push_back(-1);
        } else if (name == "ol") {
            lists.push_back(0);
        } else if (name == "li") {
            if (!lists.empty() && lists.back() >= 0)
                line += std::to_string(++lists.back()) + ". ";
            else
                line += "- ";
        }
    }

    void EndElement(std::string_view name) {
        if (Contains(kDroppedElements, name)) {
            if (dropped > 0)
                --dropped;
            return;
        }
        if (dropped > 0)
            return;
        if ((name == "pre") && preformatted > 0)
            --preformatted;
        else if ((name == "ul" || name == "ol") && !lists.empty())
            lists.pop_back();
        if (IsBlock(name))
            BreakLine();
    }

    void Characters(std::string_view text) {
        if (dropped > 0)
            return;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (preformatted > 0) {
                AddPreformatted(c);
                continue;
            }
            if (IsHtmlSpace(c)) {
                pendingBlank = true;
                continue;
            }
            if (c == kNoBreakSpaceLead && i + 1 < text.size() &&
                text[i + 1] == kNoBreakSpaceTrail) {
                AddContent(' ');
                ++i;
                continue;
            }
            AddContent(c);
        }
    }

    // The text, once the stream has ended.
    std::string Finish() {
        BreakLine();
        return std::move(out);
    }

private:
    void AddContent(char c) {
        if (pendingBlank && !line.empty() && line.back() != ' ')
            line += ' ';
        pendingBlank = false;
        skipNewline = false;
        line += c;
    }

    // Inside <pre> every character counts; a line end right after the start tag does not.
    void AddPreformatted(char c) {
        const bool afterCarriageReturn = lastWasCarriageReturn;
        lastWasCarriageReturn = c == '\r';
        if (c == '\n' && afterCarriageReturn)
            return;
        if (c == '\n' || c == '\r') {
            if (!skipNewline)
                EndLine();
            skipNewline = false;
            return;
        }
        if (c == '\f')
            return;
        if (c == kNoBreakSpaceTrail && !line.empty() && line.back() == kNoBreakSpaceLead) {
            line.back() = ' ';
            return;
        }
        skipNewline = false;
        pendingBlank = false;
        linePreformatted = true;
        line += c;
    }

    // Ends the line under way, if it has anything.
    void BreakLine() {
        if (!line.empty())
            EndLine();
        pendingBlank = false;
    }

    // Ends the line under way, even an empty one. Empty lines are held back until a line with
    // text follows, so that a run of them becomes one and none ends the text.
    void EndLine() {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        if (!linePreformatted) {
            const std::size_t start = line.find_first_not_of(' ');
            line.erase(0, start == std::string::npos ? line.size() : start);
        }
        linePreformatted = false;
        if (line.empty()) {
            if (!out.empty())
                emptyLineOwed = true;
        } else {
            if (!out.empty())
                out += emptyLineOwed ? "\n\n" : "\n";
            out += line;
            emptyLineOwed = false;
            line.clear();
        }
        pendingBlank = false;
    }

    std::string out; // finished lines
    std::string line;
    bool pendingBlank = false;
    bool emptyLineOwed = false;
    bool skipNewline = false;
    bool lastWasCarriageReturn = false;
    bool linePreformatted = false; // keeps its leading blanks
    int dropped = 0;
    int preformatted = 0;
    std::vector<int> lists; // -1 for an unordered list, else the last number given
};

// The input as libxml2 may safely read it: valid UTF-8 (on a byte that is not, libxml2 would
// switch the rest of the document to Latin-1), no byte order mark, and no control characters
// (libxml2 takes a NUL for the end of the text).
std::string CleanInput(std::string_view html) {
    std::string text = RepairUtf8(html);
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    const auto isDropped = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f';
    };
    text.erase(std::remove_if(text.begin(), text.end(), isDropped), text.end());
    return text;
}

// Bytes of element and attribute names the parser may learn before it is stopped; a letter
// uses a few dozen names. libxml2 keeps them in a dictionary that slows down badly past some
// hundred thousand names, and it checks each attribute of a tag against all the others before
// it. The dictionary itself is limited too, at the block after this one (16000 bytes more,
// room for any one tag's element name and attributes): a lookup that fails there is harmless
// for an attribute, but libxml2 2.9 retries a start tag whose name it could not store for ever.
// So the parser is stopped, at the start of the next element or its next complaint, as soon
// as this much is used, long before a lookup can fail.
constexpr std::size_t kNameBytesLimit = 5000;

// Complaints the parser may make before it is stopped: a few per element at most in the
// worst real HTML, but each costs libxml2 a formatted message, so ten megabytes of bare "&"
// would take seconds.
std::size_t ErrorBudget(std::size_t inputSize) {
    return 100000 + inputSize / 8;
}

// The state the SAX callbacks share; libxml2 hands it back as the user data.
struct Reading {
    htmlParserCtxtPtr context = nullptr;
    PlainTextBuilder builder;
    int depth = 0;
    bool complete = true;
    std::size_t errorsLeft = 0;

    void Stop() {
        complete = false;
        xmlStopParser(context);
    }

    // See kNameBytesLimit.
    void StopIfTooManyNames() {
        if (complete && xmlDictGetUsage(context->dict) > kNameBytesLimit)
            Stop();
    }
};

Reading& ReadingOf(void* userData) {
    return *static_cast<Reading*>(userData);
}

void OnStartElement(void* userData, const xmlChar* name, const xmlChar** /*attributes*/) {
    Reading& reading = ReadingOf(userData);
    if (++reading.depth > kMaxHtmlDepth) {
        reading.Stop();
        return;
    }
    reading.StopIfTooManyNames();
    if (!reading.complete)
        return;
    reading.builder.StartElement(reinterpret_cast<const char*>(name));
}

void OnEndElement(void* userData, const xmlChar* name) {
    Reading& reading = ReadingOf(userData);
    --reading.depth;
    reading.builder.EndElement(reinterpret_cast<const char*>(name));
}

void OnCharacters(void* userData, const xmlChar* text, int length) {
    ReadingOf(userData).builder.Characters(
        std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length)));
}

// libxml2 would print its complaints about broken HTML on stderr; broken HTML is the normal
// case here. A misplaced <html> or <body> tag comes with a complaint and without a start.
void OnError(void* userData, xmlErrorPtr /*error*/) {
    Reading& reading = ReadingOf(userData);
    if (reading.errorsLeft == 0) {
        if (reading.complete)
            reading.Stop();
        return;
    }
    --reading.errorsLeft;
    reading.StopIfTooManyNames();
}

// The names the text depends on are learned first, so that a full dictionary never loses them.
void LearnNames(xmlDictPtr dictionary) {
    const auto learn = [dictionary](std::string_view name) {
        xmlDictLookup(dictionary, reinterpret_cast<const xmlChar*>(name.data()),
                      static_cast<int>(name.size()));
    };
    for (const std::string_view name : kDroppedElements)
        learn(name);
    for (const std::string_view name : kBlockElements)
        learn(name);
    for (const std::string_view name : {"br", "td", "th", "html", "body"})
        learn(name);
}

HtmlText Parse(const std::string& html) {
    Reading reading;
    htmlParserCtxtPtr context =
        htmlCreateMemoryParserCtxt(html.data(), static_cast<int>(html.size()));
    if (context == nullptr)
        throw std::bad_alloc();
    reading.context = context;
    reading.errorsLeft = ErrorBudget(html.size());

    htmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = OnStartElement;
    handler.endElement = OnEndElement;
    handler.characters = OnCharacters;
    handler.ignorableWhitespace = OnCharacters;
    handler.serror = OnError;
    handler.initialized = XML_SAX2_MAGIC;
    *context->sax = handler;
    context->userData = &reading;

    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR |
                                    HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC |
                                    HTML_PARSE_NODEFDTD);
    xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
    LearnNames(context->dict);
    xmlDictSetLimit(context->dict, kNameBytesLimit);

    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
    return {reading.builder.Finish(), reading.complete};
}

} // namespace

HtmlText HtmlToText(std::string_view html) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });

    std::string clean = CleanInput(html);
    if (clean.empty())
        return {};
    // libxml2 counts the input in an int.
    bool cut = false;
    if (clean.size() > static_cast<std::size_t>(INT_MAX)) {
        clean = RepairUtf8(std::string_view(clean).substr(0, INT_MAX));
        cut = true;
    }
    HtmlText result = Parse(clean);
    result.complete = result.complete && !cut;
    return result;
}

} // namespace velmorant

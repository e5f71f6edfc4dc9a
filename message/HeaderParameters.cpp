#include "message/HeaderParameters.h"

#include "message/ByteStrings.h"

#include <map>
#include <string_view>

namespace velmorant {

namespace {

// Percent escapes of an extended value decoded; a "%" without two digits stays.
std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

struct Parameter {
    std::string_view name;
    std::string value;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads on from at past blanks and comments; a comment is "(" to its ")", nested ones and
// backslash escapes inside it included.
std::size_t SkipBlanksAndComments(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        if (text[at] != '(')
            return at;
        int depth = 0;
        for (; at < text.size(); ++at) {
            if (text[at] == '\\') {
                ++at;
            } else if (text[at] == '(') {
                ++depth;
            } else if (text[at] == ')' && --depth == 0) {
                ++at;
                break;
            }
        }
    }
    return at;
}

// A quoted string from its opening quote at at: the text without quotes, with \" and \\ read
// as the character they stand for. at moves past the closing quote (to the end when unclosed).
std::string QuotedValue(std::string_view text, std::size_t& at) {
    std::string value;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            ++at;
            break;
        }
        if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '"' || text[at + 1] == '\\'))
            ++at;
        value += text[at];
    }
    return value;
}

// A value without quotes from at: up to the next ";", without the blanks and a comment after
// it (a "(" that follows a blank).
std::string TokenValue(std::string_view text, std::size_t& at) {
    const std::size_t end = std::min(text.find(';', at), text.size());
    std::string_view value = text.substr(at, end - at);
    at = end;
    for (std::size_t open = value.find('('); open != std::string_view::npos;
         open = value.find('(', open + 1)) {
        if (open > 0 && IsBlank(value[open - 1])) {
            value = value.substr(0, open);
            break;
        }
    }
    return std::string(TrimView(value));
}

// Every parameter of a list ("a=1; b=\"2\""), in order.
std::vector<Parameter> ParametersOf(std::string_view list) {
    std::vector<Parameter> parameters;
    std::size_t at = 0;
    while (at < list.size()) {
        at = SkipBlanksAndComments(list, at);
        if (at < list.size() && list[at] == ';') {
            ++at;
            continue;
        }
        if (at >= list.size())
            break;
        const std::size_t nameStart = at;
        while (at < list.size() && list[at] != '=' && list[at] != ';' && list[at] != '(' &&
               !IsBlank(list[at]))
            ++at;
        Parameter parameter{list.substr(nameStart, at - nameStart), std::string()};
        at = SkipBlanksAndComments(list, at);
        if (at < list.size() && list[at] == '=') {
            at = SkipBlanksAndComments(list, at + 1);
            if (at < list.size() && list[at] == '"')
                parameter.value = QuotedValue(list, at);
            else
                parameter.value = TokenValue(list, at);
        }
        // Whatever stands between the value and the next ";" belongs to no parameter.
        at = std::min(list.find(';', at), list.size());
        if (!parameter.name.empty())
            parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// The parameter list of a header value: what follows its first ";".
std::string_view ListOf(std::string_view value) {
    const std::size_t semicolon = value.find(';');
    return semicolon == std::string_view::npos ? std::string_view() : value.substr(semicolon + 1);
}

std::optional<std::string> ExtendedParamIn(const std::vector<Parameter>& parameters,
                                           std::string_view name) {
    // Section number to (encoded, text); -1 is the single 'name*=' form.
    std::map<int, std::pair<bool, std::string_view>> sections;
    for (const Parameter& parameter : parameters) {
        std::string_view key = parameter.name;
        if (key.size() <= name.size() || !SameText(key.substr(0, name.size()), name) ||
            key[name.size()] != '*')
            continue;
        key.remove_prefix(name.size() + 1);
        bool encoded = false;
        if (!key.empty() && key.back() == '*') {
            encoded = true;
            key.remove_suffix(1);
        }
        int number = -1;
        if (key.empty()) {
            encoded = true; // 'name*=' is the encoded single form
        } else {
            number = 0;
            for (const char c : key) {
                if (c < '0' || c > '9' || number > 9999) {
                    number = -2;
                    break;
                }
                number = number * 10 + (c - '0');
            }
            if (number < 0)
                continue;
        }
        sections.emplace(number, std::make_pair(encoded, std::string_view(parameter.value)));
    }
    if (sections.empty())
        return std::nullopt;
    std::string result;
    bool first = true;
    for (const auto& [number, section] : sections) {
        std::string_view text = section.second;
        if (section.first && first) {
            // charset'language' before the first encoded section.
            const std::size_t quote = text.find('\'');
            const std::size_t second =
                quote == std::string_view::npos ? quote : text.find('\'', quote + 1);
            if (second != std::string_view::npos)
                text.remove_prefix(second + 1);
        }
        result += section.first ? PercentDecoded(text) : std::string(text);
        first = false;
    }
    return result;
}

} // namespace

std::optional<THeaderParameter> FindParamInList(std::string_view list, std::string_view name) {
    const std::vector<Parameter> parameters = ParametersOf(list);
    if (std::optional<std::string> extended = ExtendedParamIn(parameters, name))
        return THeaderParameter{std::move(*extended), true};
    for (const Parameter& parameter : parameters) {
        if (SameText(parameter.name, name))
            return THeaderParameter{parameter.value, false};
    }
    return std::nullopt;
}

std::optional<THeaderParameter> FindParam(std::string_view value, std::string_view name) {
    return FindParamInList(ListOf(value), name);
}

std::string ParamOf(std::string_view value, std::string_view name) {
    std::optional<THeaderParameter> parameter = FindParam(value, name);
    return parameter ? std::move(parameter->value) : std::string();
}

std::optional<std::string> ExtendedParamOf(std::string_view value, std::string_view name) {
    return ExtendedParamIn(ParametersOf(ListOf(value)), name);
}

std::string UpperCharSetOf(const std::string& value) {
    return UpperCase(ParamOf(value, "charset"));
}

std::string WithoutParam(const std::string& value, const std::string& name) {
    std::size_t at = FindText(value, name);
    if (at == std::string::npos)
        return value;
    std::string kept = value.substr(0, at);
    std::size_t semicolon = value.find(';', at);
    if (semicolon != std::string::npos) {
        // The ";" and the blank that normally follows it go with the parameter.
        std::size_t next = semicolon + 2;
        return kept + (next < value.size() ? value.substr(next) : std::string());
    }
    std::string result = Trim(kept);
    if (!result.empty() && result.back() == ';')
        result.pop_back();
    return result;
}

std::vector<std::string> SplitCommaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t itemStart = 0;
    int quotes = 0;
    auto addItem = [&](std::size_t end) {
        std::string_view item = TrimView(std::string_view(text).substr(itemStart, end - itemStart));
        if (!item.empty())
            items.emplace_back(item);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            ++quotes;
        } else if (text[i] == ',' && quotes != 1) {
            addItem(i);
            itemStart = i + 1;
            quotes = 0;
        }
    }
    addItem(text.size());
    return items;
}

} // namespace velmorant

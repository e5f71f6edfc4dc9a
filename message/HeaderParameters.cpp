#include "message/HeaderParameters.h"

#include "message/ByteStrings.h"

#include <map>
#include <string_view>

namespace velmorant {

namespace {

std::string ParameterValueAt(std::string_view rest) {
    if (!rest.empty() && rest[0] == '"') {
        rest.remove_prefix(1);
        return std::string(rest.substr(0, rest.find('"')));
    }
    return std::string(rest.substr(0, rest.find(';')));
}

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

// The parameters of a header value after its first ";", as written (quotes kept).
std::vector<std::string_view> ParameterTexts(std::string_view value) {
    std::vector<std::string_view> items;
    std::size_t at = value.find(';');
    while (at != std::string_view::npos) {
        const std::size_t begin = at + 1;
        bool quoted = false;
        std::size_t end = begin;
        for (; end < value.size(); ++end) {
            if (value[end] == '"')
                quoted = !quoted;
            else if (value[end] == '\\' && quoted && end + 1 < value.size())
                ++end;
            else if (value[end] == ';' && !quoted)
                break;
        }
        items.push_back(TrimView(value.substr(begin, end - begin)));
        at = end < value.size() ? end : std::string_view::npos;
    }
    return items;
}

std::string_view Unquoted(std::string_view text) {
    text = TrimView(text);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

} // namespace

std::optional<std::string> ExtendedParamOf(std::string_view value, std::string_view name) {
    // Section number to (encoded, text); -1 is the single 'name*=' form.
    std::map<int, std::pair<bool, std::string_view>> sections;
    for (std::string_view item : ParameterTexts(value)) {
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = TrimView(item.substr(0, equals));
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
        sections.emplace(number, std::make_pair(encoded, Unquoted(item.substr(equals + 1))));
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

std::string ParamOf(const std::string& value, const std::string& parameter) {
    std::size_t at = FindText(value, parameter);
    if (at == std::string::npos)
        return std::string();
    return ParameterValueAt(std::string_view(value).substr(at + parameter.size()));
}

std::string UpperCharSetOf(const std::string& value) {
    return ParamOf(UpperCase(value), "CHARSET=");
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

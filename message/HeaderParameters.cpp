#include "message/HeaderParameters.h"

#include "message/ByteStrings.h"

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

} // namespace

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

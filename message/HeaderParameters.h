#pragma once

// Parameters of header values (charset, name, filename, boundary) and comma lists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

// A parameter as read: its value, and whether it came in the extended form of RFC 2231 (bytes
// in the charset that form names) rather than as a token or a quoted string.
struct THeaderParameter {
    std::string value;
    bool extended = false;
};

// The named parameter of a header value, read from the parameters after the value's first ";"
// (RFC 2045 5.1, RFC 2231): name "=" value, blanks and (comments) around the "=" and the ";"
// passed over, the name matched ignoring letter case. A quoted value loses its quotes, and a
// backslash before a quote or a backslash inside them stands for that character (any other
// backslash stays, as Windows paths are sent); an unclosed quote runs to the end. A value
// without quotes runs to the next ";", without the blanks and a comment after it. A name
// without "=" or value has the value "". Of repeated parameters the first counts; the extended
// form (ExtendedParamOf) counts before the plain one. Nothing when there is no such parameter.
std::optional<THeaderParameter> FindParam(std::string_view value, std::string_view name);
// FindParam in a list of parameters alone, without the value before them ("a=1; b=2").
std::optional<THeaderParameter> FindParamInList(std::string_view list, std::string_view name);
// FindParam's value; "" when the parameter is missing.
std::string ParamOf(std::string_view value, std::string_view name);

// A parameter in the extended form of RFC 2231: 'name*=charset'lang'%XX...' or the numbered
// sections 'name*0=', 'name*1*=', ... joined in their order, percent escapes decoded (the bytes
// stay in the charset they were written in). Nothing when the value has no such parameter;
// name is matched ignoring letter case.
std::optional<std::string> ExtendedParamOf(std::string_view value, std::string_view name);

// The charset parameter of a Content-Type value, upper-cased.
std::string UpperCharSetOf(const std::string& value);

// The value without the named parameter: 'text/plain; charset=koi8-r; format=flowed' without
// "charset" gives 'text/plain; format=flowed'.
std::string WithoutParam(const std::string& value, const std::string& name);

// Items between commas, trimmed, empty ones left out; a comma inside a double-quoted stretch
// does not cut.
std::vector<std::string> SplitCommaList(const std::string& text);

} // namespace velmorant

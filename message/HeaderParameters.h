#pragma once

// Parameters of header values (charset, name, boundary) and comma lists.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmorant {

// The value of a parameter such as "CHARSET=" or "NAME=" (found ignoring letter case, case of
// the value kept): the text between double quotes when it is quoted, else up to the next ";".
// Empty when the parameter is missing. Nothing is trimmed.
std::string ParamOf(const std::string& value, const std::string& parameter);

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

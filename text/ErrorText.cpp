#include "text/ErrorText.h"

#include "text/Utf8.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

std::string ErrorText(std::string_view what) {
    return IsValidUtf8(what) ? std::string(what) : Windows1251ToUtf8(what);
}

std::string ErrorText(const std::exception& failure) {
    return ErrorText(failure.what());
}

} // namespace velmorant

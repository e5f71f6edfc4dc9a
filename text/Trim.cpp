/*
 * Narrows a view from both ends past characters of codes 0 to 32, copying nothing; a text of only
 * such characters becomes empty.
 */
#include "text/Trim.h"

namespace velmorant {

namespace {

bool IsBlankOrControl(char character) {
    return static_cast<unsigned char>(character) <= 32;
}

} // namespace

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlankOrControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlankOrControl(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace velmorant

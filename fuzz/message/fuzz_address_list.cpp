#include "message/IdEMailAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    std::string value(reinterpret_cast<const char*>(data), size);
    TIdEMailAddressList list;
    try {
        list.SetAddressesText(value);
    } catch (const EIdEmailParseError&) {
        // The items made so far stay usable.
    }
    std::string text = list.AddressesText();
    // Reading back what was written must not fail either.
    TIdEMailAddressList again;
    try {
        again.SetAddressesText(text);
    } catch (const EIdEmailParseError&) {
    }
    for (std::size_t i = 0; i < list.Count(); ++i) {
        (void)list[i].User();
        (void)list[i].Domain();
    }
    return 0;
}

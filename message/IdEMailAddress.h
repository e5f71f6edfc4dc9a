#pragma once

// E-mail addresses: one mailbox (address and display name) and lists of them, parsed from and
// formatted to their header text form.

#include "base/IdException.h"

#include <cstddef>
#include <deque>
#include <string>

namespace velmorant {

class EIdEmailParseError : public EIdException {
public:
    using EIdException::EIdException;
};

class TIdEMailAddressItem {
public:
    TIdEMailAddressItem() = default;
    TIdEMailAddressItem(std::string address, std::string name)
        : Address(std::move(address)), Name(std::move(name)) {}

    std::string Address;
    std::string Name; // without quotes

    // The whole mailbox: 'Name <user@host>', a bare address, or a quoted name when needed.
    std::string Text() const;
    // Parses one mailbox. Throws EIdEmailParseError "@ Outside address" for an "@" after the
    // closing angle bracket; Address and Name then keep what was gathered up to that point. A
    // second address in angle brackets after the first (no comma between) is left out.
    void SetText(const std::string& text);

    // The address part of Text: quoted local part when it holds characters outside the
    // address set, in angle brackets when there is a name.
    std::string FormattedAddress() const;

    // Before and after the last "@" of Address; empty when there is none.
    std::string User() const;
    std::string Domain() const;
    // Replace the part before / after the first "@" of Address.
    void SetUser(const std::string& user);
    void SetDomain(const std::string& domain);
};

class TIdEMailAddressList {
public:
    // A new empty item at the end. References stay valid while items are added.
    TIdEMailAddressItem& Add();
    std::size_t Count() const { return items.size(); }
    TIdEMailAddressItem& operator[](std::size_t index) { return items.at(index); }
    const TIdEMailAddressItem& operator[](std::size_t index) const { return items.at(index); }
    void Delete(std::size_t index);
    void Clear() { items.clear(); }

    // The Text of every item joined with ", ".
    std::string AddressesText() const;
    // Empties the list and parses a header value with any number of mailboxes; group names
    // are dropped. On EIdEmailParseError the items made so far stay, the failing one included.
    void SetAddressesText(const std::string& value);

private:
    std::deque<TIdEMailAddressItem> items;
};

} // namespace velmorant

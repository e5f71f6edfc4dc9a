/*
 * Converts between the text of mail address headers and items that hold a display name and an
 * address. SetAddressesText splits a list at separators outside quotes and comments and leaves
 * quotes, comments and escapes in each piece, because SetText parses the piece again to separate
 * name from address. In the other direction AddressesText joins the Text of the items, which adds
 * quotes and angle brackets where the characters call for them. Both parsers consume a view from
 * the left and choose the next delimiters from their current state.
 */
#include "message/IdEMailAddress.h"

#include "message/ByteStrings.h"

#include <string_view>

namespace velmorant {

namespace {

constexpr std::string_view addressCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~";
constexpr std::string_view nameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!#$%&'*+-/=?_`{}|~ ";

bool IsEscaped(char c) {
    return c == '\\' || c == '"';
}

// Puts a backslash before each quote and backslash, which SetText removes again when it reads the
// quoted name.
std::string QuoteName(std::string_view name) {
    std::string result = "\"";
    for (char c : name) {
        if (IsEscaped(c))
            result += '\\';
        result += c;
    }
    result += '"';
    return result;
}

// Trims bytes 0-32 from both ends of text in place. Leading bytes are erased only when there
// are any, so repeated calls on a growing name stay linear.
void TrimInPlace(std::string& text) {
    TrimRightInPlace(text);
    std::size_t begin = 0;
    while (begin < text.size() && IsTrimmedByte(text[begin]))
        ++begin;
    if (begin > 0)
        text.erase(0, begin);
}

} // namespace

std::string TIdEMailAddressItem::FormattedAddress() const {
    // A name without an address still gets "<>", so that Text shows the name as a name and not as
    // an address.
    if (Address.empty())
        return Name.empty() ? std::string() : std::string("<>");
    // The last "@" separates the domain, since a quoted local part may contain one itself;
    // domainPart keeps its "@".
    std::size_t at = Address.rfind('@');
    std::string_view local = Address;
    std::string_view domainPart;
    if (at != std::string::npos) {
        local = std::string_view(Address).substr(0, at);
        domainPart = std::string_view(Address).substr(at);
    }
    std::size_t odd = local.find_first_not_of(addressCharacters);
    // A local part that came quoted is kept as it is.
    if (local.size() >= 2 && local.front() == '"' && local.back() == '"')
        odd = std::string_view::npos;
    // A local part such as "a b" must be quoted, and the result is put in angle brackets even
    // without a name: <"a b"@host>. The period is not in addressCharacters, so it is excepted here
    // to keep "a.b" plain.
    if (odd != std::string_view::npos && local[odd] != '.') {
        std::string quoted = "\"";
        std::size_t from = 0;
        // Each round copies the stretch before an odd character and then that character, escaped
        // if needed; the tail after the last one is added below.
        while (odd != std::string_view::npos) {
            quoted.append(local.substr(from, odd - from));
            if (IsEscaped(local[odd]))
                quoted += '\\';
            quoted += local[odd];
            from = odd + 1;
            odd = local.find_first_not_of(addressCharacters, from);
        }
        quoted.append(local.substr(from));
        quoted += '"';
        return "<" + quoted + std::string(domainPart) + ">";
    }
    std::string plain = std::string(local) + std::string(domainPart);
    return Name.empty() ? plain : "<" + plain + ">";
}

std::string TIdEMailAddressItem::Text() const {
    // A name that merely repeats the address in capitals tells nothing new and is left out.
    if (Name.empty() || Name == UpperCase(Address))
        return FormattedAddress();
    // Letters, digits, blanks and the listed signs can stand unquoted; a comma or period cannot,
    // so the name "Sales, East" is written in quotes and a list parser does not split it.
    if (Name.find_first_not_of(nameCharacters) == std::string::npos)
        return Name + " " + FormattedAddress();
    return QuoteName(Name) + " " + FormattedAddress();
}

// Replaces both fields by parsing one mailbox. Plain words gather in Name until "<" or "@" shows
// where the address is, comments are dropped, and quoted text loses its quotes and escapes. Throws
// EIdEmailParseError for an "@" after the closing bracket, when Address already holds the first
// address.
void TIdEMailAddressItem::SetText(const std::string& text) {
    Address.clear();
    Name.clear();
    std::string_view rest = TrimView(text);
    // With none of these characters there is nothing to separate, and the whole text, such as
    // "postmaster", is the address.
    if (rest.find_first_of("(\"< @\t") == std::string_view::npos) {
        Address = std::string(rest);
        return;
    }
    int inComment = 0;
    bool inQuote = false;
    bool inAddress = false;
    bool afterAt = false;
    bool bracketed = false;
    // Inside a quoted stretch: whether an escaped character was the last thing taken.
    bool afterEscape = false;
    // Where the last quoted stretch outside brackets began in Name, while nothing followed it.
    std::size_t quotedFrom = std::string::npos;
    std::size_t openedAt = 0;
    // The length of Name when the angle brackets closed; npos while they have not.
    std::size_t nameWhenClosed = std::string::npos;
    // The text is consumed from the left by moving the view's start: every step removes at
    // least one character and searches only forward, so parsing is linear.
    for (;;) {
        std::string_view delimiters;
        // The order of the tests sets precedence: a quote inside a comment is plain text, and so
        // is a parenthesis inside a quoted stretch. After "@" a blank ends a stretch only outside
        // brackets.
        if (inComment > 0)
            delimiters = "()\\";
        else if (inQuote)
            delimiters = "\"\\";
        else if (afterAt)
            delimiters = bracketed ? std::string_view(".>(") : std::string_view(".( ");
        else if (inAddress)
            delimiters = "\"(@>";
        else
            delimiters = "(\"< @\t";
        std::size_t found = rest.find_first_of(delimiters);
        if (found == std::string_view::npos)
            break;
        std::string_view take = rest.substr(0, found);
        // The start of a quoted stretch survives for one step only, and counts only if the next
        // delimiter follows the closing quote directly.
        const std::size_t quoteJustClosed = found == 0 ? quotedFrom : std::string::npos;
        quotedFrom = std::string::npos;
        switch (rest[found]) {
        case ' ':
        case '\t':
            // An empty stretch adds nothing, so several blanks between words of a name become one.
            if (found > 0) {
                if (afterAt) {
                    Address.append(TrimView(take));
                } else {
                    Name.append(take);
                    Name += ' ';
                }
            }
            rest.remove_prefix(found + 1);
            break;
        case '"':
            if (inQuote) {
                // A blank next to an escaped character is part of the quoted text.
                (bracketed ? Address : Name)
                    .append(afterEscape ? TrimRightView(take) : TrimView(take));
                inQuote = false;
                afterEscape = false;
            } else {
                // Text directly before an opening quote is kept with the part it belongs to
                // instead of being lost.
                (bracketed ? Address : Name).append(take);
                inQuote = true;
                if (!bracketed) {
                    openedAt = Name.size();
                    rest.remove_prefix(found + 1);
                    break;
                }
            }
            // Only a closing quote outside brackets passes this test; the opening one has left the
            // switch above.
            if (!bracketed && !inQuote)
                quotedFrom = openedAt;
            rest.remove_prefix(found + 1);
            break;
        case '(':
            ++inComment;
            // Only text before the outermost "(" is content; text inside comments is dropped.
            if (found > 0 && inComment == 1) {
                if (inAddress)
                    Address.append(TrimView(take));
                else
                    Name.append(take);
            }
            rest.remove_prefix(found + 1);
            break;
        case ')':
            // The ")" is a delimiter only inside a comment, so the depth cannot fall below zero.
            --inComment;
            rest.remove_prefix(found + 1);
            break;
        case '.':
            if (bracketed) {
                Address.append(TrimBlanksView(take));
                Address += '.';
                rest.remove_prefix(found + 1);
                rest = TrimLeftView(rest);
            } else {
                Address.append(take);
                Address += '.';
                rest.remove_prefix(found + 1);
            }
            break;
        case '<':
            if (nameWhenClosed != std::string::npos) {
                // A second address run into the first without a comma: two addresses are no
                // address, and the first one stands.
                Name.resize(nameWhenClosed);
                // Emptying the rest ends the loop at its next search, and the resize has dropped
                // words gathered in Name since the first ">".
                rest = std::string_view();
                break;
            }
            Name.append(take);
            // The blank case leaves a space after each word, so "Front Desk <a@b>" arrives here as
            // "Front Desk " and is trimmed.
            TrimInPlace(Name);
            bracketed = true;
            inAddress = true;
            rest.remove_prefix(found + 1);
            rest = TrimLeftView(rest);
            break;
        case '>':
            inAddress = false;
            afterAt = false;
            Address.append(TrimBlanksView(take));
            rest.remove_prefix(found + 1);
            if (bracketed)
                nameWhenClosed = Name.size();
            break;
        case '@':
            afterAt = true;
            if (!inAddress) {
                // With brackets seen but no address open, the ">" has already passed, as in "<a@b>
                // c@d".
                if (bracketed)
                    throw EIdEmailParseError("@ Outside address");
                inAddress = true;
                if (quoteJustClosed != std::string::npos) {
                    // '"foo"@bar.com': the quoted text is the address's local part.
                    Address += '"';
                    // Name holds the text without its escapes, so they are put back here. With its
                    // quotes restored, FormattedAddress recognizes the local part as quoted and
                    // leaves it unchanged.
                    for (const char c : std::string_view(Name).substr(quoteJustClosed)) {
                        if (IsEscaped(c))
                            Address += '\\';
                        Address += c;
                    }
                    Address += '"';
                    Name.resize(quoteJustClosed);
                    TrimInPlace(Name);
                }
            }
            // Blanks inside angle brackets around the local part are no part of it.
            Address.append(bracketed ? TrimBlanksView(take) : take);
            Address += '@';
            rest.remove_prefix(found + 1);
            break;
        case '\\': {
            // The escaped character is consumed along with the backslash, so an escaped quote or
            // parenthesis does not end its stretch; a backslash at the very end stands alone.
            std::size_t escapedEnd = found + 1 < rest.size() ? found + 2 : found + 1;
            if (inQuote) {
                std::string& target = inAddress ? Address : Name;
                target.append(take);
                if (found + 1 < rest.size())
                    target += rest[found + 1];
                afterEscape = true;
            }
            rest.remove_prefix(escapedEnd);
            break;
        }
        }
    }
    if (inAddress && !bracketed)
        Address.append(TrimBlanksView(rest));
}

std::string TIdEMailAddressItem::User() const {
    std::size_t at = Address.rfind('@');
    // An address without "@" has neither user nor domain here, although SetUser treats it as all
    // user.
    return at == std::string::npos ? std::string() : Address.substr(0, at);
}

std::string TIdEMailAddressItem::Domain() const {
    std::size_t at = Address.rfind('@');
    return at == std::string::npos ? std::string() : Address.substr(at + 1);
}

void TIdEMailAddressItem::SetUser(const std::string& user) {
    std::size_t at = Address.find('@');
    // Without an "@" the old address is all user, so only the new user remains.
    std::string domain = at == std::string::npos ? std::string() : Address.substr(at + 1);
    Address = at == std::string::npos ? user : user + "@" + domain;
}

void TIdEMailAddressItem::SetDomain(const std::string& domain) {
    std::size_t at = Address.find('@');
    // Without an "@" the position is npos and substr keeps the whole address, so "joe" with the
    // domain "host" becomes "joe@host".
    Address = Address.substr(0, at) + "@" + domain;
}

TIdEMailAddressItem& TIdEMailAddressList::Add() {
    return items.emplace_back();
}

void TIdEMailAddressList::Delete(std::size_t index) {
    // An index past the end is ignored.
    if (index < items.size())
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string TIdEMailAddressList::AddressesText() const {
    std::string result;
    for (const TIdEMailAddressItem& item : items) {
        // The separator depends on the result so far, not on the index, so items without text at
        // the front leave no leading comma.
        if (!result.empty())
            result += ", ";
        result += item.Text();
    }
    return result;
}

namespace {

// Judges by the written form: a name without an address reads "Name <>" and counts as filled,
// while a name of blanks only trims down to "<>" and does not.
bool IsEmptyMailbox(const TIdEMailAddressItem& item) {
    const std::string text = Trim(item.Text());
    return text.empty() || text == "<>";
}

} // namespace

// Replaces the whole list. Commas separate addresses, and a group such as "Team: a@b, c@d;"
// contributes its members without the group name.
void TIdEMailAddressList::SetAddressesText(const std::string& value) {
    items.clear();
    if (TrimView(value).empty())
        return;
    std::string_view rest = value;
    if (rest.find_first_of(":;(\", \t") == std::string_view::npos) {
        Add().SetText(std::string(TrimLeftView(rest)));
        return;
    }
    std::string accumulated;
    bool inQuote = false;
    int depth = 0;
    // The item is parsed in place and taken out again if nothing came of it, so the doubled comma
    // in "a@b,,c@d" gives two items, not three.
    auto addItem = [this](const std::string& text) {
        TIdEMailAddressItem& item = Add();
        item.SetText(text);
        if (IsEmptyMailbox(item))
            items.pop_back();
    };
    for (;;) {
        std::string_view delimiters;
        // Separators are absent from the first two sets, so a comma within a comment or a quoted
        // name does not split the address.
        if (depth > 0)
            delimiters = "(\\)";
        else if (inQuote)
            delimiters = "\"\\";
        else
            delimiters = ":;(\", \t";
        std::size_t found = rest.find_first_of(delimiters);
        if (found == std::string_view::npos)
            break;
        switch (rest[found]) {
        case ' ':
        case '\t':
            accumulated.append(rest.substr(0, found + 1));
            rest.remove_prefix(found + 1);
            break;
        case '"':
            accumulated.append(rest.substr(0, found + 1));
            rest.remove_prefix(found + 1);
            inQuote = !inQuote;
            break;
        case '(':
            accumulated.append(rest.substr(0, found + 1));
            rest.remove_prefix(found + 1);
            ++depth;
            break;
        case ')':
            accumulated.append(rest.substr(0, found + 1));
            rest.remove_prefix(found + 1);
            --depth;
            break;
        case ',':
            accumulated.append(rest.substr(0, found));
            rest.remove_prefix(found + 1);
            addItem(accumulated);
            accumulated.clear();
            break;
        case ':':
            rest.remove_prefix(found + 1);
            // What has gathered since the last separator is the group's name and is discarded.
            accumulated.clear();
            break;
        case ';':
            accumulated.append(rest.substr(0, found));
            rest.remove_prefix(found + 1);
            // The semicolon closes the last member of a group; after a comma or another semicolon
            // there may be only blanks, which add no item.
            if (!TrimView(accumulated).empty()) {
                Add().SetText(std::string(TrimLeftView(accumulated)));
                accumulated.clear();
            }
            break;
        case '\\': {
            std::size_t end = found + 1 < rest.size() ? found + 2 : found + 1;
            // Backslash and escaped character are copied together: an escaped quote must not
            // toggle inQuote, and SetText still needs the backslash.
            accumulated.append(rest.substr(0, end));
            rest.remove_prefix(end);
            break;
        }
        }
    }
    // The last address has no separator after it and is added here; blanks after a trailing comma
    // add nothing.
    if (!TrimView(accumulated).empty() || !TrimView(rest).empty()) {
        accumulated.append(rest);
        addItem(std::string(TrimLeftView(accumulated)));
    }
}

} // namespace velmorant

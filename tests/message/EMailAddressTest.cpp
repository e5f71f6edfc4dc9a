/*
 * Pins how address text is taken apart into a name and an address, and how the two are written
 * back. SetText and Text are first checked alone from tables of cases, then chained, so that the
 * output of Text must parse back to the same item. The list tests build on the same rules and add
 * the splitting of a header value at commas. Parsing fills its object as it goes, so the failure
 * tests look at the fields after the exception.
 */
#include "message/IdEMailAddress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmorant {
namespace {

struct ParseCase {
    std::string text;
    std::string name;
    std::string address;
};

TEST(EMailAddressItem, ParsesOneMailbox) {
    // Quotes and their backslashes are syntax and are dropped from a name. In an address they go
    // when the quoted part stands inside brackets, as in <"first last"@host>, but stay when the
    // address is bare, as in "foo"@bar.com.
    const ParseCase cases[] = {
        {"Full Name <user@host>", "Full Name", "user@host"},
        {"user@host (note)", "", "user@host"},
        {"\"Last, First\" <user@host>", "Last, First", "user@host"},
        {"<user@host>", "", "user@host"},
        {"  user@host  ", "", "user@host"},
        {"user@host.example.org", "", "user@host.example.org"},
        {"Foo (comment) <x@y.z>", "Foo", "x@y.z"},
        {"Foo <x@ y . z>", "Foo", "x@y.z"},
        {"\"Smith \\\"Jr\\\"\" <s@h>", "Smith \"Jr\"", "s@h"},
        {"<\"first last\"@host>", "", "first last@host"},
        {"x@y (outer (inner) still)", "", "x@y"},
        {"name-only", "", "name-only"},
        // Blanks inside the brackets belong to no address; blanks beside an escaped character
        // belong to the name; a quoted local part stays in the address.
        {"ABC < a@b.c>", "ABC", "a@b.c"},
        {"ABC <a @b.c>", "ABC", "a@b.c"},
        {"\"Giant; \\\"Big\\\" Box\" <sys@example.net>", "Giant; \"Big\" Box", "sys@example.net"},
        {"\"foo\"@bar.com", "", "\"foo\"@bar.com"},
        {"\"a b\"@bar.com (Bee)", "", "\"a b\"@bar.com"},
        // Two addresses run together without a comma are no address: the first one stands.
        {"Bob <bob@example.ru> Bobby <bobby@example.ru>", "Bob", "bob@example.ru"},
        {"<a@x> <b@y>", "", "a@x"},
        {"\"B, b\" <b@y> (note) <c@z>", "B, b", "b@y"},
    };
    for (const ParseCase& c : cases) {
        TIdEMailAddressItem item;
        item.SetText(c.text);
        EXPECT_EQ(item.Name, c.name) << c.text;
        EXPECT_EQ(item.Address, c.address) << c.text;
    }
}

TEST(EMailAddressItem, AtOutsideBracketsFailsKeepingWhatWasRead) {
    TIdEMailAddressItem item;
    try {
        // A bare @ after the closing bracket raises the error, while a second bracketed address,
        // as in <a@x> <b@y>, is passed over.
        item.SetText("Name <a@b> c@d");
        FAIL() << "no exception";
    } catch (const EIdEmailParseError& error) {
        EXPECT_STREQ(error.what(), "@ Outside address");
    }
    // The fields were filled before the exception and are not rolled back.
    EXPECT_EQ(item.Name, "Name");
    EXPECT_EQ(item.Address, "a@b");
}

struct FormatCase {
    std::string address;
    std::string name;
    std::string text;
};

TEST(EMailAddressItem, FormatsText) {
    // A blank or a quote in the local part makes Text quote it and add brackets even without a
    // name; a dot does not. A name equal to the address apart from case is left out, but the
    // brackets stay.
    const FormatCase cases[] = {
        {"user@host", "", "user@host"},
        {"user@host", "Name", "Name <user@host>"},
        {"user@host", "Last, First", "\"Last, First\" <user@host>"},
        {"user@host", "Say \"hi\"", "\"Say \\\"hi\\\"\" <user@host>"},
        {"user@host", "\xf0\xd2\xc9\xd7\xc5\xd4", "\"\xf0\xd2\xc9\xd7\xc5\xd4\" <user@host>"},
        {"user@host", "USER@HOST", "<user@host>"},
        {"first last@host", "", "<\"first last\"@host>"},
        {"a\"b@host", "", "<\"a\\\"b\"@host>"},
        {"first.last@host", "", "first.last@host"},
        {"\"foo bar\"@host", "N", "N <\"foo bar\"@host>"},
        {"first.last@host", "N", "N <first.last@host>"},
        {"", "Name", "Name <>"},
        {"", "", ""},
    };
    for (const FormatCase& c : cases) {
        TIdEMailAddressItem item(c.address, c.name);
        EXPECT_EQ(item.Text(), c.text) << c.address << " / " << c.name;
    }
}

TEST(EMailAddressItem, TextReadsBackToTheSameItem) {
    // The text member is left empty here: the item is compared with the address and name it began
    // with.
    const FormatCase cases[] = {
        {"user@host", "Full Name", ""},
        {"user@host", "Last, First", ""},
        {"user@host", "Say \"hi\"", ""},
        {"user@host", "back\\slash", ""},
        {"user@host", "\xf0\xd2\xc9\xd7\xc5\xd4 \xf0\xd2\xc9", ""},
        {"first last@host", "", ""},
        {"first last@host", "Name", ""},
    };
    for (const FormatCase& c : cases) {
        TIdEMailAddressItem item(c.address, c.name);
        TIdEMailAddressItem parsed;
        parsed.SetText(item.Text());
        EXPECT_EQ(parsed.Address, c.address) << item.Text();
        EXPECT_EQ(parsed.Name, c.name) << item.Text();
    }
}

TEST(EMailAddressItem, UserAndDomain) {
    // User and Domain split at the last @, while SetUser and SetDomain cut at the first: SetUser
    // replaces only the a of a@b@c, and SetDomain then replaces all of b@c.
    TIdEMailAddressItem item("a@b@c", "");
    EXPECT_EQ(item.User(), "a@b");
    EXPECT_EQ(item.Domain(), "c");
    item.SetUser("new");
    EXPECT_EQ(item.Address, "new@b@c");
    item.SetDomain("d");
    EXPECT_EQ(item.Address, "new@d");

    TIdEMailAddressItem bare("plain", "");
    // Without an @ both parts read as empty although Address is not. SetDomain then appends @host,
    // and SetUser replaces the whole address.
    EXPECT_EQ(bare.User(), "");
    EXPECT_EQ(bare.Domain(), "");
    bare.SetDomain("host");
    EXPECT_EQ(bare.Address, "plain@host");
    TIdEMailAddressItem userOnly("plain", "");
    userOnly.SetUser("other");
    EXPECT_EQ(userOnly.Address, "other");
}

struct ListCase {
    std::string value;
    std::vector<std::pair<std::string, std::string>> items; // name, address
    std::string text;
};

TEST(EMailAddressList, ParsesHeaderValues) {
    // Only commas outside quotes and comments separate items. An entry with neither name nor
    // address, such as <> or the blank between two commas, adds nothing, and a group gives its
    // members but not its own name.
    const ListCase cases[] = {
        {"undisclosed-recipients:;", {}, ""},
        {"a@b.c, , <>", {{"", "a@b.c"}}, "a@b.c"},
        {"\"Last, First\" <user@host>",
         {{"Last, First", "user@host"}},
         "\"Last, First\" <user@host>"},
        {"Group: a@b, c@d;", {{"", "a@b"}, {"", "c@d"}}, "a@b, c@d"},
        {"A <a@x>, \"B, b\" <b@y>, c@z (C)",
         {{"A", "a@x"}, {"B, b", "b@y"}, {"", "c@z"}},
         "A <a@x>, \"B, b\" <b@y>, c@z"},
        {"  single@host", {{"", "single@host"}}, "single@host"},
        {"x@y (a, b), z@w", {{"", "x@y"}, {"", "z@w"}}, "x@y, z@w"},
        {"   ", {}, ""},
        {"ABC < a@b.c>, \"Giant; \\\"Big\\\" Box\" <g@h>, \"foo\"@bar.com",
         {{"ABC", "a@b.c"}, {"Giant; \"Big\" Box", "g@h"}, {"", "\"foo\"@bar.com"}},
         "ABC <a@b.c>, \"Giant; \\\"Big\\\" Box\" <g@h>, \"foo\"@bar.com"},
    };
    for (const ListCase& c : cases) {
        TIdEMailAddressList list;
        list.SetAddressesText(c.value);
        ASSERT_EQ(list.Count(), c.items.size()) << c.value;
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(list[i].Name, c.items[i].first) << c.value;
            EXPECT_EQ(list[i].Address, c.items[i].second) << c.value;
        }
        EXPECT_EQ(list.AddressesText(), c.text) << c.value;
    }
}

TEST(EMailAddressList, ParseErrorKeepsEarlierItemsAndThePartialOne) {
    TIdEMailAddressList list;
    list.Add().SetText("old@host");
    // The old item is gone although the call throws. a@b is complete, the second item keeps what
    // was read before the stray @, and g@h is not reached.
    EXPECT_THROW(list.SetAddressesText("a@b, Name <c@d> e@f, g@h"), EIdEmailParseError);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0].Address, "a@b");
    EXPECT_EQ(list[1].Name, "Name");
    EXPECT_EQ(list[1].Address, "c@d");
}

} // namespace
} // namespace velmorant

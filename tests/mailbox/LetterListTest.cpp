/*
 * Checks that a grid row still finds its letter after the server has renumbered the mailbox.
 * SetListed stores the row count and, where the server gives them, the UIDL ids; Locate compares
 * these with the server's present ids, and Find then gives a row's current number or the reason
 * there is none.
 */
#include "mailbox/LetterList.h"

#include <gtest/gtest.h>

namespace velmorant {
namespace {

using Ids = std::map<int, std::string>;

TEST(LetterList, RowsFollowTheirLettersAfterTheServerRenumbers) {
    LetterList ids;
    ids.SetListed(4, Ids{{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    // Letter 2 was deleted; the server now numbers a, c, d as 1, 2, 3.
    ids.DeletionMadeFinal();
    const auto lookup = ids.Locate(Ids{{1, "a"}, {2, "c"}, {3, "d"}});

    struct Case {
        int row;
        RowLetter::Kind kind;
        int number;
    };
    // Row 3 was listed with id "c", which the server now has as 2. Id "b" is missing, so row 2 is
    // Gone, while rows 0 and 5 lie outside the four listed.
    const Case cases[] = {
        {1, RowLetter::Found, 1}, {2, RowLetter::Gone, 0},      {3, RowLetter::Found, 2},
        {4, RowLetter::Found, 3}, {5, RowLetter::NotListed, 0}, {0, RowLetter::NotListed, 0},
    };
    for (const Case& item : cases) {
        const RowLetter letter = lookup.Find(item.row);
        EXPECT_EQ(letter.kind, item.kind) << "row " << item.row;
        EXPECT_EQ(letter.number, item.number) << "row " << item.row;
    }
}

TEST(LetterList, WithoutUidlRowsAreNumbersOnlyUntilADeletionBecomesFinal) {
    LetterList ids;
    ids.SetListed(3, std::nullopt);
    EXPECT_EQ(ids.Locate(std::nullopt).Find(2).kind, RowLetter::Found);
    EXPECT_EQ(ids.Locate(std::nullopt).Find(2).number, 2);

    // Without ids nothing tells whether number 2 is still the same letter, so the row must not be
    // used.
    ids.DeletionMadeFinal();
    EXPECT_EQ(ids.Locate(std::nullopt).Find(2).kind, RowLetter::Unmapped);
    EXPECT_STREQ(RowLetterMessage(ids.Locate(std::nullopt).Find(2)), kRowsOutdatedMessage);

    // Reading the headers again makes the rows good again.
    ids.SetListed(2, std::nullopt);
    EXPECT_EQ(ids.Locate(std::nullopt).Find(2).kind, RowLetter::Found);
}

TEST(LetterList, NothingListedAfterACountOrAnEmptyMailbox) {
    LetterList ids;
    EXPECT_FALSE(ids.Listed());
    EXPECT_EQ(ids.Locate(std::nullopt).Find(1).kind, RowLetter::NotListed);

    // Listing zero letters counts as nothing listed.
    ids.SetListed(0, Ids{});
    EXPECT_FALSE(ids.Listed());
    ids.SetListed(2, Ids{{1, "a"}, {2, "b"}});
    ids.ClearListed();
    EXPECT_EQ(ids.Locate(Ids{{1, "a"}}).Find(1).kind, RowLetter::NotListed);
    EXPECT_STREQ(RowLetterMessage(ids.Locate(Ids{}).Find(1)), kNotListedMessage);
}

} // namespace
} // namespace velmorant

#pragma once

// The letters the headers command or the processing run listed, as values: one LetterRow per
// letter, in the server's order. The server renumbers its letters once a deletion has become
// final, so a row keeps the letter's unique id (UIDL) read with the headers, and a command on a
// row asks the server, in its own connection, which number that letter has now.

#include "message/InternetDate.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmorant {

// The unique ids a server reports: letter number to id; nothing for a server without UIDL.
using LetterIdList = std::optional<std::map<int, std::string>>;

// One listed letter, as its header was read (texts UTF-8).
struct LetterRow {
    int number = 0;                // the letter's number when it was listed (from 1)
    std::optional<std::string> id; // its unique id; nothing when unknown or shared
    std::string sender;            // the bare sender address, decoded
    std::string subject;           // the subject, decoded and trimmed
    TDateTime date = 0;            // 0: no readable date
    int size = -1;                 // in bytes as the server counts them; -1: unknown
    bool deleted = false;          // this program deleted it ("Да")

    bool operator==(const LetterRow&) const = default;
};

// Where the letter of a row is now.
struct RowLetter {
    enum Kind {
        Found,     // number is the letter's number in this connection
        Gone,      // the letter is no longer on the server
        NotListed, // no listed letters (none read, or only counted)
        Unmapped,  // the server has no UIDL and has renumbered since the headers were read
    };
    Kind kind = NotListed;
    int number = 0;
};

inline constexpr char kNotListedMessage[] = "Нет отображённых заголовков писем!";
inline constexpr char kLetterGoneMessage[] =
    "Письма этой строки больше нет на сервере. Прочитайте заголовки заново.";
inline constexpr char kRowsOutdatedMessage[] =
    "После удаления письма сервер изменил их номера, а уникальных номеров писем он не "
    "сообщает. Прочитайте заголовки заново.";

// The message for a row that cannot be acted on ("" for a found letter).
const char* RowLetterMessage(const RowLetter& letter);

class LetterList {
public:
    // The list now holds letters 1 to count, numbered, with the ids the server reported for them
    // in the same connection (an id reported for two letters stands for neither); the rest of
    // each row is empty until its header is read.
    void SetListed(int count, const LetterIdList& ids);
    // The list holds nothing (a count without headers).
    void ClearListed();
    // Whether letters are listed (an empty mailbox lists none).
    bool Listed() const { return listed_; }
    // The number of letters of the last listing; nothing before the first.
    std::optional<int> Total() const { return total_; }
    int ListedCount() const { return static_cast<int>(rows_.size()); }

    const std::vector<LetterRow>& Rows() const { return rows_; }
    // The row of a listed letter (from 1); throws std::out_of_range for another.
    LetterRow& Row(int row);
    const LetterRow& Row(int row) const;

    // The id of a row (from 1), nothing when unknown.
    std::optional<std::string> RowId(int row) const;

    // A deletion made on the server has become final (the POP3 goodbye after DELE): the server's
    // numbers of the letters below it have moved.
    void DeletionMadeFinal() { renumbered_ = true; }

    // The current numbers of the listed rows in one connection.
    class Lookup {
    public:
        RowLetter Find(int row) const;

    private:
        friend class LetterList;
        const LetterList* list_ = nullptr;
        bool available_ = false; // the server answered UIDL
        std::map<std::string, int> numbers_;
        // Ids the server now gives to more than one letter: they locate none.
        std::set<std::string> shared_;
    };
    // The lookup for the server's current ids, read in the command's own connection (UIDL).
    Lookup Locate(const LetterIdList& current) const;

private:
    bool listed_ = false;
    bool renumbered_ = false;
    std::optional<int> total_;
    std::vector<LetterRow> rows_;
};

} // namespace velmorant

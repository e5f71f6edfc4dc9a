#pragma once

// Which letter each grid row stands for. The server renumbers its letters once a deletion has
// become final, so a row keeps the letter's unique id (UIDL) read with the headers, and a command
// on a row asks the server, in its own connection, which number that letter has now.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmorant {

// The unique ids a server reports: letter number to id; nothing for a server without UIDL.
using LetterIdList = std::optional<std::map<int, std::string>>;

// Where the letter of a row is now.
struct RowLetter {
    enum Kind {
        Found,     // number is the letter's number in this connection
        Gone,      // the letter is no longer on the server
        NotListed, // the grid holds no listed letters (none read, or only counted)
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

class LetterIds {
public:
    // The grid now lists letters 1 to count, with the ids the server reported for them in the
    // same connection; an id reported for two letters stands for neither.
    void SetListed(int count, const LetterIdList& ids);
    // The grid lists nothing (start, or a count without headers).
    void ClearListed();
    bool Listed() const { return listed_; }
    int ListedCount() const { return static_cast<int>(rows_.size()); }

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
        friend class LetterIds;
        const LetterIds* ids_ = nullptr;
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
    std::vector<std::optional<std::string>> rows_;
};

} // namespace velmorant

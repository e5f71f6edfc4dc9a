/*
 * Keeps the listed letters and finds which number each has on the server in a later connection.
 * SetListed fills the rows with numbers and unique ids; Locate turns the ids of a new connection
 * into a Lookup, whose Find matches a row's id against them. Without a usable id the row number
 * itself serves, but only until DeletionMadeFinal has been called.
 */
#include "mailbox/LetterList.h"

#include <set>
#include <stdexcept>

namespace velmorant {

namespace {

// The ids the server gives to more than one letter.
std::set<std::string> SharedIds(const std::map<int, std::string>& ids) {
    std::set<std::string> seen;
    std::set<std::string> shared;
    for (const auto& entry : ids) {
        // The insertion fails for an id met before: {1: a, 2: b, 3: a} yields only a.
        if (!seen.insert(entry.second).second) {
            shared.insert(entry.second);
        }
    }
    return shared;
}

} // namespace

const char* RowLetterMessage(const RowLetter& letter) {
    switch (letter.kind) {
    case RowLetter::Found:
        return "";
    case RowLetter::Gone:
        return kLetterGoneMessage;
    case RowLetter::NotListed:
        return kNotListedMessage;
    case RowLetter::Unmapped:
        return kRowsOutdatedMessage;
    }
    return "";
}

void LetterList::SetListed(int count, const LetterIdList& ids) {
    listed_ = count > 0;
    // The rows now carry fresh numbers, so an earlier deletion no longer makes them doubtful.
    renumbered_ = false;
    total_ = count > 0 ? count : 0;
    rows_.assign(static_cast<std::size_t>(*total_), LetterRow());
    for (int number = 1; number <= *total_; ++number) {
        rows_[static_cast<std::size_t>(number - 1)].number = number;
    }
    if (!ids) {
        return;
    }
    const std::set<std::string> shared = SharedIds(*ids);
    for (const auto& [number, id] : *ids) {
        // An id two letters share names neither of them.
        if (number >= 1 && number <= count && !shared.contains(id)) {
            rows_[static_cast<std::size_t>(number - 1)].id = id;
        }
    }
}

// The total of the last listing is kept; only the rows and their state go.
void LetterList::ClearListed() {
    listed_ = false;
    renumbered_ = false;
    rows_.clear();
}

LetterRow& LetterList::Row(int row) {
    if (row < 1 || row > ListedCount()) {
        throw std::out_of_range("no listed letter " + std::to_string(row));
    }
    return rows_[static_cast<std::size_t>(row - 1)];
}

const LetterRow& LetterList::Row(int row) const {
    return const_cast<LetterList&>(*this).Row(row);
}

std::optional<std::string> LetterList::RowId(int row) const {
    if (row < 1 || row > ListedCount()) {
        return std::nullopt;
    }
    return rows_[static_cast<std::size_t>(row - 1)].id;
}

LetterList::Lookup LetterList::Locate(const LetterIdList& current) const {
    Lookup lookup;
    // The lookup points at this list, so the list must outlive it.
    lookup.list_ = this;
    lookup.available_ = current.has_value();
    if (current) {
        const std::set<std::string> shared = SharedIds(*current);
        for (const auto& [number, id] : *current) {
            if (number >= 1 && !shared.contains(id)) {
                lookup.numbers_.emplace(id, number);
            }
        }
        lookup.shared_ = shared;
    }
    return lookup;
}

RowLetter LetterList::Lookup::Find(int row) const {
    if (list_ == nullptr || !list_->listed_ || row < 1 || row > list_->ListedCount()) {
        return {RowLetter::NotListed, 0};
    }
    const std::optional<std::string> id = list_->RowId(row);
    if (available_ && id && !shared_.contains(*id)) {
        // If row 3 has id "c" and the server now reports {1: a, 2: c}, the result is Found with
        // number 2.
        const auto found = numbers_.find(*id);
        if (found == numbers_.end()) {
            return {RowLetter::Gone, 0};
        }
        return {RowLetter::Found, found->second};
    }
    // Without ids the row number is the letter number until the server renumbers.
    if (list_->renumbered_) {
        // Once letter 2 is gone, the old letter 3 has number 2, so the row number could hit
        // another letter.
        return {RowLetter::Unmapped, 0};
    }
    return {RowLetter::Found, row};
}

} // namespace velmorant

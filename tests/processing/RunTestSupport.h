#pragma once

// What the processing run's tests share besides the letters: the rules file, and readings of
// the results (the senders still on the server, the workbook's rows through the independent
// reader).

#include "processing/RulesFile.h"
#include "tests/platform/workbook/WorkbookTestSupport.h"
#include "tests/processing/TestLetters.h"
#include "tests/support/MailServers.h"
#include "tests/support/TestFiles.h"
#include "text/Windows1251Utf8.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::test {

// The rules file in the folder, as the rules form writes it.
inline void WriteRules(const std::string& folder, const std::string& subject,
                       const std::string& sender, const std::vector<std::string>& fields) {
    ProcessingRules rules;
    rules.workbookName = "orders.xlsx";
    rules.subject = Utf8ToWindows1251(subject);
    rules.sender = Utf8ToWindows1251(sender);
    for (const std::string& field : fields) {
        rules.fields.push_back(Utf8ToWindows1251(field));
    }
    WriteRulesFile(folder + kRulesFileName, rules);
}

// The sender addresses of the letters in the box.
inline std::multiset<std::string> SendersOnServer(int box) {
    std::multiset<std::string> senders;
    for (const std::string& letter : MailServers::Get().Letters(box)) {
        const std::string bytes = "\n" + letter;
        const std::size_t from = bytes.find("\nFrom: <");
        if (from != std::string::npos) {
            const std::size_t start = from + 8;
            senders.insert(bytes.substr(start, bytes.find('>', start) - start));
        }
    }
    return senders;
}

// The first sheet's rows as the independent reader sees them; an empty cell is "".
inline std::vector<std::vector<std::string>> Rows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [position, cell] : Inspect(path).cells) {
        const auto [sheet, row, column] = position;
        if (sheet != 1) {
            continue;
        }
        if (rows.size() < static_cast<std::size_t>(row)) {
            rows.resize(static_cast<std::size_t>(row));
        }
        auto& cells = rows[static_cast<std::size_t>(row - 1)];
        if (cells.size() < static_cast<std::size_t>(column)) {
            cells.resize(static_cast<std::size_t>(column));
        }
        cells[static_cast<std::size_t>(column - 1)] = cell.second;
    }
    return rows;
}

// Column 1 of the rows below the header.
inline std::multiset<std::string> RowSenders(const std::string& path) {
    std::multiset<std::string> senders;
    const auto rows = Rows(path);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        if (!rows[row].empty() && !rows[row][0].empty()) {
            senders.insert(rows[row][0]);
        }
    }
    return senders;
}

} // namespace velmorant::test

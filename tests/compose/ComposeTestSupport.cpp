/*
 * Runs a Python script over a letter file and keeps what it prints as name and value pairs for the
 * tests to look up. The constructor does all the reading and throws if the script cannot be
 * started or fails. Get and All then only search the stored pairs, in the order they were printed.
 */
#include "tests/compose/ComposeTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace velmorant::test {

LetterSummary::LetterSummary(const std::string& path) {
    const char* source = std::getenv("VELMORANT_SOURCE_DIR");
    const std::string command = "/usr/bin/python3 " + std::string(source ? source : ".") +
                                "/tests/compose/letter_summary.py '" + path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[4096];
    while (const std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, count);
    // Closed by hand to get the exit status. release() comes first so that the smart pointer does
    // not close the pipe a second time.
    if (::pclose(pipe.release()) != 0)
        throw std::runtime_error("Python could not read the letter " + path);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        const std::size_t tab = line.find('\t');
        // Split at the first tab, so a value may hold tabs itself. Lines without one are skipped.
        if (tab != std::string::npos)
            facts_.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
}

std::string LetterSummary::Get(const std::string& name) const {
    for (const auto& [key, value] : facts_) {
        if (key == name)
            return value;
    }
    return {};
}

std::vector<std::string> LetterSummary::All(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : facts_) {
        if (key == name)
            values.push_back(value);
    }
    return values;
}

} // namespace velmorant::test

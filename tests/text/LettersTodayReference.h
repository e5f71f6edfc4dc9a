/*
 * Runs reference.py once over the .eml files of the folder and turns its line-based output into a
 * map from file name to pieces. PythonPieces reads the whole output first, then lets the first
 * word of each line choose the field to fill. Contents travel as hexadecimal, so blanks and line
 * ends inside them cannot upset the splitting, and FromHex restores the bytes. A "letter" line has
 * to precede the lines that describe it.
 */
#pragma once

// The letters of tests/letters-today/ as /usr/bin/python3's email package reads them
// (reference.py there, in its --parts form), for the tests that check the program's reading of
// the same letters.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmorant::test {

inline std::string LettersTodaySourceDir() {
    // Without the variable the path is relative, so the tests must then be started in the source
    // root.
    const char* dir = std::getenv("VELMORANT_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

inline std::string FromHex(const std::string& hex) {
    std::string bytes;
    // A lone "-" stands for an empty value: a field left out would vanish between blanks and shift
    // the ones after it.
    if (hex == "-")
        return bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// One piece of a header, its bytes still undecoded in the named charset.
struct Word {
    std::string charset; // "-" for none
    std::string bytes;
};

// Filled by position from a "part" line, so the order of the members must match the order of the
// fields there.
struct Part {
    std::string subtype;
    std::string charset;
    std::string bytes;
    std::string text; // as Python reads it (UTF-8)
};

struct LetterPieces {
    std::string address; // the sender's bare address
    std::vector<Word> subjectWords;
    std::vector<Word> nameWords;
    std::string subject;
    std::string name;
    std::vector<Part> parts;
    std::string shown;
};

// Every letter of the folder by its file name, read by reference.py in one run.
inline std::map<std::string, LetterPieces> PythonPieces() {
    const std::filesystem::path folder =
        std::filesystem::path(LettersTodaySourceDir()) / "tests" / "letters-today";
    std::string command = "/usr/bin/python3 " + (folder / "reference.py").string() + " --parts";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".eml")
            command += " " + entry.path().string();
    }
    // pclose runs on every way out, also when a line below throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string output;
    char buffer[65536];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, got);

    std::map<std::string, LetterPieces> letters;
    // Stays valid while letters are added, because std::map does not move its elements.
    LetterPieces* letter = nullptr;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "letter") {
            std::string name;
            fields >> name;
            letter = &letters[name];
            continue;
        }
        if (letter == nullptr)
            throw std::runtime_error("unexpected line from reference.py: " + line);
        // Fields a line does not have stay empty.
        std::string a, b, c, d;
        fields >> a >> b >> c >> d;
        if (kind == "subject-word")
            letter->subjectWords.push_back({a, FromHex(b)});
        else if (kind == "name-word")
            letter->nameWords.push_back({a, FromHex(b)});
        else if (kind == "address")
            letter->address = FromHex(a);
        else if (kind == "subject")
            letter->subject = FromHex(a);
        else if (kind == "name")
            letter->name = FromHex(a);
        else if (kind == "part")
            letter->parts.push_back({a, b, FromHex(c), FromHex(d)});
        else if (kind == "shown")
            letter->shown = FromHex(a);
    }
    return letters;
}

} // namespace velmorant::test

#pragma once

// Helpers of the workbook tests: the independent reader (inspect_workbook.py, run with the
// system Python) and the name of a folder whose path needs URL encoding.

#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace velmorant::test {

// A subfolder name for TestFolder with a blank, a "#" and Cyrillic letters, so that the paths
// handed to the office need URL encoding.
inline const std::string kFolderNeedingUrlEncoding = "Рабочие книги #1";

// A file of /proc, "" when the process has gone meanwhile (reading then fails).
inline std::string ProcFile(const std::string& path) {
    std::string text;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return text;
    }
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return text;
}

// The running office programs (soffice.bin; a zombie does not count) whose command line holds
// the text: the start of a profile folder's path names the process that started them.
inline std::vector<pid_t> OfficeProcessesWith(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string commandLine = ProcFile(entry.path().string() + "/cmdline");
        std::replace(commandLine.begin(), commandLine.end(), '\0', ' ');
        const std::string stat = ProcFile(entry.path().string() + "/stat");
        if (commandLine.find("soffice") != std::string::npos &&
            commandLine.find(text) != std::string::npos && stat.find(") Z ") == std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stoi(pid)));
        }
    }
    return found;
}

// What the profile folders of the office started by the process begin with
// (OfficeProcess::Folder), under TMPDIR.
inline std::string OfficeFolderPrefix(pid_t starter) {
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/velmorant-office-" +
           std::to_string(starter) + "-";
}

// The profile folders the process left under TMPDIR.
inline std::vector<std::string> OfficeFoldersLeftBy(pid_t starter) {
    const std::string prefix = OfficeFolderPrefix(starter);
    const std::filesystem::path parent = std::filesystem::path(prefix).parent_path();
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(parent, error)) {
        if (entry.path().string().rfind(prefix, 0) == 0) {
            left.push_back(entry.path().string());
        }
    }
    return left;
}

inline std::string InspectScript() {
    return SourceDir() + "/tests/platform/workbook/inspect_workbook.py";
}

inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs the inspector and returns its output; a failing run fails the test.
inline std::string RunInspector(const std::string& mode, const std::string& path) {
    const std::string command =
        "/usr/bin/python3 " + Quoted(InspectScript()) + " " + mode + " " + Quoted(path) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed");
    }
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, count);
    }
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

// What the independent reader saw in a workbook file.
struct Inspection {
    using Position = std::tuple<int, int, int>; // sheet, row, column
    std::string format;
    std::vector<std::string> sheets;
    std::map<Position, std::pair<std::string, std::string>> cells; // kind, value
    std::set<Position> bold;
};

inline std::string Unescape(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            plain += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

inline Inspection Inspect(const std::string& path) {
    Inspection inspection;
    std::string output = RunInspector("read", path);
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::vector<std::string> fields;
        std::size_t fieldStart = start;
        for (std::size_t i = start; i <= end; ++i) {
            if (i == end || output[i] == '\t') {
                fields.push_back(Unescape(output.substr(fieldStart, i - fieldStart)));
                fieldStart = i + 1;
            }
        }
        start = end + 1;
        if (fields[0] == "format" && fields.size() == 2) {
            inspection.format = fields[1];
        } else if (fields[0] == "sheet" && fields.size() == 3) {
            inspection.sheets.push_back(fields[2]);
        } else if (fields[0] == "cell" && fields.size() == 6) {
            inspection.cells[{std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3])}] = {
                fields[4], fields[5]};
        } else if (fields[0] == "bold" && fields.size() == 4) {
            inspection.bold.insert(
                {std::stoi(fields[1]), std::stoi(fields[2]), std::stoi(fields[3])});
        }
    }
    return inspection;
}

} // namespace velmorant::test

#pragma once

// Files and folders for tests, benchmarks and fuzz targets of every layer: the source tree, a
// private temporary folder, whole-file reads and writes, and environment variables set for the
// length of a test.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>
#include <vector>

namespace velmorant::test {

// The source tree (VELMORANT_SOURCE_DIR, which ctest sets), for fixture files.
inline std::string SourceDir() {
    const char* dir = std::getenv("VELMORANT_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

// A private folder for one test, removed with everything in it when the test ends.
class TestFolder {
public:
    // A fresh folder under TMPDIR (or /tmp). With a subfolder name the folder handed out is that
    // folder inside it, so a test can give its paths blanks, "#" or Cyrillic letters.
    explicit TestFolder(const std::string& subfolder = "") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                              "/velmorant-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        path_ = root_ + "/";
        if (!subfolder.empty()) {
            path_ += subfolder + "/";
            std::filesystem::create_directory(path_);
        }
    }
    ~TestFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    // The folder's path, ending in "/".
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }
    std::string File(const std::string& name) const { return path_ + name; }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string root_;
    std::string path_;
};

// Every byte of the file; throws when it cannot be opened.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every byte of the file, or "" when there is no such file (a file that may vanish while the
// test looks, such as /proc/<pid>/stat).
inline std::string ReadBytesOrEmpty(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Writes the file whole, replacing what it held; throws when it cannot be written.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

// What a shell command wrote on its standard output, and its wait status as pclose gives it
// (-1 when it could not be run).
struct ShellOutcome {
    int status;
    std::string output;
};

inline ShellOutcome RunShell(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, "cannot run " + command};
    }
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    return {::pclose(pipe), output};
}

// The permission bits of the file itself (a link is not followed: its own bits are no file's).
inline mode_t FileMode(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        throw std::runtime_error("cannot stat " + path);
    }
    return status.st_mode & 07777;
}

// Environment variables set, or unset where a value is missing, for the length of a test; then
// each is put back as it was.
class ScopedEnvironment {
public:
    using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;

    explicit ScopedEnvironment(const Values& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name,
                                old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            Put(name, value);
        }
    }
    ScopedEnvironment(const std::string& name, const std::optional<std::string>& value)
        : ScopedEnvironment(Values{{name, value}}) {}
    ~ScopedEnvironment() {
        for (auto entry = saved_.rbegin(); entry != saved_.rend(); ++entry) {
            Put(entry->first, entry->second);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void Put(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

    Values saved_;
};

} // namespace velmorant::test

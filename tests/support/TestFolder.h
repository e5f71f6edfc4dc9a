#pragma once

// A private folder for one test, removed with everything in it when the test ends.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace velmorant::test {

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

} // namespace velmorant::test

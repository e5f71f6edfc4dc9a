#pragma once

// A file's whole content, as tests compare it.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velmorant::test {

// Every byte of the file; throws when it cannot be opened.
inline std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::string(std::istreambuf_iterator<char>(file), {});
}

} // namespace velmorant::test

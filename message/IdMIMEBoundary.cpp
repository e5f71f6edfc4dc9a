/*
 * Tracks the nested boundaries of a message as a stack of text and parent index, and separately
 * generates boundary text from a replaceable random source. The generated text is cached, while
 * further single characters are drawn from the same source.
 */
#include "message/IdMIMEBoundary.h"

#include <chrono>
#include <memory>
#include <random>

namespace velmorant {

void TIdMIMEBoundary::PushBoundary(const std::string& boundary, int parent) {
    entries.push_back(Entry{boundary, parent});
}

void TIdMIMEBoundary::PopBoundary() {
    if (!entries.empty())
        entries.pop_back();
}

const std::string& TIdMIMEBoundary::CurrentBoundary() const {
    static const std::string none;
    return entries.empty() ? none : entries.back().boundary;
}

int TIdMIMEBoundary::CurrentParent() const {
    return entries.empty() ? -1 : entries.back().parent;
}

namespace {

std::function<double()> ClockSeededRandom() {
    // Copies of a std::function copy its callable; the shared pointer makes them all advance one
    // engine instead of repeating its sequence.
    auto engine = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count()));
    return [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
}

char RandomCharacter(const std::function<double()>& random) {
    // 62 codes from 48: digits, then upper-case, then lower-case letters.
    int code = static_cast<int>(random() * 61 + 1.5) + 47;
    if (code > 83)
        code += 13;
    else if (code > 57)
        code += 7;
    return static_cast<char>(code);
}

} // namespace

TIdMIMEBoundaryStrings::TIdMIMEBoundaryStrings(std::function<double()> random)
    : random_(random ? std::move(random) : ClockSeededRandom()) {}

const std::string& TIdMIMEBoundaryStrings::Boundary() {
    if (!boundary_) {
        std::string boundary(34, ' ');
        for (char& c : boundary)
            c = RandomCharacter(random_);
        const int position = static_cast<int>(32 * random_() + 1.5); // 1 to 33
        // At the highest position, 33, the pair fills indexes 32 and 33, the last two of the 34.
        boundary[position - 1] = '=';
        boundary[position] = '_';
        boundary_ = std::move(boundary);
    }
    return *boundary_;
}

char TIdMIMEBoundaryStrings::NextCharacter() {
    return RandomCharacter(random_);
}

} // namespace velmorant

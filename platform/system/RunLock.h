#pragma once

// A lock that one process at a time holds: an flock on a small file, which the kernel releases
// when the holder's last descriptor closes, also when the process dies. The file tells who holds
// the lock (a few lines of text the holder wrote); it is never removed, since removing a lock
// file races with the next one to open it.

#include "base/UniqueFd.h"

#include <string>

namespace velmorant {

class RunLock {
public:
    RunLock() = default;
    RunLock(RunLock&&) = default;
    RunLock& operator=(RunLock&&) = default;
    ~RunLock();

    // Takes the lock of the file at path, creating the file (mode 0600) when missing, and writes
    // holder into it. Returns false when another open of the file holds the lock (in this
    // process or another); heldBy then has what the holder wrote ("" when it wrote nothing yet).
    // Throws std::runtime_error naming the file when it cannot be opened, locked or written.
    bool TryTake(const std::string& path, const std::string& holder, std::string& heldBy);

    bool Held() const { return static_cast<bool>(file_); }

    // Empties the file and lets the lock go; holding nothing is no error.
    void Release() noexcept;

private:
    UniqueFd file_;
};

} // namespace velmorant

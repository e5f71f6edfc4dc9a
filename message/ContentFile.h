#pragma once

// Files that hold attachment content: a buffered destination for decoded bytes, and saving a
// content stream into a file whole (a temporary file beside it, then a rename).

#include "base/IdException.h"
#include "base/UniqueFd.h"
#include "message/IdCoder.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <string>

namespace velmorant {

// Moves the file from to the path to, unless a file (or anything) is there already: atomically
// where the file system allows, else by a hard link. False with errno's value in error when it
// did not move (EEXIST: the place is taken).
bool MoveWithoutReplacing(const std::string& from, const std::string& to, int& error);

// Writes into an open file descriptor through a buffer of its own; the descriptor is closed by
// Close or the destructor. A failed write raises EIdException naming the path.
class TIdContentFileSink : public TIdByteSink {
public:
    TIdContentFileSink(UniqueFd fd, std::string path);
    TIdContentFileSink(const TIdContentFileSink&) = delete;
    TIdContentFileSink& operator=(const TIdContentFileSink&) = delete;
    ~TIdContentFileSink() override;

    void Write(const char* data, std::size_t size) override;
    char* Reserve(std::size_t size) override;
    void Commit(std::size_t size) override { used += size; }
    // Writes what is buffered and closes the file; raises when either fails.
    void Close();
    bool IsOpen() const { return static_cast<bool>(fd); }

private:
    void Flush();

    UniqueFd fd;
    std::string path;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
};

// Copies source into a new file at path, readable and writable by the user alone. The bytes go
// into a temporary file in the same folder, which is renamed to path when complete; with replace
// false an existing path is left alone and the call fails. Raises EIdException (naming the path) on
// any failure; no partial file stays.
void SaveStreamToFile(std::istream& source, const std::string& path, bool replace);

} // namespace velmorant

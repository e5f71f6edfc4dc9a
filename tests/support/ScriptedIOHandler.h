#pragma once

// An I/O handler over scripted bytes in memory, for tests of the line logic: every receive
// hands out the next chunk exactly as given (so chunk boundaries can split lines and
// terminators), a Silence chunk is a wait that ends without data, and the end of the script
// is the peer's close. Every transport write is recorded on its own.

#include "protocol/IdIOHandler.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace velmorant::test {

class ScriptedIOHandler : public TIdIOHandler {
public:
    // A chunk that stands for a wait without data.
    static std::optional<std::string> Silence() { return std::nullopt; }

    explicit ScriptedIOHandler(std::vector<std::optional<std::string>> chunks = {})
        : chunks_(chunks.begin(), chunks.end()) {}

    void AddChunk(std::optional<std::string> chunk) { chunks_.push_back(std::move(chunk)); }
    // Every transport write, one entry each.
    const std::vector<std::string>& Writes() const { return writes_; }
    std::string Written() const;
    // The wait limit of every receive so far.
    const std::vector<int>& Waits() const { return waits_; }
    int Receives() const { return static_cast<int>(waits_.size()); }
    bool ReachesNetwork() const override { return false; }

protected:
    void TransportOpen() override { allocated_ = true; }
    long TransportReceive(char* buffer, std::size_t capacity, int waitMs) override;
    void TransportSend(const char* data, std::size_t size) override;
    void TransportClose() override { allocated_ = false; }
    bool TransportAllocated() const override { return allocated_; }

private:
    std::deque<std::optional<std::string>> chunks_;
    std::vector<std::string> writes_;
    std::vector<int> waits_;
    bool allocated_ = false;
};

} // namespace velmorant::test

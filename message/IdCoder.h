#pragma once

// Transfer codec bases. Decoders take text a line (or a block) at a time and append the bytes
// to a destination sink; encoders turn bytes into encoded text, appended to a caller's string
// so a writer can call them line by line without allocating each time.

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace velmorant {

// Destination of decoded bytes.
class TIdByteSink {
public:
    virtual ~TIdByteSink() = default;
    virtual void Write(const char* data, std::size_t size) = 0;
    // Room for up to size bytes to be written in place, or nullptr when the sink offers none;
    // what was written there counts once passed to Commit. Saves a copy on hot paths.
    virtual char* Reserve(std::size_t /*size*/) { return nullptr; }
    virtual void Commit(std::size_t /*size*/) {}
};

class TIdStringSink : public TIdByteSink {
public:
    explicit TIdStringSink(std::string& target) : target(target) {}
    void Write(const char* data, std::size_t size) override { target.append(data, size); }

private:
    std::string& target;
};

class TIdStreamSink : public TIdByteSink {
public:
    explicit TIdStreamSink(std::ostream& target) : target(target) {}
    void Write(const char* data, std::size_t size) override {
        target.write(data, static_cast<std::streamsize>(size));
    }

private:
    std::ostream& target;
};

class TIdDecoder {
public:
    virtual ~TIdDecoder() = default;
    // Later DecodeText output is appended to destination, which must outlive the decoding.
    void StartDecoding(TIdByteSink& destination) { sink = &destination; }
    // Decodes text from the 1-based position start; count is the number of bytes expected
    // (-1: none given). Throws std::logic_error when StartDecoding was not called.
    virtual void DecodeText(std::string_view text, std::size_t start = 1, long long count = -1) = 0;
    // Completes the output; only decoders that need the whole text first work here.
    virtual void FinishDecoding() {}

protected:
    TIdByteSink& Sink() const;

private:
    TIdByteSink* sink = nullptr;
};

class TIdEncoder {
public:
    virtual ~TIdEncoder() = default;
    // One encoded unit of at most count bytes read from source at its current position.
    std::string EncodeBytes(std::istream& source, std::size_t count);
    // The same on bytes in memory, appended to out.
    virtual void Encode(std::string_view bytes, std::string& out) = 0;
    // The most bytes one unit may carry (uuencode lines can tell no more than 63).
    virtual std::size_t MaximumUnit() const { return static_cast<std::size_t>(-1); }
};

// Decodes text from position 1 with no expected count into a fresh string.
template <class Decoder>
std::string DecodeToString(std::string_view text) {
    std::string result;
    TIdStringSink sink(result);
    Decoder decoder;
    decoder.StartDecoding(sink);
    decoder.DecodeText(text);
    decoder.FinishDecoding();
    return result;
}

// Encodes all of text in one unit (base64: one unbroken line).
std::string EncodeToString(TIdEncoder& encoder, std::string_view text);

} // namespace velmorant

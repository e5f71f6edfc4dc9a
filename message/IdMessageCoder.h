#pragma once

// Whole-content encoders that the message writer picks by name ("MIME", "QP", "UUE", "XXE").

#include "message/IdCoder3to4.h"

#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace velmorant {

class TIdMessageEncoder {
public:
    virtual ~TIdMessageEncoder() = default;
    // Writes source, encoded as lines each ending in CR LF, to destination.
    virtual void EncodeContent(std::istream& source, TIdByteSink& destination) = 0;

    std::string Filename;
    int PermissionCode = 660;
};

// Base64 lines of 76 characters (57 bytes each), read from the start of the source.
class TIdMessageEncoderMIME : public TIdMessageEncoder {
public:
    void EncodeContent(std::istream& source, TIdByteSink& destination) override;
};

// Quoted-printable of the source from its current position, as one block.
class TIdMessageEncoderQuotedPrintable : public TIdMessageEncoder {
public:
    void EncodeContent(std::istream& source, TIdByteSink& destination) override;
};

// "begin <permission> <file name>", lines of 45 bytes, the fill character line and "end".
class TIdMessageEncoderUUEBase : public TIdMessageEncoder {
public:
    void EncodeContent(std::istream& source, TIdByteSink& destination) override;

protected:
    explicit TIdMessageEncoderUUEBase(std::unique_ptr<TIdEncoder3to4> lineEncoder)
        : lineEncoder(std::move(lineEncoder)) {}

private:
    std::unique_ptr<TIdEncoder3to4> lineEncoder;
};

class TIdMessageEncoderUUE : public TIdMessageEncoderUUEBase {
public:
    TIdMessageEncoderUUE();
};

class TIdMessageEncoderXXE : public TIdMessageEncoderUUEBase {
public:
    TIdMessageEncoderXXE();
};

// The registered encoder names in order of registration.
const std::vector<std::string>& MessageEncoderNames();
// The registered name equal to name ignoring case. Throws EIdException "Message encoder not
// found: <name>" when there is none.
const std::string& FindMessageEncoder(const std::string& name);
// A new encoder of the registered name; fails as FindMessageEncoder.
std::unique_ptr<TIdMessageEncoder> CreateMessageEncoder(const std::string& name);

} // namespace velmorant

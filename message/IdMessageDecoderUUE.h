#pragma once

// Uuencoded (and xxencoded) blocks inside a letter: recognising their "begin" line and reading
// their lines up to "end".

#include "base/IdException.h"
#include "message/IdCoder.h"

#include <functional>
#include <optional>
#include <string>

namespace velmorant {

// Registry entry of the part decoders for "begin" blocks.
class TIdMessageDecoderInfoUUE {
public:
    // The file name when line starts a block: "begin " in any case, a decimal number above 0 in
    // characters 7 to 9, a blank as tenth character; the name is the rest from character 11.
    static std::optional<std::string> CheckForStart(const std::string& line);
};

// Reads one block after its "begin" line. Each call of the line source gives the next line
// without its line end, or nothing once the letter has ended.
class TIdMessageDecoderUUE {
public:
    using LineSource = std::function<std::optional<std::string>()>;

    explicit TIdMessageDecoderUUE(std::string attachmentName)
        : AttachmentName(std::move(attachmentName)) {}

    // Decodes the block into destination up to its "end" line. Returns true when the block was
    // cut off by the end of the letter. Throws EIdException "Unrecognized UUE
    // encoding scheme." when the first line is neither uuencode nor xxencode.
    bool ReadBody(const LineSource& nextLine, TIdByteSink& destination);

    std::string AttachmentName;
    std::string ContentTransfer; // "UUE" or "XXE" once the first line was read
};

} // namespace velmorant

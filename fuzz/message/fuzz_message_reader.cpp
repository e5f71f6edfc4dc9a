// The message reader over arbitrary bytes, as a POP3 server might send them after RETR: every
// input ends in a message or in one of the reader's exceptions, and the content files of its
// attachments go with the message.
#include "fuzz/message/FuzzCheck.h"
#include "message/IdIOHandlerBytes.h"
#include "message/IdMessageClient.h"
#include "protocol/IdReplyRFC.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Content files go into a folder of this process alone, so that the check that they are gone
// cannot see a file another process made under a freed name.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string folder = [] {
        std::string pattern = "/tmp/velmorant-fuzz-reader-XXXXXX";
        const char* made = ::mkdtemp(pattern.data());
        return std::string(made != nullptr ? made : "/tmp");
    }();
    ::setenv("TMPDIR", folder.c_str(), 1);
    std::atexit([] { ::rmdir(folder.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant;
    TIdIOHandlerBytes handler(std::string(reinterpret_cast<const char*>(data), size));
    handler.Open();
    TIdMessageClient client(std::make_unique<TIdReplyRFC>(), 110, 995);
    client.SetIOHandler(&handler);
    std::vector<std::string> contentFiles;
    {
        TIdMessage message;
        try {
            if (client.ReadMessageHeader(message, "").empty())
                client.ReadMessageBody(message, ".");
        } catch (const EIdException&) {
            // A failure of the letter or of the connection is a result too.
        }
        message.Parts().CountParts();
        for (int i = 0; i < message.Parts().Count(); ++i) {
            if (auto* file = dynamic_cast<TIdAttachmentFile*>(&message.Parts()[i])) {
                FUZZ_CHECK(file->OwnsFile);
                FUZZ_CHECK(::access(file->ContentPath.c_str(), F_OK) == 0);
                contentFiles.push_back(file->ContentPath);
            }
        }
    }
    for (const std::string& path : contentFiles)
        FUZZ_CHECK(::access(path.c_str(), F_OK) != 0);
    return 0;
}

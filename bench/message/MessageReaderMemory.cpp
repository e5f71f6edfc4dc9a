// Reads one letter file (framed as after RETR) through the file-backed I/O handler with every
// attachment decoded into its content file, then prints the bytes read, the time taken and the
// peak resident memory of the process.
//   message_reader_memory LETTER

#include "tests/support/LetterStream.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>

int main(int argc, char** argv) {
    using namespace velmorant;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LETTER\n", argv[0]);
        return 2;
    }
    const auto size = std::filesystem::file_size(argv[1]);
    const auto start = std::chrono::steady_clock::now();
    int attachments = 0;
    {
        test::LetterStream stream(TIdIOHandlerBytes::FromFile(argv[1]));
        TIdMessage message;
        stream.Read(message);
        message.Parts().CountParts();
        attachments = message.Parts().CountOfAttachments();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("letter %llu bytes, %d attachments, %.2f s, %.0f MB/s, peak RSS %.1f MiB\n",
                static_cast<unsigned long long>(size), attachments, seconds, size / seconds / 1e6,
                usage.ru_maxrss / 1024.0);
    return 0;
}

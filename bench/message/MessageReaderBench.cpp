// Reading whole letters with every attachment decoded into a file, side by side with GMime 3
// parsing the same bytes and writing every part's decoded content into a file; and writing a
// letter with a large attachment to a handler that discards the bytes. Run through
// bench/message/reader-run.sh, which makes the large letters and adds Python's email package
// and the peak memory figure.
//
// Letters: VELMORANT_BENCH_LETTERS, a list of files separated by ":"; those larger than 64 MiB
// are read from their file, the others from memory. VELMORANT_BENCH_WRITE_ATTACHMENT: the file
// attached for the writer benchmark.

#include "tests/support/LetterStream.h"
#include "tests/support/TestFiles.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gmime/gmime.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace velmorant {
namespace {

constexpr std::uintmax_t kFromFileAbove = 64u << 20;

struct Letter {
    std::string name;
    std::string path;
    std::uintmax_t size = 0;
    bool fromFile = false;
    std::string retrieved; // in memory only
};

std::vector<Letter> Letters() {
    std::vector<Letter> letters;
    const char* list = std::getenv("VELMORANT_BENCH_LETTERS");
    std::stringstream paths(list != nullptr ? list : "");
    std::string path;
    while (std::getline(paths, path, ':')) {
        if (path.empty())
            continue;
        Letter letter;
        letter.path = path;
        letter.name = std::filesystem::path(path).filename().string();
        letter.size = std::filesystem::file_size(path);
        letter.fromFile = letter.size > kFromFileAbove;
        if (!letter.fromFile)
            letter.retrieved = test::AsRetrieved(test::ReadBytes(path));
        letters.push_back(std::move(letter));
    }
    return letters;
}

int CountAttachments(TIdMessage& message) {
    message.Parts().CountParts();
    return message.Parts().CountOfAttachments();
}

// Large letters are expected already framed (the run script writes them so).
void ReadWithVelmorant(benchmark::State& state, const Letter& letter) {
    int attachments = 0;
    for (auto _ : state) {
        std::unique_ptr<TIdIOHandlerBytes> handler =
            letter.fromFile ? TIdIOHandlerBytes::FromFile(letter.path)
                            : TIdIOHandlerBytes::Borrowing(letter.retrieved);
        test::LetterStream stream(std::move(handler));
        TIdMessage message;
        stream.Read(message);
        attachments = CountAttachments(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * letter.size));
    state.counters["attachments"] = attachments;
}

struct GMimeRun {
    std::string folder;
    int files = 0;
};

void WritePart(GMimeObject*, GMimeObject* part, gpointer data) {
    if (!GMIME_IS_PART(part))
        return;
    auto* run = static_cast<GMimeRun*>(data);
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
    if (content == nullptr)
        return;
    const std::string path = run->folder + "/part-" + std::to_string(run->files++);
    GMimeStream* out =
        g_mime_stream_fs_open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600, nullptr);
    g_mime_data_wrapper_write_to_stream(content, out);
    g_object_unref(out);
    ::unlink(path.c_str());
}

void ReadWithGMime(benchmark::State& state, const Letter& letter) {
    const std::string bytes = letter.fromFile ? std::string() : test::ReadBytes(letter.path);
    GMimeRun run;
    run.folder = std::filesystem::temp_directory_path().string();
    // Letters in memory are copied into GMime's stream once, as ours are borrowed once: the
    // copy is not part of the parsing.
    GMimeStream* memory =
        letter.fromFile ? nullptr : g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    for (auto _ : state) {
        GMimeStream* stream = nullptr;
        if (memory != nullptr) {
            g_mime_stream_reset(memory);
            stream = GMIME_STREAM(g_object_ref(memory));
        } else {
            stream = g_mime_stream_fs_open(letter.path.c_str(), O_RDONLY, 0, nullptr);
        }
        GMimeParser* parser = g_mime_parser_new_with_stream(stream);
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        run.files = 0;
        if (message != nullptr) {
            g_mime_message_foreach(message, WritePart, &run);
            g_object_unref(message);
        }
        g_object_unref(parser);
        g_object_unref(stream);
    }
    if (memory != nullptr)
        g_object_unref(memory);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * letter.size));
    state.counters["parts"] = run.files;
}

void WriteWithVelmorant(benchmark::State& state, const std::string& attachment) {
    const auto size = std::filesystem::file_size(attachment);
    std::uint64_t written = 0;
    for (auto _ : state) {
        test::LetterStream stream(std::string(), TIdIOHandlerBytes::Output::Discard);
        TIdMessage message;
        message.SetFrom(TIdEMailAddressItem("office@example.ru", ""));
        message.Recipients.Add().Address = "ivan@example.ru";
        message.Subject = "Benchmark";
        message.Body = {"A letter with a large attachment."};
        message.Parts().Add<TIdAttachmentFile>(attachment);
        stream.WriteMessage(message);
        written = stream.Handler().WrittenCount();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["letter_bytes"] = static_cast<double>(written);
}

} // namespace
} // namespace velmorant

int main(int argc, char** argv) {
    using namespace velmorant;
    g_mime_init();
    static const std::vector<Letter> letters = Letters();
    for (const Letter& letter : letters) {
        const int iterations = letter.fromFile ? 3 : 0;
        auto* ours = benchmark::RegisterBenchmark(
            ("read/velmorant/" + letter.name).c_str(),
            [&letter](benchmark::State& state) { ReadWithVelmorant(state, letter); });
        auto* gmime = benchmark::RegisterBenchmark(
            ("read/gmime/" + letter.name).c_str(),
            [&letter](benchmark::State& state) { ReadWithGMime(state, letter); });
        for (auto* bench : {ours, gmime}) {
            bench->Unit(benchmark::kMillisecond)->UseRealTime();
            if (iterations > 0)
                bench->Iterations(iterations);
        }
    }
    if (const char* attachment = std::getenv("VELMORANT_BENCH_WRITE_ATTACHMENT")) {
        static const std::string path = attachment;
        benchmark::RegisterBenchmark(
            "write/velmorant/attachment",
            [](benchmark::State& state) { WriteWithVelmorant(state, path); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_mime_shutdown();
    return 0;
}

// Decoding throughput, fed the way the message reader feeds it: one line at a time into a sink.
//   base64: 100 MiB of 76-character lines (the file named by VELMORANT_BENCH_BASE64 when set,
//           so that the run script can time coreutils on the very same bytes)
//   quoted-printable: 100 MiB of encoded text, each line passed with its CR LF
//   encoded words: 10,000 subjects of the kinds a mailbox holds
//   word starts without an end: a header of 1,024 to 65,536 of them, whose time must grow in
//   step with its length (Complexity reports the fit; oN expected)
#include "message/EncodedWords.h"
#include "message/HeaderText.h"
#include "message/IdCoderMIME.h"
#include "message/IdCoderQuotedPrintable.h"
#include "tests/support/TestFiles.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace velmorant;

constexpr std::size_t dataSize = 100u << 20;

// Counts the bytes and keeps the last block, like a file writer that never holds the content.
class CountingSink : public TIdByteSink {
public:
    void Write(const char* data, std::size_t size) override {
        total += size;
        last = size ? data[size - 1] : last;
    }
    std::size_t total = 0;
    char last = 0;
};

const std::string& Base64Data() {
    static const std::string data = [] {
        if (const char* path = std::getenv("VELMORANT_BENCH_BASE64")) {
            return test::ReadBytes(path);
        }
        std::mt19937_64 random(1);
        TIdEncoderMIME encoder;
        std::string text;
        text.reserve(dataSize + dataSize / 76 + 80);
        std::string bytes(57, '\0');
        while (text.size() < dataSize) {
            for (char& c : bytes)
                c = static_cast<char>(random());
            encoder.Encode(bytes, text);
            text += '\n';
        }
        return text;
    }();
    return data;
}

// Russian and English prose in KOI8-R with long and short lines, as quoted-printable.
const std::string& QuotedPrintableData() {
    static const std::string data = [] {
        const std::string words[] = {"\xf0\xd2\xc9\xd7\xc5\xd4",
                                     "mail",
                                     "\xd3\xcf\xcf\xc2\xdd\xc5\xce\xc9\xc5",
                                     "=",
                                     "report,",
                                     "\xe4\xc1\xce\xce\xd9\xc5",
                                     "2024",
                                     "a",
                                     "\xd4\xc5\xd3\xd4.",
                                     "value:"};
        std::mt19937 random(2);
        std::string text;
        while (text.size() < dataSize / 2) {
            std::string line;
            const std::size_t length = 20 + random() % 140;
            while (line.size() < length)
                line += words[random() % 10] + " ";
            line.pop_back();
            text += line + "\r\n";
        }
        TIdEncoderQuotedPrintable encoder;
        std::string encoded;
        encoded.reserve(dataSize + dataSize / 8);
        std::string piece;
        std::size_t from = 0;
        while (encoded.size() < dataSize) {
            piece.clear();
            encoder.Encode(std::string_view(text).substr(from, 1 << 16), piece);
            encoded += piece;
            from = (from + (1 << 16)) % (text.size() - (1 << 16));
            from = text.find("\r\n", from) + 2;
        }
        return encoded;
    }();
    return data;
}

std::vector<std::string> Subjects() {
    TIdEncoderMIME base64;
    const std::string koi8 = "\xf0\xd2\xc9\xd7\xc5\xd4 \xd3\xcf\xcf\xc2\xdd\xc5\xce\xc9\xc5";
    const std::string cp1251 = "\xce\xf2\xf7\xb8\xf2 \xe7\xe0 \xec\xe0\xf0\xf2";
    std::vector<std::string> subjects;
    std::mt19937 random(3);
    for (int i = 0; i < 10000; ++i) {
        const std::string number = std::to_string(random() % 100000);
        switch (i % 6) {
        case 0:
            subjects.push_back("Re: Weekly report " + number + " for the team");
            break;
        case 1:
            subjects.push_back("=?KOI8-R?B?" + EncodeToString(base64, koi8 + " " + number) + "?=");
            break;
        case 2:
            subjects.push_back("Fwd: =?koi8-r?B?" + EncodeToString(base64, koi8) +
                               "?=\r\n =?koi8-r?B?" + EncodeToString(base64, number + " " + koi8) +
                               "?=");
            break;
        case 3:
            subjects.push_back("=?windows-1251?Q?" + std::string("=CE=F2=F7=B8=F2_=E7=E0_") +
                               number + "?= " + cp1251.substr(0, 0) + "(copy)");
            break;
        case 4:
            subjects.push_back("=?ISO-8859-1?Q?Caf=E9_order_" + number + "?=");
            break;
        default:
            subjects.push_back("=?UTF-8?B?0J/RgNC40LLQtdGC?= " + number);
            break;
        }
    }
    return subjects;
}

template <class Decoder>
void DecodeLines(benchmark::State& state, const std::string& data, bool withLineEnd) {
    CountingSink sink;
    for (auto _ : state) {
        Decoder decoder;
        decoder.StartDecoding(sink);
        std::string_view rest = data;
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            if (end == std::string_view::npos)
                end = rest.size() - 1;
            std::string_view line = rest.substr(0, end + 1);
            rest.remove_prefix(end + 1);
            if (!withLineEnd) {
                line.remove_suffix(1);
                if (!line.empty() && line.back() == '\r')
                    line.remove_suffix(1);
            }
            decoder.DecodeText(line);
        }
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
    state.counters["output_MB"] = static_cast<double>(sink.total) / state.iterations() / 1e6;
}

void Base64LineByLine(benchmark::State& state) {
    DecodeLines<TIdDecoderMIME>(state, Base64Data(), false);
}

void QuotedPrintableLineByLine(benchmark::State& state) {
    DecodeLines<TIdDecoderQuotedPrintable>(state, QuotedPrintableData(), true);
}

void EncodedWordSubjects(benchmark::State& state) {
    const std::vector<std::string> subjects = Subjects();
    std::size_t bytes = 0;
    for (const std::string& subject : subjects)
        bytes += subject.size();
    for (auto _ : state) {
        for (const std::string& subject : subjects)
            benchmark::DoNotOptimize(DecodeEncodedWords(subject));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// "=?utf-8?Q?a " again and again: every start is a word that never ends, left as it stands.
void UnendedWordStarts(benchmark::State& state) {
    std::string raw;
    for (std::int64_t start = 0; start < state.range(0); ++start)
        raw += "=?utf-8?Q?a ";
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeHeaderText(raw));
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(Base64LineByLine)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(QuotedPrintableLineByLine)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(EncodedWordSubjects)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(UnendedWordStarts)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();

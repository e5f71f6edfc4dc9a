// Charset decoding and HTML to text.
//   DecodeCharset per MB of Russian prose in each code page, beside the program's own
//   Koi_WinConvert table on the same text, and for a subject: kept iconv descriptors against
//   opening one for each subject;
//   HtmlToText on 10 MB of web-form and mail-service HTML, and on 10 MB of each kind of hostile
//   HTML that drives libxml2 into its slow paths.
#include "text/CharsetDecoder.h"
#include "text/CyrillicCodePages.h"
#include "text/HtmlText.h"
#include "text/Utf8.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdexcept>
#include <string>

namespace {

using namespace velmorant;

// Times the text conversions on inputs built in memory before the timed loop, so that only the
// conversion is measured. The charset half grows a piece of UTF-8 prose with Repeated, turns it
// into the wanted code page with Encoded and hands the bytes to the decoder; the subject runs use
// one short string instead. The HTML half sends ordinary letters and hostile markup through
// RunHtml, which also reports how much text came out. Bulk runs give a rate over the input bytes,
// subject runs only the time per call.
constexpr std::size_t kMegabyte = 1u << 20;

const std::string kProse =
    "Добрый день! Прошу выставить счёт на поставку оборудования для цеха №2 до конца месяца.\r\n"
    "Имя: Олег Иванов\r\nТелефон: +7 (916) 123-45-67\r\nГород: Москва\r\n"
    "Объём: 40 мешков цемента М500, доставка на объект (ул. Ленина, 15), разгрузка краном.\r\n";

// The piece is never cut, so no multi-byte character is split, and the result passes size by less
// than one piece: 50 bytes repeated up to 1,048,576 give 20,972 copies, 1,048,600 bytes. The piece
// must not be empty, or the loop would not end.
std::string Repeated(const std::string& piece, std::size_t size) {
    std::string text;
    text.reserve(size + piece.size());
    while (text.size() < size)
        text += piece;
    return text;
}

// UTF-8 text in another charset, through iconv (only to make the data; a character the charset
// has not got, like № in KOI8-R, becomes its look-alike).
std::string Encoded(const std::string& utf8, const char* charset) {
    const iconv_t descriptor = iconv_open((std::string(charset) + "//TRANSLIT").c_str(), "UTF-8");
    if (descriptor == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(charset);
    // Cyrillic shrinks from two bytes to one in the single-byte code pages, so twice the input
    // leaves room to spare. For "Имя", 6 bytes, the buffer is 12; 3 are written, outLeft ends at 9
    // and the resize below keeps 3.
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outPosition = out.data();
    std::size_t outLeft = out.size();
    // Only -1 is a failure. Other results count the characters converted irreversibly, which
    // TRANSLIT makes a normal outcome.
    if (iconv(descriptor, &in, &inLeft, &outPosition, &outLeft) == static_cast<std::size_t>(-1))
        throw std::runtime_error(charset);
    iconv_close(descriptor);
    out.resize(out.size() - outLeft);
    return out;
}

void SetBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Koi_WinConvert(benchmark::State& state) {
    // The megabyte is counted in UTF-8, so the encoded text is smaller; SetBytes is given the
    // encoded size to keep the rate true.
    const std::string text = Encoded(Repeated(kProse, kMegabyte), "KOI8-R");
    for (auto _ : state)
        benchmark::DoNotOptimize(Koi_WinConvert(text));
    SetBytes(state, text.size());
}
BENCHMARK(BM_Koi_WinConvert);

// The one name both encodes the sample and tells the decoder what it reads, so iconv and
// DecodeCharset must both know it.
void BM_DecodeCharset(benchmark::State& state, const char* charset) {
    const std::string text = Encoded(Repeated(kProse, kMegabyte), charset);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCharset(text, charset));
    SetBytes(state, text.size());
}
BENCHMARK_CAPTURE(BM_DecodeCharset, windows_1251, "WINDOWS-1251");
BENCHMARK_CAPTURE(BM_DecodeCharset, koi8_r, "KOI8-R");
BENCHMARK_CAPTURE(BM_DecodeCharset, iso_8859_5, "ISO-8859-5");
BENCHMARK_CAPTURE(BM_DecodeCharset, ibm866, "IBM866");
BENCHMARK_CAPTURE(BM_DecodeCharset, utf_8, "UTF-8");

void BM_DecodeCharset_Ascii(benchmark::State& state) {
    const std::string text =
        Repeated("Order 42: 40 bags of cement, delivery on Monday.\r\n", kMegabyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCharset(text, "us-ascii"));
    SetBytes(state, text.size());
}
BENCHMARK(BM_DecodeCharset_Ascii);

// Every byte undefined in the charset: one U+FFFD and one more iconv call each.
void BM_DecodeCharset_AllInvalid(benchmark::State& state) {
    // 0x98 is the one byte that windows-1251 leaves unassigned, so all 1,048,576 bytes take the
    // replacement path.
    const std::string text(kMegabyte, '\x98');
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCharset(text, "windows-1251"));
    SetBytes(state, text.size());
}
BENCHMARK(BM_DecodeCharset_AllInvalid);

void BM_IsValidUtf8(benchmark::State& state) {
    // Valid input makes the check read to the end; a bad byte could let it answer early.
    const std::string text = Repeated(kProse, kMegabyte);
    for (auto _ : state)
        benchmark::DoNotOptimize(IsValidUtf8(text));
    SetBytes(state, text.size());
}
BENCHMARK(BM_IsValidUtf8);

void BM_DecodeCharset_10MB(benchmark::State& state) {
    // Ten times the text of the windows_1251 run above: a lower rate here means a cost that grows
    // faster than the input.
    const std::string text = Encoded(Repeated(kProse, 10 * kMegabyte), "WINDOWS-1251");
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCharset(text, "windows-1251"));
    SetBytes(state, text.size());
}
BENCHMARK(BM_DecodeCharset_10MB)->Unit(benchmark::kMillisecond);

// A subject: the decoder keeps its descriptor; opening one for each subject is what it saves.
const std::string kSubject = "Заявка на поставку оборудования для цеха №2";

void BM_Subject_Koi_WinConvert(benchmark::State& state) {
    const std::string subject = Encoded(kSubject, "KOI8-R");
    for (auto _ : state)
        benchmark::DoNotOptimize(Koi_WinConvert(subject));
}
BENCHMARK(BM_Subject_Koi_WinConvert);

void BM_Subject_DecodeCharset(benchmark::State& state) {
    const std::string subject = Encoded(kSubject, "WINDOWS-1251");
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCharset(subject, "windows-1251"));
}
BENCHMARK(BM_Subject_DecodeCharset);

void BM_Subject_DecodeCharset_Utf8(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeCharset(kSubject, "utf-8"));
}
BENCHMARK(BM_Subject_DecodeCharset_Utf8);

void BM_Subject_IconvOpenedEachTime(benchmark::State& state) {
    const std::string subject = Encoded(kSubject, "WINDOWS-1251");
    // A windows-1251 byte becomes at most three in UTF-8, as № does, so the 43-byte subject gets
    // 129. Allocating once, outside the loop, leaves opening, converting and closing as the timed
    // work.
    std::string out(subject.size() * 3, '\0');
    for (auto _ : state) {
        const iconv_t descriptor = iconv_open("UTF-8", "WINDOWS-1251");
        // iconv advances the pointers and lowers the counts, so they are set anew for each
        // conversion.
        char* in = const_cast<char*>(subject.data());
        std::size_t inLeft = subject.size();
        char* outPosition = out.data();
        std::size_t outLeft = out.size();
        iconv(descriptor, &in, &inLeft, &outPosition, &outLeft);
        iconv_close(descriptor);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Subject_IconvOpenedEachTime);

// HTML as a web form and a mail service send it.
const std::string kWebForm =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Заявка с сайта</title>"
    "<style type=\"text/css\">td { padding: 5px 10px; border-bottom: 1px solid #eee; }</style>"
    "</head><body><!-- form: form123456789 -->\n<p>Новая заявка с сайта <a "
    "href=\"https://okna-service-test.ru\">okna-service-test.ru</a></p>\n<table border=\"0\" "
    "cellpadding=\"0\" cellspacing=\"0\">\n<tr><td><b>Имя:</b></td><td>Олег</td></tr>\n"
    "<tr><td><b>Телефон:</b></td><td>+7&nbsp;(903)&nbsp;555-44-33</td></tr>\n"
    "<tr><td><b>Город:</b></td><td>Санкт-Петербург</td></tr>\n<tr><td><b>Комментарий:</b>"
    "</td><td>Нужен замер &laquo;под ключ&raquo; &amp; монтаж</td></tr>\n</table><br>\n"
    "<p style=\"color:#999\">Request ID: 1234567:890123<br>Страница: "
    "https://okna-service-test.ru/zamer</p><script>var form = {\"id\": 1};</script>"
    "</body></html>\n";
// A fragment with no doctype, head or body and with tables nested for layout, where kWebForm is a
// whole document with a style block, a comment and a script.
const std::string kMailService =
    "<table width=\"100%\" cellpadding=\"0\" cellspacing=\"0\"><tr><td align=\"center\">"
    "<table width=\"600\"><tbody><tr><td style=\"padding:10px\"><img src=\"cid:logo\" "
    "alt=\"Логотип\"></td></tr><tr><td><div dir=\"ltr\"><div>Добрый день!</div><div><br></div>"
    "<div><span style=\"color:#222\">Имя: Олег Иванов</span></div><div>Телефон: "
    "<a href=\"tel:+79161234567\">+7 916 123-45-67</a></div><div>Город: Москва</div><ul>"
    "<li>Первый пункт</li><li>Второй пункт</li></ul></div></td></tr></tbody></table></td>"
    "</tr></table>\n";

// The size and the complete flag come from the last iteration, which is enough as the input does
// not change. Read the speed together with them: it is taken over the HTML going in, not the text
// coming out.
void RunHtml(benchmark::State& state, const std::string& html) {
    std::size_t textSize = 0;
    bool complete = true;
    for (auto _ : state) {
        const HtmlText result = HtmlToText(html);
        textSize = result.text.size();
        complete = result.complete;
    }
    SetBytes(state, html.size());
    state.counters["text_bytes"] = static_cast<double>(textSize);
    state.counters["complete"] = complete ? 1 : 0;
}

void BM_HtmlToText_Letters10MB(benchmark::State& state) {
    RunHtml(state, Repeated(kWebForm + kMailService, 10 * kMegabyte));
}
BENCHMARK(BM_HtmlToText_Letters10MB)->Unit(benchmark::kMillisecond);

void BM_HtmlToText_WebForm(benchmark::State& state) {
    // A single letter shows the fixed cost of a call, which the 10 MB run spreads thin.
    RunHtml(state, kWebForm);
}
BENCHMARK(BM_HtmlToText_WebForm)->Unit(benchmark::kMicrosecond);

// The running number makes each piece different, as in " a0=1 a1=1 a2=1". It adds at least one
// digit per turn, so the loop ends whatever the two strings are.
std::string Numbered(const std::string& before, const std::string& after, std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += before + std::to_string(i) + after;
    return text;
}

// The numbers must agree with the BENCHMARK_CAPTURE lines below, which name the kinds. 11 has no
// case of its own: it takes the default, as would any unlisted number.
std::string HostileHtml(int kind) {
    const std::size_t size = 10 * kMegabyte;
    switch (kind) {
    case 0:
        return Repeated("<div>", size);
    case 1:
        // 1,250 bytes open 250 elements, then 2,621,440 end tags follow that match none of them.
        return Repeated("<div>", 250 * 5) + Repeated("</x>", size);
    case 2:
        return Repeated("&", size);
    case 3:
        return Repeated("<p a=1 a=1 a=1 a=1 a=1>x</p>", size);
    case 4:
        // One start tag fills the whole 10 MB and each attribute name in it is new, while kind 3
        // repeats a single name in many small tags.
        return "<p" + Numbered(" a", "=1", size) + ">x";
    case 5:
        return Numbered("<x", "></x>", size);
    case 6:
        // The tags close in the order they were opened, not in reverse, so the elements overlap.
        return Repeated("<b><i><u><s>x</b></i></u></s>", size);
    case 7:
        return "<ul>" + Repeated("<li>a", size);
    case 8:
        // No closing mark follows, so the comment is still open when the input ends.
        return "<!--" + Repeated("a", size);
    case 9:
        return "<a href=\"" + Repeated("a", size);
    case 10:
        return Repeated("Имя: Олег ", size);
    default:
        return Repeated("<", size);
    }
}

void BM_HtmlToText_Hostile(benchmark::State& state, int kind) {
    RunHtml(state, HostileHtml(kind));
}
// The last argument is the kind passed to HostileHtml; a new kind needs a case there and a line
// here.
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, deep_nesting, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, stray_end_tags_at_depth_250, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, bare_ampersands, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, repeated_attributes, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, distinct_attributes_in_one_tag, 4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, distinct_element_names, 5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, misnested_formatting, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, unclosed_list_items, 7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, unclosed_comment, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, unclosed_attribute, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, text_without_tags, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HtmlToText_Hostile, less_than_signs, 11)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

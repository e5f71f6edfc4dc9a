// Sending from the compose form against the test mail servers: Postfix takes the letters and
// delivers them into Dovecot's Maildirs, where Python's email package reads them back.

#include "base/CommandRefused.h"
#include "base/HexText.h"
#include "base/UniqueFd.h"
#include "clients/IdPOP3.h"
#include "clients/IdSMTP.h"
#include "compose/AddressWorkbook.h"
#include "compose/NewMailSend.h"
#include "mailbox/MailServerConnection.h"
#include "message/IdCoderMIME.h"
#include "message/IdMessage.h"
#include "platform/net/TcpSocket.h"
#include "platform/system/InternetConnection.h"
#include "platform/workbook/CalcOffice.h"
#include "platform/workbook/SpreadsheetApplication.h"
#include "tests/compose/ComposeTestSupport.h"
#include "tests/support/CodePageText.h"
#include "tests/support/MailServers.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestFiles.h"
#include "text/CyrillicCodePages.h"

#include <arpa/inet.h>
#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace velmorant {
namespace {

namespace fs = std::filesystem;
using test::Cp1251;
using test::Koi8r;
using test::LetterSummary;
using test::MailServers;
using test::ReadBytes;
using test::RecordingNewMailView;

// Boxes of this program: 17 and 18 for one letter each, 19 to 23 for address lists, 24 for the
// servers that misbehave.
constexpr int kFirstListBox = 19;
constexpr int kSpareBox = 24;

// A text part's bytes as Maildir stores them (LF line ends) back to its lines.
std::string TextOf(const std::string& hexBytes) {
    // Each pair of hex digits becomes one byte. For example, "610D0A620A" gives "a\nb": the
    // carriage return is erased and the final line break dropped.
    std::string text;
    for (std::size_t i = 0; i + 1 < hexBytes.size(); i += 2)
        text += static_cast<char>(std::stoi(hexBytes.substr(i, 2), nullptr, 16));
    // Dropping the line ends at the tail means that a difference in trailing blank lines goes
    // unnoticed by the callers.
    std::erase(text, '\r');
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

const std::string kRule(58, '-');

// Records of the log with the date of each cut out (it is checked to be there).
std::vector<std::string> LogRecords(const std::string& path) {
    // A record's opening rule is followed directly by text, so a rule with line breaks on both
    // sides can only be a closing one. That is what the search below relies on to split the log.
    std::string log = ReadBytes(path);
    std::vector<std::string> records;
    const std::string sent = Cp1251("Отправлено: ");
    std::size_t start = 0;
    while (start < log.size()) {
        const std::size_t end = log.find("\r\n" + kRule + "\r\n", start);
        // An unfinished tail is kept as a record of its own, so that a comparison with the
        // expected records fails on it.
        if (end == std::string::npos) {
            records.push_back(log.substr(start));
            break;
        }
        // The 4 counts the two line breaks around the rule: with start at 0 and end at 200, the
        // record is 200 + 58 + 4 = 262 bytes long and the next one starts at 262.
        std::string record = log.substr(start, end + kRule.size() + 4 - start);
        const std::size_t date = record.find(sent);
        if (date != std::string::npos) {
            const std::size_t dateEnd = record.find("\r\n", date);
            const std::string text =
                record.substr(date + sent.size(), dateEnd - date - sent.size());
            // Text without a digit is not taken for a date and stays as it is, so the record then
            // differs from the one holding DATE.
            if (text.find_first_of("0123456789") != std::string::npos)
                record.replace(date + sent.size(), text.size(), "DATE");
        }
        records.push_back(record);
        start = end + kRule.size() + 4;
    }
    return records;
}

// The Windows-1251 record the log should hold, with DATE for the date.
std::string ExpectedRecord(const std::string& from, const std::string& to,
                           const std::string& subject, const std::string& attachment,
                           const std::vector<std::string>& lines) {
    // There is no line break after the opening rule, and the attachment line is written even when
    // its value is empty. A blank line separates these fields from the body.
    std::string record = kRule + Cp1251("Отправлено: ") + "DATE\r\n" + Cp1251("От: ") + from +
                         "\r\n" + Cp1251("Кому: ") + to + "\r\n" + Cp1251("Тема: ") + subject +
                         "\r\n" + Cp1251("Вложение: ") + attachment + "\r\n\r\n";
    for (const std::string& line : lines)
        record += line + "\r\n";
    return record + kRule + "\r\n";
}

class ComposeSend : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The environment belongs to the whole process,
    // so each test here works under the same English locale.
    static void SetUpTestSuite() {
        MailServers::Get().TrustAuthority();
        // Header texts follow the user's language unless the form says otherwise: an English
        // user would get ISO-8859-1.
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "en_US.UTF-8", 1);
    }

    void SetUp() override {
        // The probe's answer is fixed, so the connection check does not depend on the machine
        // really being online.
        connection.SetInternetProbe([] { return true; });
        const MailServers& servers = MailServers::Get();
        view.settings.incomingHost = servers.Host();
        view.settings.incomingPort = std::to_string(servers.Pop3Port());
        view.settings.outgoingHost = servers.Host();
        view.settings.outgoingPort = std::to_string(servers.SmtpPort());
        view.settings.login = MailServers::User(17);
        view.settings.password = servers.Password();
        view.subject = Cp1251("Тема письма");
        // The angle quotes are deliberate: KOI8-R has no such characters, so the tests expect
        // "<два>" in the letter, in the log and back in the form.
        view.lines = {Cp1251("Привет, Иван!"), Cp1251("Строка «два»")};
    }

    // A test that passes no reader gets one that throws, so a send to a single address cannot
    // quietly go and read a workbook.
    SendReport Send(AddressListReader reader = nullptr) {
        if (!reader)
            reader = [](const std::string&) -> std::vector<std::string> {
                throw std::logic_error("no workbook in this test");
            };
        // The sender object is new for each call, but the view, connection and message belong to
        // the fixture. A second Send in one test therefore starts from the message the first one
        // left behind.
        NewMailSend send(view, connection, message, folder, std::move(reader));
        // As the form's guard: a refusal is shown as a message.
        try {
            return send.Run();
        } catch (const CommandRefused& refusal) {
            // A refusal becomes a message in the view and an empty report, which is why the input
            // check test expects a total of 0.
            view.ShowMessage(refusal.what());
            return {};
        }
    }

    // The one letter the box got, as Python reads it.
    LetterSummary OnlyLetter(int box) {
        const MailServers& servers = MailServers::Get();
        // Delivery goes on after the SMTP server has accepted the letter, so the box has to be
        // waited for before it is listed.
        EXPECT_TRUE(servers.WaitForLetters(box, 1));
        const std::vector<std::string> letters = servers.List(box);
        EXPECT_EQ(letters.size(), 1u) << "box " << box;
        // The expectations above do not stop the function, so an empty list must be caught here
        // before front() is called on it.
        if (letters.empty())
            throw std::runtime_error("no letter in box " + std::to_string(box));
        return LetterSummary(letters.front());
    }

    std::string LogPath() const { return folder + "LettersTo.txt"; }

    // The folder is declared before the path taken from it, because members are initialised in the
    // order of their declaration.
    const test::TestFolder scratch;
    const std::string folder = scratch.Path();
    RecordingNewMailView view;
    MailServerConnection connection;
    TIdMessage message;
};

TEST_F(ComposeSend, OneLetterArrivesAsTypedAndIsLogged) {
    const MailServers& servers = MailServers::Get();
    // OnlyLetter wants exactly one letter in the box, so anything left by an earlier run has to go
    // first.
    servers.Clear(17);
    // The blanks around the address must be gone from the To header and from the log record
    // checked below.
    view.recipient = " " + servers.Address(17) + "\t";

    const SendReport report = Send();

    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.total, 1);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Почта отправлена!"});
    // At least four statuses are required before the last three are taken from the end. What comes
    // between the first and those three is left open.
    ASSERT_GE(view.statuses.size(), 4u);
    EXPECT_EQ(view.statuses.front(), "Подключение...");
    EXPECT_EQ(std::vector<std::string>(view.statuses.end() - 3, view.statuses.end()),
              (std::vector<std::string>{"Отправление писем...", "Отправление 1 письма... ",
                                        "Отправлено 1 писем. "}));
    EXPECT_FALSE(view.busy);
    EXPECT_FALSE(connection.Smtp().IsConnected());
    // The form shows its text as it came back through both code-page tables.
    EXPECT_EQ(view.lines,
              (std::vector<std::string>{Cp1251("Привет, Иван!"), Cp1251("Строка <два>")}));

    const LetterSummary letter = OnlyLetter(17);
    EXPECT_EQ(letter.Get("subject"), "Тема письма");
    EXPECT_EQ(letter.Get("subject-charset"), "koi8-r");
    // Comparing the raw bytes as well as the label shows that the subject really is in KOI8-R and
    // not merely declared so.
    EXPECT_EQ(letter.Get("subject-bytes"), HexText(Koi8r("Тема письма")));
    // The sender is put together from the login and the incoming server's host, not typed in the
    // form.
    EXPECT_EQ(letter.Get("from"), "box17@localhost");
    EXPECT_EQ(letter.Get("to"), servers.Address(17));
    EXPECT_EQ(letter.Get("content-type"), "text/plain");
    EXPECT_EQ(letter.Get("charset"), "koi8-r");
    EXPECT_EQ(letter.All("part"), std::vector<std::string>{"text/plain"});
    EXPECT_EQ(TextOf(letter.Get("part-bytes")),
              Koi8r("Привет, Иван!") + "\n" + Koi8r("Строка <два>"));

    // The letter travels in KOI8-R but the log is kept in Windows-1251. Its body lines are those
    // after conversion, hence the plain angle brackets.
    EXPECT_EQ(LogRecords(LogPath()),
              std::vector<std::string>{
                  ExpectedRecord("box17@localhost", servers.Address(17), Cp1251("Тема письма"), "",
                                 {Cp1251("Привет, Иван!"), Cp1251("Строка <два>")})});
}

TEST_F(ComposeSend, BinaryAttachmentArrivesByteForByteBesideTheText) {
    const MailServers& servers = MailServers::Get();
    servers.Clear(18);
    view.recipient = servers.Address(18);
    std::string content;
    for (int round = 0; round < 8; ++round) {
        for (int byte = 0; byte < 256; ++byte)
            content += static_cast<char>(byte);
        // A line with a lone dot ends the data in SMTP, and lines starting with a dot are altered
        // on the way, so an attachment sent unencoded would be cut short or changed. Each round
        // adds 256 + 8 bytes, 2112 in all.
        content += "\r\n.\r\n..\n";
    }
    view.attachment = folder + "report.bin";
    test::WriteBytes(view.attachment, content);

    const SendReport report = Send();

    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Почта отправлена!"});
    message.Parts().CountParts();
    EXPECT_EQ(message.Parts().CountOfAttachments(), 0) << "the attachment part is freed";
    EXPECT_EQ(ReadBytes(view.attachment), content) << "the user's file stays";

    const LetterSummary letter = OnlyLetter(18);
    EXPECT_EQ(letter.Get("subject"), "Тема письма");
    EXPECT_EQ(letter.Get("content-type"), "multipart/related");
    EXPECT_EQ(letter.All("part"),
              (std::vector<std::string>{"text/plain", "application/octet-stream"}));
    const std::vector<std::string> bytes = letter.All("part-bytes");
    // Stops the test before the list is indexed: the text part comes first and the attachment
    // second.
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(TextOf(bytes[0]), Koi8r("Привет, Иван!") + "\n" + Koi8r("Строка <два>"));
    EXPECT_EQ(bytes[1], HexText(content));
    // The letter carries only the file's name, while the log record below holds its full path.
    EXPECT_EQ(letter.All("part-filename")[1], "report.bin");

    EXPECT_EQ(LogRecords(LogPath()),
              std::vector<std::string>{ExpectedRecord(
                  "box17@localhost", servers.Address(18), Cp1251("Тема письма"), view.attachment,
                  {Cp1251("Привет, Иван!"), Cp1251("Строка <два>")})});
}

TEST_F(ComposeSend, InputChecksStopTheSendInTheirOrder) {
    const std::string missing = folder + "нет такого файла.bin";
    struct Case {
        bool online;
        bool oneAddress;
        std::string recipient;
        std::string workbook;
        std::string attachment;
        std::string expected;
    };
    // Each row has an unusable attachment, so the first three show that the connection check and
    // then the recipient check come before the one for the file. The first row also lacks a
    // recipient, which puts the connection first of all. In the last row the path exists but is a
    // folder, and the message shows it without the blanks.
    const Case cases[] = {
        {false, true, "", "", missing, "Нет соединения с интернетом!"},
        {true, true, " \t", "/tmp/list.xls", missing, "Не введен адрес получателя письма!"},
        {true, false, "ivan@example.ru", "  ", missing, "Не введены адреса получателей письма!"},
        {true, true, "ivan@example.ru", "", missing,
         "Файл для вложения не найден или не читается: " + missing},
        {true, false, "", "/tmp/list.xls", " " + folder + " ",
         "Файл для вложения не найден или не читается: " + folder},
    };
    for (const Case& item : cases) {
        connection.SetInternetProbe([&item] { return item.online; });
        // The view collects messages and statuses across sends, so both are emptied for each row.
        view.messages.clear();
        view.statuses.clear();
        view.oneAddress = item.oneAddress;
        // The unused field is filled in too: the second row has a workbook but is judged by its
        // blank address, the third the other way round.
        view.recipient = Cp1251(item.recipient);
        view.workbook = item.workbook;
        view.attachment = item.attachment;

        const SendReport report = Send();

        EXPECT_EQ(view.messages, std::vector<std::string>{item.expected});
        // No status at all means that the send stopped before it announced that it was connecting.
        EXPECT_TRUE(view.statuses.empty());
        EXPECT_EQ(report.total, 0);
        EXPECT_FALSE(connection.Pop3().IsConnected() || connection.Smtp().IsConnected());
        EXPECT_FALSE(fs::exists(LogPath()));
    }
}

TEST_F(ComposeSend, RefusedRecipientIsReportedAndNotLogged) {
    // The domain is the test server's own but the box does not exist, so the refusal comes from
    // the server and not from the input checks.
    view.recipient = "nobody@" + MailServers::Get().Domain();

    const SendReport report = Send();

    EXPECT_EQ(report.sent, 0);
    // The error for the address comes first and the summary second. The status repeats the summary
    // with a trailing blank, which the message does not have.
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].rfind("ERROR: ", 0), 0u) << view.messages[0];
    EXPECT_NE(view.messages[0].find("nobody@"), std::string::npos) << view.messages[0];
    EXPECT_EQ(view.messages[1], "Отправлено 0 из 1 писем.");
    EXPECT_EQ(view.statuses.back(), "Отправлено 0 из 1 писем. ");
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_FALSE(connection.Smtp().IsConnected());
}

// Five rows of a real workbook, the attachment on every letter: every letter must be the first
// one but for To (writing a letter changes the message; a later letter must not carry the body
// twice). Then a refused address in row 3: one message, the rest delivered, a partial count.
TEST_F(ComposeSend, EveryAddressOfTheListGetsTheSameLetter) {
    CalcOffice office;
    const MailServers& servers = MailServers::Get();
    std::vector<std::string> rows;
    for (int box = kFirstListBox; box < kFirstListBox + 5; ++box) {
        servers.Clear(box);
        rows.push_back(servers.Address(box));
    }
    const std::string workbook = folder + "адреса.xlsx";
    {
        // The inner scope ends this application before the send opens the same workbook through
        // another one.
        SpreadsheetApplication application(office);
        application.Workbooks().Add();
        Worksheet sheet = application.WorkSheets(1);
        // The second address is padded with blanks in the sheet, while the expected To header and
        // log record use the bare one.
        sheet.PutRows(1, 1, {{rows[0]}, {"  " + rows[1] + " "}, {rows[2]}, {rows[3]}, {rows[4]}});
        application.save(workbook);
        application.Quit();
    }
    view.oneAddress = false;
    view.workbook = workbook;
    view.attachment = folder + "data.bin";
    test::WriteBytes(view.attachment, std::string("\x01\x02\xFE\xFF\r\n", 6));

    // The reader goes through the real workbook code. Capturing office by reference is enough,
    // since the reader runs while Send is still on the stack.
    const SendReport report = Send([&office](const std::string& path) {
        SpreadsheetApplication application(office);
        return ReadAddressColumn(application, path);
    });

    EXPECT_EQ(report.sent, 5);
    EXPECT_EQ(report.total, 5);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Почта отправлена!"});
    // The last seven statuses are the start, one for each of the five rows and the total. A list
    // numbers its letters ("1-го"), unlike a send to one address ("1 письма").
    EXPECT_EQ(
        std::vector<std::string>(view.statuses.end() - 7, view.statuses.end()),
        (std::vector<std::string>{"Отправление писем...", "Отправление 1-го письма... ",
                                  "Отправление 2-го письма... ", "Отправление 3-го письма... ",
                                  "Отправление 4-го письма... ", "Отправление 5-го письма... ",
                                  "Отправлено 5 писем. "}));
    std::vector<std::string> expectedLog;
    for (const std::string& row : rows)
        expectedLog.push_back(ExpectedRecord("box17@localhost", row, Cp1251("Тема письма"),
                                             view.attachment,
                                             {Cp1251("Привет, Иван!"), Cp1251("Строка <два>")}));
    EXPECT_EQ(LogRecords(LogPath()), expectedLog) << "one record a letter, in row order";

    const LetterSummary first = OnlyLetter(kFirstListBox);
    EXPECT_EQ(first.All("part"),
              (std::vector<std::string>{"text/plain", "application/octet-stream"}));
    // Row 0 is compared with itself, but its To header is still checked. That header is the one
    // fact that has to differ from letter to letter.
    for (int row = 0; row < 5; ++row) {
        const LetterSummary letter = OnlyLetter(kFirstListBox + row);
        EXPECT_EQ(letter.Get("to"), rows[row]);
        // These facts occur once in a letter; those in the next loop have a value for each part,
        // so whole lists are compared. A repeated body would show up there as an extra part.
        for (const char* fact : {"from", "subject-bytes", "content-type", "charset"})
            EXPECT_EQ(letter.Get(fact), first.Get(fact)) << fact << ", row " << row + 1;
        for (const char* fact : {"part", "part-filename", "part-bytes"})
            EXPECT_EQ(letter.All(fact), first.All(fact)) << fact << ", row " << row + 1;
    }

    // The boxes still hold the letters of the first send, and OnlyLetter would count them along
    // with the new ones.
    for (int box = kFirstListBox; box < kFirstListBox + 5; ++box)
        servers.Clear(box);
    rows[2] = "nobody@" + servers.Domain();
    view.messages.clear();
    // The rows are handed over directly this time, without the workbook. The message is the one
    // already used for five letters, so this also covers a second send in a row.
    const SendReport partial = Send([&rows](const std::string&) { return rows; });

    EXPECT_EQ(partial.sent, 4);
    EXPECT_EQ(partial.total, 5);
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].rfind("ERROR: ", 0), 0u) << view.messages[0];
    EXPECT_EQ(view.messages[1], "Отправлено 4 из 5 писем.");
    EXPECT_EQ(view.statuses.back(), "Отправлено 4 из 5 писем. ");
    // These are offsets from the first list box, counted from 0, so row 3 of the list is offset 2
    // and its box must stay empty.
    for (const int box : {0, 1, 3, 4})
        OnlyLetter(kFirstListBox + box);
    EXPECT_TRUE(servers.List(kFirstListBox + 2).empty());

    // A cell holding a line break is a bad address: one "ERROR: " for its row, and nothing of
    // it reaches the server (it would have added a recipient of its own).
    for (int box = kFirstListBox; box < kFirstListBox + 5; ++box)
        servers.Clear(box);
    // The list has four rows, of which the second and third hold a line break. In the third it is
    // merely the last character, yet the address is refused and not trimmed as outer blanks are.
    const std::vector<std::string> broken = {rows[0], rows[1] + "\r\nRCPT TO:<" + rows[2] + ">",
                                             rows[3] + "\n", rows[4]};
    view.messages.clear();
    const SendReport refused = Send([&broken](const std::string&) { return broken; });
    EXPECT_EQ(refused.sent, 2);
    EXPECT_EQ(refused.total, 4);
    // Two errors, one for each broken row, and then the summary.
    ASSERT_EQ(view.messages.size(), 3u);
    for (int message = 0; message < 2; ++message)
        EXPECT_EQ(view.messages[message].rfind("ERROR: Неверный адрес (в нём перевод строки)", 0),
                  0u)
            << view.messages[message];
    EXPECT_EQ(view.messages[2], "Отправлено 2 из 4 писем.");
    OnlyLetter(kFirstListBox);
    OnlyLetter(kFirstListBox + 4);
    for (const int box : {1, 2, 3})
        EXPECT_TRUE(servers.List(kFirstListBox + box).empty()) << "box of row " << box + 1;

    // A workbook whose first cell is empty: nothing to send, nothing failed.
    view.messages.clear();
    // With no addresses the number sent equals the total, 0 and 0, so the ordinary success message
    // appears.
    const SendReport none = Send([](const std::string&) { return std::vector<std::string>{}; });
    EXPECT_EQ(none.total, 0);
    EXPECT_EQ(view.messages, std::vector<std::string>{"Почта отправлена!"});
    EXPECT_EQ(view.statuses.back(), "Отправлено 0 писем. ");
}

TEST_F(ComposeSend, ServerThatRefusesAuthenticationFailsTheLetter) {
    const MailServers& servers = MailServers::Get();
    view.settings.login = MailServers::User(kSpareBox);
    view.recipient = servers.Address(kSpareBox);
    TIdEncoderMIME base64;
    // The script compares the EHLO line exactly, so the host name is obtained here with
    // "localhost" in place of an empty one.
    std::string name = TcpSocket::LocalHostName();
    if (name.empty())
        name = "localhost";
    test::ScriptedServer smtp;
    // The script fixes the order of the dialogue. After the rejected login the client still has to
    // say QUIT, and no MAIL command may come before it.
    smtp.SendLine("220 scripted ESMTP")
        .Expect("EHLO " + name)
        .SendLine("250-scripted")
        .SendLine("250 AUTH LOGIN")
        .Expect("AUTH LOGIN")
        .SendLine("334 VXNlcm5hbWU6")
        .Expect(EncodeToString(base64, MailServers::User(kSpareBox)))
        .SendLine("334 UGFzc3dvcmQ6")
        .Expect(EncodeToString(base64, servers.Password()))
        .SendLine("535 5.7.8 Error: authentication failed")
        .Expect("QUIT")
        .SendLine("221 2.0.0 Bye");
    smtp.Start();
    // Only the outgoing server is replaced; the incoming settings still point at the ordinary test
    // server.
    view.settings.outgoingHost = "127.0.0.1";
    view.settings.outgoingPort = std::to_string(smtp.Port());

    const SendReport report = Send();

    EXPECT_EQ(report.sent, 0);
    // Neither the reply code 535 nor the status 5.7.8 is shown, only the text after them. That
    // text begins with "Error:" itself, hence the doubled word.
    EXPECT_EQ(view.messages, (std::vector<std::string>{"ERROR: Error: authentication failed",
                                                       "Отправлено 0 из 1 писем."}));
    EXPECT_EQ(smtp.Finish(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(LogPath()));
}

// An SMTP server that takes a number of letters and then drops the connection at the next
// command, as a server stopped in the middle of a send does.
class DroppingSmtpServer {
public:
    explicit DroppingSmtpServer(int lettersBeforeDrop) : limit_(lettersBeforeDrop) {
        listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        // The port stays 0, so the system picks a free one; getsockname then writes the chosen
        // port back into the same structure.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_.Get(), 1) != 0 ||
            ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(address.sin_port);
        // The thread starts last, when the socket is listening and the port is known. If the
        // constructor throws earlier, there is no thread left to join.
        thread_ = std::thread([this] { Serve(); });
    }
    // Shutting the listener down wakes a thread still waiting in accept4 for a client that never
    // came; without it the join could wait forever.
    ~DroppingSmtpServer() {
        ::shutdown(listener_.Get(), SHUT_RDWR);
        thread_.join();
    }
    int Port() const { return port_; }
    int LettersTaken() const { return taken_; }

private:
    void Serve() {
        // One client is served and then no more. Leaving this function closes the connection,
        // which is how the drop happens.
        const UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            return;
        const int client = connection.Get();
        // A client silent for ten seconds makes recv fail, so the thread ends even if a test goes
        // wrong.
        const timeval patience{10, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::string buffer;
        const auto say = [client](const std::string& line) {
            const std::string bytes = line + "\r\n";
            // MSG_NOSIGNAL turns a write to a closed connection into an error result; otherwise
            // SIGPIPE would end the test program.
            return ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL) > 0;
        };
        // TCP keeps no line borders, so received bytes gather in the buffer until a line is
        // complete. From "RSET\r\nMAIL" this gives "RSET" and leaves "MAIL" for the next call.
        const auto nextLine = [client, &buffer](std::string& line) {
            for (;;) {
                const std::size_t end = buffer.find("\r\n");
                if (end != std::string::npos) {
                    line = buffer.substr(0, end);
                    buffer.erase(0, end + 2);
                    return true;
                }
                char chunk[4096];
                const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
                if (count <= 0)
                    return false;
                buffer.append(chunk, static_cast<std::size_t>(count));
            }
        };
        say("220 dropping ESMTP");
        std::string line;
        while (nextLine(line)) {
            const std::string command = line.substr(0, 4);
            // The drop comes at an RSET once the limit is reached, and without a reply. With a
            // limit of 1, an RSET before the first letter is answered, while the next one after it
            // ends the connection. A QUIT at that point is still served normally.
            if (command == "RSET" && taken_ == limit_)
                break;
            if (command == "DATA") {
                say("354 go on");
                // Reads past the letter up to the lone dot. Its lines must not be taken for
                // commands, even if one of them begins with a command word.
                while (nextLine(line) && line != ".") {
                }
                // Counted before the reply goes out, so a client that knows its letter was
                // accepted finds it in the count already.
                ++taken_;
                say("250 2.0.0 queued");
            } else if (command == "QUIT") {
                say("221 bye");
                break;
            } else {
                // This also answers EHLO, and the bare reply offers no extensions, authentication
                // among them.
                say("250 ok");
            }
        }
    }

    int limit_;
    UniqueFd listener_;
    int port_ = 0;
    // Atomic because the test reads the count while the server's thread may still be running.
    std::atomic<int> taken_{0};
    std::thread thread_;
};

TEST_F(ComposeSend, LostConnectionEndsTheSendWithOneMessage) {
    view.settings.login = MailServers::User(kSpareBox);
    DroppingSmtpServer smtp(1);
    view.settings.outgoingHost = "127.0.0.1";
    view.settings.outgoingPort = std::to_string(smtp.Port());
    view.oneAddress = false;
    // The reader ignores this path, but a blank one would stop the send at the input checks.
    view.workbook = "/tmp/list.xls";
    const std::vector<std::string> rows = {"a@example.ru", "b@example.ru", "c@example.ru",
                                           "d@example.ru"};

    const SendReport report = Send([&rows](const std::string&) { return rows; });

    // The first letter is taken and the connection is lost on the second, so the last two rows are
    // never delivered. They still count in the total of 4.
    EXPECT_EQ(smtp.LettersTaken(), 1);
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.total, 4);
    ASSERT_EQ(view.messages.size(), 2u) << "one message for the lost connection, not one a row";
    EXPECT_EQ(view.messages[0].rfind("ERROR: ", 0), 0u) << view.messages[0];
    EXPECT_EQ(view.messages[1], "Отправлено 1 из 4 писем.");
    EXPECT_EQ(view.statuses.back(), "Отправлено 1 из 4 писем. ");
    // The log holds the accepted letter alone.
    EXPECT_EQ(LogRecords(LogPath()).size(), 1u);
    EXPECT_FALSE(connection.Smtp().IsConnected());
    EXPECT_FALSE(view.busy);
}

TEST_F(ComposeSend, LogShowsTheLettersAsSentWhateverIsTypedMeanwhile) {
    view.settings.login = MailServers::User(kSpareBox);
    // The limit equals the number of rows, so this server takes the whole list without dropping
    // the connection.
    DroppingSmtpServer smtp(3);
    view.settings.outgoingHost = "127.0.0.1";
    view.settings.outgoingPort = std::to_string(smtp.Port());
    view.oneAddress = false;
    view.workbook = "/tmp/list.xls";
    const std::vector<std::string> rows = {"a@example.ru", "b@example.ru", "c@example.ru"};
    // Stands for a user typing while the send handles events: the subject, the text and the
    // attachment in the form all change.
    view.duringEvents = [this] {
        view.subject = "typed meanwhile";
        view.lines = {"typed meanwhile"};
        view.attachment = "/typed/meanwhile";
    };

    const SendReport report = Send([&rows](const std::string&) { return rows; });

    EXPECT_EQ(report.sent, 3);
    // The expected records have the original subject, text and empty attachment for each row, so
    // the values must be taken from the form once, before the first change.
    std::vector<std::string> expected;
    for (const std::string& row : rows)
        expected.push_back(ExpectedRecord("box24@localhost", row, Cp1251("Тема письма"), "",
                                          {Cp1251("Привет, Иван!"), Cp1251("Строка <два>")}));
    EXPECT_EQ(LogRecords(LogPath()), expected);
}

TEST_F(ComposeSend, LogThatCannotBeWrittenIsReportedButTheLetterCounts) {
    view.settings.login = MailServers::User(kSpareBox);
    view.recipient = MailServers::Get().Address(kSpareBox);
    // A folder under the log's name makes it impossible to open the log as a file for writing.
    fs::create_directory(LogPath());

    const SendReport report = Send();

    EXPECT_EQ(report.sent, 1);
    // The error names the log, and the usual success message still follows, since the letter
    // itself was accepted.
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0].rfind("ERROR: ", 0), 0u) << view.messages[0];
    EXPECT_NE(view.messages[0].find("LettersTo.txt"), std::string::npos) << view.messages[0];
    EXPECT_EQ(view.messages[1], "Почта отправлена!");
    MailServers::Get().Clear(kSpareBox);
}

} // namespace
} // namespace velmorant

// What the user reads for a failure: a failure of the connection to a server says in Russian
// what failed and what to do, with the client's or system's own text after it; everything else
// (a server's reply, the program's own Russian messages) is shown exactly as it stands.

#include "text/ErrorText.h"

#include "base/IdConnectionErrors.h"
#include "base/IdDataErrors.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <netdb.h>
#include <stdexcept>
#include <string>

namespace velmorant {
namespace {

// One failure and the explanation expected for it. The failure's own text is not repeated here, as
// the loop takes it from what().
struct Case {
    const char* name;
    // Throws the failure rather than returning it, so that ErrorText receives a std::exception
    // reference whose real class it has to find out.
    std::function<void()> raise;
    // The whole Russian explanation, what failed and what to do; "" when the failure's own text
    // is all that is shown.
    std::string explanation;
};

// Both functions are checked on each failure: FailureExplanation gives the Russian part alone, and
// ErrorText gives that part, a line break and the failure's own text.
TEST(ErrorText, ConnectionFailuresAreExplainedByTheirClassAndKeepTheirOwnText) {
    // A socket failure is explained by its error code, and different codes may share one text:
    // ECONNRESET and EPIPE both say that the connection was broken, and ETIMEDOUT reads the same
    // as a read timeout. EMFILE stands for the codes without a wording of their own, which get the
    // general socket text.
    const Case cases[] = {
        {"closed by the server", [] { throw EIdConnClosedGracefully(); },
         "Сервер закрыл соединение. Попробуйте ещё раз; если это повторяется, проверьте адрес и "
         "порт сервера в настройках."},
        {"read timeout", [] { throw EIdReadTimeout(); },
         "Сервер не ответил вовремя. Проверьте подключение к сети и попробуйте ещё раз."},
        {"connect timeout", [] { throw EIdConnectTimeout(); },
         "Не удалось подключиться к серверу: он не ответил вовремя. Проверьте адрес и порт сервера "
         "в настройках и подключение к сети."},
        {"not connected", [] { throw EIdNotConnected("Not connected."); },
         "Нет соединения с сервером. Повторите команду: программа подключится заново."},
        {"connection refused",
         [] {
             throw EIdSocketError(ECONNREFUSED, "Could not connect to h:110: Connection refused");
         },
         "Сервер отказал в соединении. Проверьте адрес и порт сервера в настройках."},
        {"name lookup",
         [] {
             // A failed name lookup carries a getaddrinfo code in the place where the other socket
             // failures carry errno. In glibc the EAI_ codes are negative and errno values
             // positive, so the two sets do not collide in one field.
             throw EIdSocketError(EAI_NONAME,
                                  "Could not resolve host \"nowhere\": Name or service not known");
         },
         "Не удалось найти сервер по его имени. Проверьте адрес и порт сервера в настройках и "
         "подключение к сети."},
        {"connection reset",
         [] { throw EIdSocketError(ECONNRESET, "Receive failed: Connection reset by peer"); },
         "Соединение с сервером прервано. Попробуйте ещё раз."},
        {"broken pipe", [] { throw EIdSocketError(EPIPE, "Send failed: Broken pipe"); },
         "Соединение с сервером прервано. Попробуйте ещё раз."},
        {"send timeout",
         [] { throw EIdSocketError(ETIMEDOUT, "Send failed: Connection timed out"); },
         "Сервер не ответил вовремя. Проверьте подключение к сети и попробуйте ещё раз."},
        {"network unreachable",
         [] { throw EIdSocketError(ENETUNREACH, "Could not connect: Network is unreachable"); },
         "Сервер недоступен по сети. Проверьте подключение к сети и адрес сервера в настройках."},
        {"other socket failure", [] { throw EIdSocketError(EMFILE, "Too many open files"); },
         "Ошибка соединения с сервером. Проверьте подключение к сети. Проверьте адрес и порт "
         "сервера в настройках."},
        {"certificate",
         [] {
             // The expected explanation names both likely causes, a certificate that fails the
             // check and a port where the server does not speak TLS, so it fits a handshake
             // failure whatever detail follows it.
             throw EIdTLSClientTLSHandShakeFailed(
                 "TLS handshake with h failed: certificate has expired");
         },
         "Не удалось установить защищённое соединение с сервером: его сертификат не прошёл "
         "проверку (просрочен, выдан на другое имя или не заверен) или сервер не ведёт "
         "защищённое соединение на этом порту. Проверьте адрес и порт сервера в настройках; если "
         "они верны, обратитесь к администратору сервера."},
        {"TLS refused",
         [] { throw EIdTLSClientTLSNotAvailable("SSL is not available on this server."); },
         "Сервер не смог начать защищённое соединение. Проверьте адрес и порт сервера в "
         "настройках; если они верны, обратитесь к администратору сервера."},
        {"TLS broken mid-session",
         [] { throw EIdTLSError("TLS read with h failed: bad record mac"); },
         "Защищённое соединение с сервером прервано. Попробуйте ещё раз."},
        // The server's own words and the program's own messages stay as they are.
        {"server reply", [] { throw EIdException("-ERR [AUTH] Authentication failed.\r\n"); }, ""},
        {"program message", [] { throw std::runtime_error("Файл orders.xls открыт!"); }, ""},
        {"other library", [] { throw std::invalid_argument("bad value"); }, ""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        try {
            item.raise();
            // The checks stand in the catch block, so a row whose lambda returned normally would
            // pass without being checked at all.
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& failure) {
            const std::string shown = ErrorText(failure);
            std::string technical = failure.what();
            // An empty explanation marks a failure that is not one of the connection. Its text
            // must come through unchanged, down to the CR LF that ends the server's reply, and
            // with no line break put before it.
            if (item.explanation.empty()) {
                EXPECT_EQ(FailureExplanation(failure), "");
                EXPECT_EQ(shown, technical);
                continue;
            }
            EXPECT_EQ(FailureExplanation(failure), item.explanation);
            // The technical text follows the Russian part on its own line.
            EXPECT_EQ(shown, item.explanation + "\n" + technical);
        }
    }
}

// The texts that reach a message box or the terminal whole, word for word.
TEST(ErrorText, ServerAnswersCommandsAndLettersAreExplainedBeforeTheirOwnText) {
    // Unlike Case, this holds the whole text as shown, with the failure's own words as its last
    // line, so that what() is pinned too. That matters for EIdCommandLineBreak and
    // EIdBinHex4Damaged, which are thrown without a message and supply their own.
    struct Fixed {
        const char* name;
        std::function<void()> raise;
        std::string shown;
    };
    // The failures here come from a server's answer, a command or the contents of a letter, and
    // not only from the connection. Each still follows the same layout of Russian explanation,
    // line break and own text.
    const Fixed cases[] = {
        {"reply too long",
         [] { throw EIdReplyTooLong("The server sent 1000 lines without ending its reply."); },
         "Сервер прислал ответ длиннее, чем принимает программа, и соединение с ним закрыто. "
         "Попробуйте ещё раз; если это повторяется, обратитесь к администратору сервера.\n"
         "The server sent 1000 lines without ending its reply."},
        {"listing too long",
         [] {
             // The same class as the row above with another message: the explanation stays the
             // same and only the last line differs.
             throw EIdReplyTooLong(
                 "The server's list of unique ids is longer than 1000000 lines or 64 MiB.");
         },
         "Сервер прислал ответ длиннее, чем принимает программа, и соединение с ним закрыто. "
         "Попробуйте ещё раз; если это повторяется, обратитесь к администратору сервера.\n"
         "The server's list of unique ids is longer than 1000000 lines or 64 MiB."},
        {"line break in a command", [] { throw EIdCommandLineBreak(); },
         "Команда не отправлена серверу: в её тексте есть перевод строки. Проверьте логин, пароль "
         "и адреса в настройках и в письме.\n"
         "A command text holds a line break; the command was not sent."},
        {"letter too long",
         [] { throw EIdMessageTooLong("A header line of the letter is longer than 1 MiB."); },
         "Письмо не удалось прочитать: в нём есть строка или заголовок длиннее, чем читает "
         "программа, или его текст слишком велик.\n"
         "A header line of the letter is longer than 1 MiB."},
        {"damaged BinHex", [] { throw EIdBinHex4Damaged(); },
         "Вложение письма в кодировке BinHex повреждено, его не удалось прочитать.\n"
         "The BinHex 4.0 data is damaged."},
        {"unknown uuencode scheme",
         [] { throw EIdMessageUnreadable("Unrecognized UUE encoding scheme."); },
         "Письмо не удалось прочитать: его часть записана в форме, которой программа не знает, "
         "или повреждена.\n"
         "Unrecognized UUE encoding scheme."},
        {"required TLS not offered",
         [] {
             // Given the server, port and command, the explanation names them and advises on
             // settings, whereas the message alone gives the general text in the first table. The
             // last argument picks the wording: false says that the server does not offer the
             // protection. Port 110 with STLS is described as incoming mail, and port 995 is
             // suggested instead.
             throw EIdTLSClientTLSNotAvailable("Start SSL negotiation command failed.",
                                               "pop.example.org", 110, "STLS", false);
         },
         "Сервер входящей почты pop.example.org (порт 110) не предлагает защищённое соединение "
         "(команду STLS), а без защиты программа не передаёт логин и пароль. Соединение закрыто, "
         "пароль не отправлен. В настройках подключения выберите для этого сервера защиту "
         "«SSL/TLS» и порт 995, если сервер их поддерживает; «Без шифрования» выбирайте, только "
         "если сети до сервера вы доверяете.\n"
         "Start SSL negotiation command failed."},
        {"required TLS refused",
         [] {
             // With true as the last argument the text says that the server refused the command.
             // Port 587 with STARTTLS is described as outgoing mail, and the suggested port is
             // 465.
             throw EIdTLSClientTLSNotAvailable("SSL is not available on this server.",
                                               "smtp.example.org", 587, "STARTTLS", true);
         },
         "Сервер исходящей почты smtp.example.org (порт 587) отказал в защищённом соединении "
         "(команда STARTTLS), а без защиты программа не передаёт логин и пароль. Соединение "
         "закрыто, пароль не отправлен. В настройках подключения выберите для этого сервера "
         "защиту «SSL/TLS» и порт 465, если сервер их поддерживает; «Без шифрования» выбирайте, "
         "только если сети до сервера вы доверяете.\n"
         "SSL is not available on this server."},
    };
    for (const Fixed& item : cases) {
        SCOPED_TRACE(item.name);
        try {
            item.raise();
            // Reached only when nothing was thrown, in which case the comparison below would not
            // run and the row would seem to pass.
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& failure) {
            // Compared as one string, so a changed word, port number or line break in the message
            // fails the row.
            EXPECT_EQ(ErrorText(failure), item.shown);
        }
    }
}

TEST(ErrorText, AServerTextInWindows1251IsShownInUtf8) {
    // These bytes are not valid UTF-8: 0xCE opens a two-byte sequence, but 0xF8 cannot continue
    // one. The text therefore cannot be passed on as it came.
    const std::string windows1251 = "-ERR \xce\xf8\xe8\xe1\xea\xe0"; // "Ошибка"
    // A plain EIdException has no explanation, so the result is the server's text alone. Only its
    // encoding changes, and the ASCII part "-ERR " stays the same.
    EXPECT_EQ(ErrorText(EIdException(windows1251)), "-ERR Ошибка");
}

} // namespace
} // namespace velmorant

// What the user reads for a failure: a failure of the connection to a server says in Russian
// what failed and what to do, with the client's or system's own text after it; everything else
// (a server's reply, the program's own Russian messages) is shown exactly as it stands.

#include "text/ErrorText.h"

#include "base/IdConnectionErrors.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <netdb.h>
#include <stdexcept>
#include <string>

namespace velmorant {
namespace {

struct Case {
    const char* name;
    std::function<void()> raise;
    // The whole Russian explanation, what failed and what to do; "" when the failure's own text
    // is all that is shown.
    std::string explanation;
};

TEST(ErrorText, ConnectionFailuresAreExplainedByTheirClassAndKeepTheirOwnText) {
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
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& failure) {
            const std::string shown = ErrorText(failure);
            std::string technical = failure.what();
            if (item.explanation.empty()) {
                EXPECT_EQ(ConnectionFailureExplanation(failure), "");
                EXPECT_EQ(shown, technical);
                continue;
            }
            EXPECT_EQ(ConnectionFailureExplanation(failure), item.explanation);
            // The technical text follows the Russian part on its own line.
            EXPECT_EQ(shown, item.explanation + "\n" + technical);
        }
    }
}

TEST(ErrorText, AServerTextInWindows1251IsShownInUtf8) {
    const std::string windows1251 = "-ERR \xce\xf8\xe8\xe1\xea\xe0"; // "Ошибка"
    EXPECT_EQ(ErrorText(EIdException(windows1251)), "-ERR Ошибка");
}

} // namespace
} // namespace velmorant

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
    // The start of the Russian sentence; "" when the failure's own text is all that is shown.
    std::string explanation;
};

TEST(ErrorText, ConnectionFailuresAreExplainedByTheirClassAndKeepTheirOwnText) {
    const Case cases[] = {
        {"closed by the server", [] { throw EIdConnClosedGracefully(); },
         "Сервер закрыл соединение."},
        {"read timeout", [] { throw EIdReadTimeout(); }, "Сервер не ответил вовремя."},
        {"connect timeout", [] { throw EIdConnectTimeout(); },
         "Не удалось подключиться к серверу: он не ответил вовремя."},
        {"not connected", [] { throw EIdNotConnected("Not connected."); },
         "Нет соединения с сервером."},
        {"connection refused",
         [] {
             throw EIdSocketError(ECONNREFUSED, "Could not connect to h:110: Connection refused");
         },
         "Сервер отказал в соединении."},
        {"name lookup",
         [] {
             throw EIdSocketError(EAI_NONAME,
                                  "Could not resolve host \"nowhere\": Name or service not known");
         },
         "Не удалось найти сервер по его имени."},
        {"connection reset",
         [] { throw EIdSocketError(ECONNRESET, "Receive failed: Connection reset by peer"); },
         "Соединение с сервером прервано."},
        {"broken pipe", [] { throw EIdSocketError(EPIPE, "Send failed: Broken pipe"); },
         "Соединение с сервером прервано."},
        {"send timeout",
         [] { throw EIdSocketError(ETIMEDOUT, "Send failed: Connection timed out"); },
         "Сервер не ответил вовремя."},
        {"network unreachable",
         [] { throw EIdSocketError(ENETUNREACH, "Could not connect: Network is unreachable"); },
         "Сервер недоступен по сети."},
        {"other socket failure", [] { throw EIdSocketError(EMFILE, "Too many open files"); },
         "Ошибка соединения с сервером."},
        {"certificate",
         [] {
             throw EIdTLSClientTLSHandShakeFailed(
                 "TLS handshake with h failed: certificate has expired");
         },
         "Не удалось установить защищённое соединение с сервером: его сертификат не прошёл"},
        {"TLS refused",
         [] { throw EIdTLSClientTLSNotAvailable("SSL is not available on this server."); },
         "Сервер не смог начать защищённое соединение."},
        {"TLS broken mid-session",
         [] { throw EIdTLSError("TLS read with h failed: bad record mac"); },
         "Защищённое соединение с сервером прервано."},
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
            EXPECT_EQ(shown.rfind(item.explanation, 0), 0u) << shown;
            // The Russian part ends in what to do, and the technical text follows on its own line.
            EXPECT_EQ(shown, ConnectionFailureExplanation(failure) + "\n" + technical);
            EXPECT_NE(ConnectionFailureExplanation(failure).find("."), std::string::npos);
        }
    }
}

TEST(ErrorText, AServerTextInWindows1251IsShownInUtf8) {
    const std::string windows1251 = "-ERR \xce\xf8\xe8\xe1\xea\xe0"; // "Ошибка"
    EXPECT_EQ(ErrorText(EIdException(windows1251)), "-ERR Ошибка");
}

} // namespace
} // namespace velmorant

/*
 * Matches an exception against a fixed table and words what the user reads. ConnectionFailureRowOf
 * walks the rows and runs the class test of each until one accepts the exception; the caller then
 * passes the same exception to that row's explanation. The explanations for socket errors and for
 * a missing TLS cast it back to its class to read the details, so they rely on that test having
 * passed. The table is constant, and the functions keep no state between calls.
 */
#include "text/ConnectionFailures.h"

#include "base/IdConnectionErrors.h"
#include "text/ErrorText.h"

#include <array>
#include <cerrno>

namespace velmorant {

namespace {

// Has no full stop, because the callers finish the sentence in different ways: with ".", with the
// network connection, or with "; если они верны". Being a char array, it needs a std::string on
// one side of each +.
constexpr char kCheckServerSettings[] = "Проверьте адрес и порт сервера в настройках";

std::string ClosedByPeerExplanation(const std::exception&) {
    return "Сервер закрыл соединение. Попробуйте ещё раз; если это повторяется, проверьте "
           "адрес и порт сервера в настройках.";
}

std::string ReadTimeoutExplanation(const std::exception&) {
    return "Сервер не ответил вовремя. Проверьте подключение к сети и попробуйте ещё раз.";
}

std::string ConnectTimeoutExplanation(const std::exception&) {
    return std::string("Не удалось подключиться к серверу: он не ответил вовремя. ") +
           kCheckServerSettings + " и подключение к сети.";
}

std::string NotConnectedExplanation(const std::exception&) {
    return "Нет соединения с сервером. Повторите команду: программа подключится заново.";
}

// The cast to a reference throws std::bad_cast for another class, so call this only for a failure
// the Socket row has accepted.
std::string SocketExplanation(const std::exception& failure) {
    const int error = dynamic_cast<const EIdSocketError&>(failure).LastError();
    if (error < 0) {
        // A failed name lookup carries getaddrinfo's code, negated.
        return std::string("Не удалось найти сервер по его имени. ") + kCheckServerSettings +
               " и подключение к сети.";
    }
    switch (error) {
    case ECONNREFUSED:
        return std::string("Сервер отказал в соединении. ") + kCheckServerSettings + ".";
    case ETIMEDOUT:
        // A timeout reported by the system reads the same as the client's own read timeout; the
        // function called ignores its argument, so passing a socket failure is fine.
        return ReadTimeoutExplanation(failure);
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
        return "Соединение с сервером прервано. Попробуйте ещё раз.";
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return "Сервер недоступен по сети. Проверьте подключение к сети и адрес сервера в "
               "настройках.";
    // Takes every other code that is not negative, zero included.
    default:
        return std::string("Ошибка соединения с сервером. Проверьте подключение к сети. ") +
               kCheckServerSettings + ".";
    }
}

std::string TLSHandshakeFailedExplanation(const std::exception&) {
    return "Не удалось установить защищённое соединение с сервером: его сертификат не прошёл "
           "проверку (просрочен, выдан на другое имя или не заверен) или сервер не ведёт "
           "защищённое соединение на этом порту. " +
           std::string(kCheckServerSettings) +
           "; если они верны, обратитесь к администратору сервера.";
}

// A required TLS the server would not give: which server, what happened, that nothing secret
// went out, and what to change.
std::string TLSNotAvailableExplanation(const std::exception& failure) {
    const auto& notAvailable = dynamic_cast<const EIdTLSClientTLSNotAvailable&>(failure);
    // Without a host there is no server to name, so the text stays general and the command, port
    // and refusal are not looked at.
    if (notAvailable.Host().empty()) {
        return "Сервер не смог начать защищённое соединение. " + std::string(kCheckServerSettings) +
               "; если они верны, обратитесь к администратору сервера.";
    }
    // STLS is the POP3 command, so it marks the incoming server; any other command is taken as the
    // outgoing one's. The same flag later picks the port to suggest, 995 or 465.
    const bool incoming = notAvailable.Command() == "STLS";
    std::string text = incoming ? "Сервер входящей почты " : "Сервер исходящей почты ";
    text += ErrorText(notAvailable.Host()) + " (порт " + std::to_string(notAvailable.Port()) + ")";
    // The noun before the command changes its case with the verb. For STLS refused by host "mx" on
    // port 110 the text begins "Сервер входящей почты mx (порт 110) отказал в защищённом
    // соединении (команда STLS)"; if not refused, it has "(команду STLS)".
    text += notAvailable.Refused() ? " отказал в защищённом соединении (команда "
                                   : " не предлагает защищённое соединение (команду ";
    text += notAvailable.Command() + "), а без защиты программа не передаёт логин и пароль. " +
            "Соединение закрыто, пароль не отправлен. В настройках подключения выберите для " +
            "этого сервера защиту «SSL/TLS» и порт " + (incoming ? "995" : "465") +
            ", если сервер их поддерживает; «Без шифрования» выбирайте, только если сети до "
            "сервера вы доверяете.";
    return text;
}

std::string TLSBrokenExplanation(const std::exception&) {
    return "Защищённое соединение с сервером прервано. Попробуйте ещё раз.";
}

using Kind = TConnectionFailure;

// The pointer form of the cast gives null on a mismatch instead of throwing. It also accepts
// classes derived from Failure.
template <class Failure>
bool Is(const std::exception& failure) {
    return dynamic_cast<const Failure*>(&failure) != nullptr;
}

// A TLS the server would not give is no lost stream: the client closed the connection itself,
// by its policy, before anything secret went out.
constexpr std::array<TConnectionFailureRow, static_cast<std::size_t>(Kind::Count)> kTable = {{
    {Kind::ClosedByPeer, Is<EIdConnClosedGracefully>, true, ClosedByPeerExplanation},
    {Kind::ReadTimeout, Is<EIdReadTimeout>, true, ReadTimeoutExplanation},
    {Kind::ConnectTimeout, Is<EIdConnectTimeout>, true, ConnectTimeoutExplanation},
    {Kind::NotConnected, Is<EIdNotConnected>, true, NotConnectedExplanation},
    {Kind::Socket, Is<EIdSocketError>, true, SocketExplanation},
    {Kind::TLSHandshakeFailed, Is<EIdTLSClientTLSHandShakeFailed>, true,
     TLSHandshakeFailedExplanation},
    {Kind::TLSNotAvailable, Is<EIdTLSClientTLSNotAvailable>, false, TLSNotAvailableExplanation},
    {Kind::TLSBroken, Is<EIdTLSError>, true, TLSBrokenExplanation},
}};

} // namespace

std::span<const TConnectionFailureRow> ConnectionFailureTable() {
    return kTable;
}

const TConnectionFailureRow* ConnectionFailureRowOf(const std::exception& failure) {
    // The first matching row wins. The array's length comes from Kind::Count, so a new kind needs
    // its row as well: a missing one would be left zeroed, and this loop would call its null test.
    for (const TConnectionFailureRow& row : kTable) {
        if (row.is(failure))
            return &row;
    }
    return nullptr;
}

} // namespace velmorant

#include "text/ErrorText.h"

#include "base/IdConnectionErrors.h"
#include "base/IdDataErrors.h"
#include "text/Utf8.h"
#include "text/Windows1251Utf8.h"

#include <cerrno>

namespace velmorant {

std::string ErrorText(std::string_view what) {
    return IsValidUtf8(what) ? std::string(what) : Windows1251ToUtf8(what);
}

namespace {

constexpr char kCheckServerSettings[] = "Проверьте адрес и порт сервера в настройках";

std::string SocketExplanation(int error) {
    if (error < 0) {
        // A failed name lookup carries getaddrinfo's code, negated.
        return std::string("Не удалось найти сервер по его имени. ") + kCheckServerSettings +
               " и подключение к сети.";
    }
    switch (error) {
    case ECONNREFUSED:
        return std::string("Сервер отказал в соединении. ") + kCheckServerSettings + ".";
    case ETIMEDOUT:
        return "Сервер не ответил вовремя. Проверьте подключение к сети и попробуйте ещё раз.";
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
    default:
        return std::string("Ошибка соединения с сервером. Проверьте подключение к сети. ") +
               kCheckServerSettings + ".";
    }
}

// A required TLS the server would not give: which server, what happened, that nothing secret
// went out, and what to change.
std::string TLSNotAvailableExplanation(const EIdTLSClientTLSNotAvailable& failure) {
    if (failure.Host().empty()) {
        return "Сервер не смог начать защищённое соединение. " + std::string(kCheckServerSettings) +
               "; если они верны, обратитесь к администратору сервера.";
    }
    const bool incoming = failure.Command() == "STLS";
    std::string text = incoming ? "Сервер входящей почты " : "Сервер исходящей почты ";
    text += ErrorText(failure.Host()) + " (порт " + std::to_string(failure.Port()) + ")";
    text += failure.Refused() ? " отказал в защищённом соединении (команда "
                              : " не предлагает защищённое соединение (команду ";
    text += failure.Command() + "), а без защиты программа не передаёт логин и пароль. " +
            "Соединение закрыто, пароль не отправлен. В настройках подключения выберите для " +
            "этого сервера защиту «SSL/TLS» и порт " + (incoming ? "995" : "465") +
            ", если сервер их поддерживает; «Без шифрования» выбирайте, только если сети до "
            "сервера вы доверяете.";
    return text;
}

// What a server sent that the client would not take, a command it would not send, a letter the
// reader could not read; "" for any other failure.
std::string DataFailureExplanation(const std::exception& failure) {
    if (dynamic_cast<const EIdReplyTooLong*>(&failure) != nullptr) {
        return "Сервер прислал ответ длиннее, чем принимает программа, и соединение с ним закрыто. "
               "Попробуйте ещё раз; если это повторяется, обратитесь к администратору сервера.";
    }
    if (dynamic_cast<const EIdCommandLineBreak*>(&failure) != nullptr) {
        return "Команда не отправлена серверу: в её тексте есть перевод строки. Проверьте "
               "логин, пароль и адреса в настройках и в письме.";
    }
    if (dynamic_cast<const EIdMessageTooLong*>(&failure) != nullptr) {
        return "Письмо не удалось прочитать: в нём есть строка или заголовок длиннее, чем читает "
               "программа, или его текст слишком велик.";
    }
    if (dynamic_cast<const EIdBinHex4Damaged*>(&failure) != nullptr) {
        return "Вложение письма в кодировке BinHex повреждено, его не удалось прочитать.";
    }
    if (dynamic_cast<const EIdMessageUnreadable*>(&failure) != nullptr) {
        return "Письмо не удалось прочитать: его часть записана в форме, которой программа не "
               "знает, или повреждена.";
    }
    return "";
}

// What failed with the connection to a server; "" for any other failure.
std::string ConnectionFailureExplanation(const std::exception& failure) {
    if (dynamic_cast<const EIdConnClosedGracefully*>(&failure) != nullptr) {
        return "Сервер закрыл соединение. Попробуйте ещё раз; если это повторяется, проверьте "
               "адрес и порт сервера в настройках.";
    }
    if (dynamic_cast<const EIdReadTimeout*>(&failure) != nullptr) {
        return "Сервер не ответил вовремя. Проверьте подключение к сети и попробуйте ещё раз.";
    }
    if (dynamic_cast<const EIdConnectTimeout*>(&failure) != nullptr) {
        return std::string("Не удалось подключиться к серверу: он не ответил вовремя. ") +
               kCheckServerSettings + " и подключение к сети.";
    }
    if (dynamic_cast<const EIdNotConnected*>(&failure) != nullptr) {
        return "Нет соединения с сервером. Повторите команду: программа подключится заново.";
    }
    if (const auto* socket = dynamic_cast<const EIdSocketError*>(&failure)) {
        return SocketExplanation(socket->LastError());
    }
    if (dynamic_cast<const EIdTLSClientTLSHandShakeFailed*>(&failure) != nullptr) {
        return "Не удалось установить защищённое соединение с сервером: его сертификат не прошёл "
               "проверку (просрочен, выдан на другое имя или не заверен) или сервер не ведёт "
               "защищённое соединение на этом порту. " +
               std::string(kCheckServerSettings) +
               "; если они верны, обратитесь к администратору сервера.";
    }
    if (const auto* notAvailable = dynamic_cast<const EIdTLSClientTLSNotAvailable*>(&failure)) {
        return TLSNotAvailableExplanation(*notAvailable);
    }
    if (dynamic_cast<const EIdTLSError*>(&failure) != nullptr) {
        return "Защищённое соединение с сервером прервано. Попробуйте ещё раз.";
    }
    return "";
}

} // namespace

std::string FailureExplanation(const std::exception& failure) {
    const std::string connection = ConnectionFailureExplanation(failure);
    return connection.empty() ? DataFailureExplanation(failure) : connection;
}

std::string ErrorText(const std::exception& failure) {
    const std::string explanation = FailureExplanation(failure);
    if (explanation.empty()) {
        return ErrorText(failure.what());
    }
    std::string_view technical = failure.what();
    while (!technical.empty() && (technical.back() == '\n' || technical.back() == '\r')) {
        technical.remove_suffix(1);
    }
    return explanation + "\n" + ErrorText(technical);
}

} // namespace velmorant

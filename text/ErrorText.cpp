/*
 * Turns an exception into UTF-8 text for the user. The exception overload asks FailureExplanation
 * for a sentence, which tries the connection table first and the data failures next, and an empty
 * string means there is none. The string overload only settles the encoding and never consults the
 * table, so the table's explanations can call it without recursion.
 */
#include "text/ErrorText.h"

#include "base/IdDataErrors.h"
#include "text/ConnectionFailures.h"
#include "text/Utf8.h"
#include "text/Windows1251Utf8.h"

namespace velmorant {

// The choice is made for the whole text: one invalid sequence makes all of it read as
// Windows-1251. The bytes CF F0 are not valid UTF-8 and become "Пр".
std::string ErrorText(std::string_view what) {
    return IsValidUtf8(what) ? std::string(what) : Windows1251ToUtf8(what);
}

namespace {

// What a server sent that the client would not take, a command it would not send, a letter the
// reader could not read; "" for any other failure.
std::string DataFailureExplanation(const std::exception& failure) {
    // The first match returns, so a class derived from another tested here must stand before its
    // base.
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

} // namespace

std::string FailureExplanation(const std::exception& failure) {
    if (const TConnectionFailureRow* row = ConnectionFailureRowOf(failure))
        return row->explanation(failure);
    return DataFailureExplanation(failure);
}

std::string ErrorText(const std::exception& failure) {
    const std::string explanation = FailureExplanation(failure);
    if (explanation.empty()) {
        return ErrorText(failure.what());
    }
    std::string_view technical = failure.what();
    // Line ends at the tail go, so "timeout\r\n" is shown as "timeout"; the emptiness test must
    // come first, since back() on an empty view is undefined.
    while (!technical.empty() && (technical.back() == '\n' || technical.back() == '\r')) {
        technical.remove_suffix(1);
    }
    return explanation + "\n" + ErrorText(technical);
}

} // namespace velmorant

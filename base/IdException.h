#pragma once

// Roots of the exception family of the mail layers. Every failure of message/ and protocol/ is
// an exception derived from EIdException whose what() is the text shown to the user: a fixed
// English message or a server's reply text.

#include <stdexcept>
#include <string>

namespace velmorant {

class EIdExceptionBase : public std::runtime_error {
public:
    explicit EIdExceptionBase(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EIdException : public EIdExceptionBase {
public:
    using EIdExceptionBase::EIdExceptionBase;
};

// Failures that are part of normal flow (the peer closed the connection).
class EIdSilentException : public EIdException {
public:
    using EIdException::EIdException;
};

} // namespace velmorant

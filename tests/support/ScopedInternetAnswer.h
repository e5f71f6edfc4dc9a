#pragma once

// Answers the online test for the length of a test, instead of the system.

#include "platform/system/InternetConnection.h"

namespace velmorant::testing {

class ScopedInternetAnswer {
public:
    explicit ScopedInternetAnswer(bool online)
        : previous_(SetInternetProbe([online] { return online; })) {}
    ~ScopedInternetAnswer() { SetInternetProbe(previous_); }
    ScopedInternetAnswer(const ScopedInternetAnswer&) = delete;
    ScopedInternetAnswer& operator=(const ScopedInternetAnswer&) = delete;

private:
    InternetProbe previous_;
};

} // namespace velmorant::testing

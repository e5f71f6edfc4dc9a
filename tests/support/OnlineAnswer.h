#pragma once

// The answer of the online test, fixed for the length of a test.

#include "platform/system/InternetConnection.h"

namespace velmorant::test {

class OnlineAnswer {
public:
    explicit OnlineAnswer(bool online) : previous_(SetInternetProbe([online] { return online; })) {}
    ~OnlineAnswer() { SetInternetProbe(previous_); }
    OnlineAnswer(const OnlineAnswer&) = delete;
    OnlineAnswer& operator=(const OnlineAnswer&) = delete;

private:
    InternetProbe previous_;
};

} // namespace velmorant::test

#pragma once

// The answer of a connection's online test, fixed for the length of a test.

#include "mailbox/MailServerConnection.h"

namespace velmorant::test {

class OnlineAnswer {
public:
    OnlineAnswer(MailServerConnection& connection, bool online)
        : connection_(connection),
          previous_(connection.SetInternetProbe([online] { return online; })) {}
    ~OnlineAnswer() { connection_.SetInternetProbe(previous_); }
    OnlineAnswer(const OnlineAnswer&) = delete;
    OnlineAnswer& operator=(const OnlineAnswer&) = delete;

private:
    MailServerConnection& connection_;
    InternetProbe previous_;
};

} // namespace velmorant::test

#pragma once

// A connection that knows where to connect: its TIdConnectionTarget (what each field means is
// said there), set field by field and taken by the handler at each connect (TIdIOHandler::Aim).

#include "protocol/ConnectionTarget.h"
#include "protocol/IdTCPConnection.h"

namespace velmorant {

class TIdTCPClientCustom : public TIdTCPConnection, public TIdConnectionTargetFields {
public:
    using TIdTCPConnection::TIdTCPConnection;

    // Opens the connection to Host:Port (EIdAlreadyConnected while connected). A failure
    // closes the handler and passes on. Protocol clients add their greeting.
    virtual void Connect();
};

} // namespace velmorant

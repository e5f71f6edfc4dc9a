#pragma once

// What the reader takes from a few header fields: the boundary of a multipart, the file name of
// a part, the priority of a letter.

#include "message/IdMessage.h"

#include <string>

namespace velmorant {

// The boundary parameter of a Content-Type value, upper-cased ("" when there is none).
std::string BoundaryOf(const std::string& value);
// The file name of a part from its Content-Type value and the parameters of its
// Content-Disposition (the list after its first ";"): the disposition's filename, else the
// type's name; decoded, without folders, with every unusual character made "_".
std::string AttachmentNameFrom(const std::string& contentType,
                               const std::string& dispositionParams);
// The priority named by a Priority or X-Priority value.
TIdMessagePriority PriorityFromText(const std::string& text);

} // namespace velmorant

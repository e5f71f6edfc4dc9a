#pragma once

// Header text as a person reads it, in UTF-8: the subject and the sender of a letter decoded from
// its header lines as they were received. The message object's own Subject and FromList keep the
// bytes the reader leaves there (only ISO, WINDOWS and KOI8 words decoded, to their charset's
// bytes); everything above the message layer shows the decoded forms below.

#include <string>
#include <string_view>

namespace velmorant {

class TIdMessage;

// A raw header value (unfolded) as UTF-8:
// - an encoded word (=?charset?B?...?= or =?charset?Q?...?=) is decoded by its charset
//   (LetterBytesToUtf8, KOI8-R through the program's table); neighbouring words of one charset
//   have their bytes joined first, so a character split across words comes out whole, and the
//   white space between two encoded words is dropped;
// - a word in a charset nobody knows, and text outside encoded words, are UTF-8 when they are
//   well-formed UTF-8 and KOI8-R (the table) otherwise;
// - a malformed word stays as it is written.
std::string DecodeHeaderText(std::string_view raw);

// The letter's Subject header decoded, not trimmed.
std::string DecodedSubject(const TIdMessage& message);

struct DecodedMailbox {
    std::string address;
    std::string name;
};

// The first mailbox of the letter's From header: its bare address and its display name, both
// decoded (an encoded word inside a quoted name too); empty when the letter names no sender.
DecodedMailbox DecodedSender(const TIdMessage& message);

} // namespace velmorant

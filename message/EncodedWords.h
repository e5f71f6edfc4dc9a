#pragma once

// Encoded words in header text (=?charset?B?...?= and =?charset?Q?...?=): decoding when a
// letter is read and encoding of header text and address lists when one is written. The bytes
// of the named charset are kept as they are.

#include "message/IdEMailAddress.h"

#include <string>

namespace velmorant {

enum class TTransfer { bit7, bit8, iso2022jp };

// Decodes the encoded words whose charset name begins with ISO, WINDOWS or KOI8 (any case);
// others, and malformed words (including a Q word with "=" and two non-hexadecimal
// characters), stay as they are. White space between two decoded words is dropped. Never fails.
std::string DecodeEncodedWords(const std::string& text);

// Encodes the words of text that hold bytes 0-31 or 127-255 or one of specials, joining
// neighbouring ones into one stretch, as encoded words with the letter "B" or "Q" folded to
// lines of at most 75 characters. Letter "8" returns text unchanged (after the JIS conversion
// for TTransfer::iso2022jp).
std::string EncodeWords(const std::string& text, const std::string& specials, char letter,
                        TTransfer mode, const std::string& charset);

// 'Name <address>' with the name quoted or encoded, or the bare address without a name. With
// useAddressAsName an item without a name first gets its address as name.
std::string EncodeAddressForHeader(TIdEMailAddressItem& item, char letter, TTransfer mode,
                                   bool useAddressAsName, const std::string& charset);

// Every item through EncodeAddressForHeader, joined with ", ".
std::string EncodeAddressesForHeader(TIdEMailAddressList& list, char letter, TTransfer mode,
                                     bool useAddressAsName, const std::string& charset);

} // namespace velmorant

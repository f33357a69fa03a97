// Standard base64 (RFC 4648 alphabet, with padding), shared by the stored-password format and
// the signatures of update repositories.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

// The base64 text of bytes, padded to a multiple of four characters.
std::string Base64Encode(std::string_view bytes);

// The bytes of a base64 text; nullopt for anything but the standard alphabet with its padding.
// ASCII whitespace before and after the text is ignored (a signature file ends in a newline),
// inside it is not: a damaged text must fail, not decode to something else.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace korvel

// Per-user protection for stored passwords: AES-256-GCM with a random key that only this user can
// read ($XDG_DATA_HOME/Korvel/Connect/userkey, mode 0600, created on first use).
#pragma once

#include <optional>
#include <string>

namespace korvel {

// "" for ""; otherwise base64 of (12-byte nonce | ciphertext | 16-byte tag). Also "" when no
// usable key exists (the key file is a link, not ours, readable by others or damaged): the caller
// then stores no password rather than a clear one.
std::string ProtectText(const std::string& plain);
// The original text; "" for ""; nullopt when the text is damaged, was protected with another key
// or no usable key exists.
std::optional<std::string> UnprotectText(const std::string& protectedText);

}  // namespace korvel

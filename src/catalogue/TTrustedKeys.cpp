/*
 * Splits a key list into single keys, keeps the usable ones and tests signatures against them. The
 * constructor fills both members and no method here changes them later, so a lookup needs no lock.
 */
#include "catalogue/TTrustedKeys.h"

#include <algorithm>
#include <cctype>

#include "common/BuildSettings.h"
#include "common/Ed25519.h"
#include "common/KvlLogging.h"

namespace korvel {

namespace {

// The cast matters: std::isspace is undefined for a negative char.
bool IsSeparator(char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

TTrustedKeys::TTrustedKeys(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (IsSeparator(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    const std::string key(text.substr(at, end - at));
    at = end;
    // Set before the key is examined, so a list of nothing but malformed keys still demands
    // signatures instead of switching to unsigned reading.
    m_required = true;
    if (!IsEd25519PublicKey(key)) {
      LogInfoFmt("Ignoring the trusted key \"%s\": it is not the base64 of a 32-byte public key",
                 key);
      continue;
    }
    if (std::find(m_keys.begin(), m_keys.end(), key) == m_keys.end()) m_keys.push_back(key);
  }
}

TTrustedKeys TTrustedKeys::FromSettings() { return TTrustedKeys(TrustedKeys()); }

// With no usable key, std::any_of is false and nothing counts as signed.
bool TTrustedKeys::SignedByOne(std::string_view message, std::string_view signatureText) const {
  return std::any_of(m_keys.begin(), m_keys.end(), [&](const std::string& key) {
    return Ed25519Verify(key, message, signatureText);
  });
}

}  // namespace korvel

// Ed25519 signatures of update repositories: the publishing tool signs the catalogue and each
// validity list with a private key kept by the publisher; the client checks them against the
// public keys it trusts. Public keys and signatures travel as standard base64 of their raw
// bytes (32 and 64).
#pragma once

#include <string>
#include <string_view>

#include "platform/Base64.h"

namespace korvel {

// Length in bytes of a raw public key and of a raw signature.
inline constexpr std::size_t kEd25519PublicKeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;

// True when signatureBase64 is a valid signature of message by the key publicKeyBase64. False
// for anything malformed (not base64, wrong length) as for a signature that does not match;
// never throws. Surrounding ASCII whitespace of either text is ignored. Safe from any thread.
bool Ed25519Verify(std::string_view publicKeyBase64, std::string_view message, std::string_view signatureBase64);

// True when text is the base64 of exactly one raw public key.
bool IsEd25519PublicKey(std::string_view publicKeyBase64);

// Creates a new key pair: the private key in PEM (PKCS#8, unencrypted) in a new file of mode
// 0600, which must not exist yet; publicKeyBase64 receives the public key. False with a message
// in error otherwise (nothing is left behind then).
bool GenerateEd25519Key(const std::string& privateKeyPath, std::string& publicKeyBase64, std::string& error);

// The public key belonging to the private key in the PEM file. False with a message in error
// when the file cannot be read or holds no Ed25519 private key.
bool GetEd25519PublicKey(const std::string& privateKeyPath, std::string& publicKeyBase64, std::string& error);

// Signs message with the private key in the PEM file; signatureBase64 receives the signature.
// False with a message in error when the key cannot be used.
bool SignEd25519(const std::string& privateKeyPath, std::string_view message, std::string& signatureBase64,
                 std::string& error);

}  // namespace korvel

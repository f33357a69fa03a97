/*
 * Creates, loads and uses Ed25519 keys through OpenSSL's EVP interface, keeping no state between
 * calls. Signing and reading out a public key both start with LoadPrivateKey, which reads the PEM
 * file afresh each time; generating ends in WritePrivateKey. Verifying touches no file: it decodes
 * both base64 texts, checks their lengths and only then hands raw bytes to OpenSSL. Keys and
 * contexts sit in unique_ptrs with their own deleters, so an early return frees them.
 */
#include "common/Ed25519.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

struct TKeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyDeleter>;

struct TSignContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TSignContext = std::unique_ptr<EVP_MD_CTX, TSignContextDeleter>;

// Serves files opened for reading, where the result of fclose tells nothing; WritePrivateKey
// closes its file by hand because there the result counts.
struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

TKey LoadPrivateKey(const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (!file) {
    error = "Cannot read the private key " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  TKey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  // A PEM file can hold a key of another kind, such as RSA, so the type is checked as well. The
  // null test has to come first, since the type query needs a key.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    error = "Not an Ed25519 private key in PEM form: " + path;
    return nullptr;
  }
  return key;
}

bool PublicKeyText(EVP_PKEY* key, std::string& publicKeyBase64, std::string& error) {
  unsigned char raw[kEd25519PublicKeySize];
  // Goes in as the room in raw and comes back as the number of bytes written.
  std::size_t length = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key, raw, &length) != 1 || length != sizeof raw) {
    error = "Cannot read the public part of the key";
    return false;
  }
  publicKeyBase64 = Base64Encode(std::string_view(reinterpret_cast<const char*>(raw), length));
  return true;
}

// Writes the key into a file that did not exist before, readable only by its owner from the
// moment it exists: creating it first and restricting it afterwards would leave a window.
bool WritePrivateKey(EVP_PKEY* key, const std::string& path, std::string& error) {
  // With O_EXCL an existing name fails with EEXIST, so an older key is never overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = errno == EEXIST ? "The key file exists already and is not replaced: " + path
                            : "Cannot create the key file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(path.c_str());
    error = "Cannot write the key file " + path;
    return false;
  }
  // fflush hands stdio's buffer to the kernel before fsync sends it to the disk; the other way
  // round, fsync could miss the key's bytes.
  bool written = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                 std::fflush(file) == 0 && ::fsync(fd) == 0;
  // fclose stands first in the condition so that it runs even after a failed write; it also closes
  // fd, which belongs to file since fdopen.
  written = std::fclose(file) == 0 && written;
  if (!written) {
    ::unlink(path.c_str());
    error = "Cannot write the key file " + path;
  }
  return written;
}

}  // namespace

bool IsEd25519PublicKey(std::string_view publicKeyBase64) {
  const std::optional<std::string> raw = Base64Decode(publicKeyBase64);
  // Checks the form only: 32 decoded bytes, which are 44 base64 characters with padding.
  return raw && raw->size() == kEd25519PublicKeySize;
}

bool Ed25519Verify(std::string_view publicKeyBase64, std::string_view message, std::string_view signatureBase64) {
  const std::optional<std::string> rawKey = Base64Decode(publicKeyBase64);
  const std::optional<std::string> signature = Base64Decode(signatureBase64);
  if (!rawKey || rawKey->size() != kEd25519PublicKeySize || !signature ||
      signature->size() != kEd25519SignatureSize) {
    return false;
  }
  TKey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, Bytes(*rawKey), rawKey->size()));
  TSignContext context(EVP_MD_CTX_new());
  // Ed25519 does its own hashing, so no digest is named and one call takes the whole message.
  // Results are compared with 1 because OpenSSL can report errors as negative numbers, which would
  // count as true.
  return key && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
         EVP_DigestVerify(context.get(), Bytes(*signature), signature->size(), Bytes(message), message.size()) == 1;
}

bool GenerateEd25519Key(const std::string& privateKeyPath, std::string& publicKeyBase64, std::string& error) {
  TKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) {
    error = "Cannot generate an Ed25519 key";
    return false;
  }
  // The public text comes first, so a failure there creates no file. If the write fails,
  // publicKeyBase64 is already filled, and only the result tells.
  return PublicKeyText(key.get(), publicKeyBase64, error) && WritePrivateKey(key.get(), privateKeyPath, error);
}

bool GetEd25519PublicKey(const std::string& privateKeyPath, std::string& publicKeyBase64, std::string& error) {
  TKey key = LoadPrivateKey(privateKeyPath, error);
  return key && PublicKeyText(key.get(), publicKeyBase64, error);
}

bool SignEd25519(const std::string& privateKeyPath, std::string_view message, std::string& signatureBase64,
                 std::string& error) {
  TKey key = LoadPrivateKey(privateKeyPath, error);
  if (!key) return false;
  TSignContext context(EVP_MD_CTX_new());
  unsigned char signature[kEd25519SignatureSize];
  std::size_t length = sizeof signature;
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &length, Bytes(message), message.size()) != 1 ||
      length != sizeof signature) {
    error = "Cannot sign with the key " + privateKeyPath;
    return false;
  }
  // The 64 raw bytes become 88 base64 characters.
  signatureBase64 = Base64Encode(std::string_view(reinterpret_cast<const char*>(signature), length));
  return true;
}

}  // namespace korvel

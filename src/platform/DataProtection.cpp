/*
 * Encrypts short texts with a key kept in a file of the user's data folder and decrypts them
 * again. Protecting a text loads the key, creating it if the file does not exist, encrypts under a
 * fresh random nonce and encodes nonce, ciphertext and tag as one base64 text. Unprotecting takes
 * the same steps backwards but does not create a key. Key copies in memory are wiped when the
 * function holding them returns.
 */
#include "platform/DataProtection.h"

#include "platform/Base64.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvel {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// Binds every protected text to its purpose, so data protected for something else in the future
// can never be mistaken for a password.
constexpr char kContext[] = "korvel-connect-password-v1";

using Key = std::array<unsigned char, kKeySize>;

// Wipes the key on every way out of the scope. OPENSSL_cleanse is used because a plain memset of
// memory about to die may be optimised away. Declare it after the key it refers to.
struct KeyCleaner {
  Key& key;
  ~KeyCleaner() { OPENSSL_cleanse(key.data(), key.size()); }
};

std::string KeyFilePath() {
  std::string root = UserRoamingDataRoot();
  return root.empty() ? "" : root + "Korvel/Connect/userkey";
}

// Reads the key only from a regular file of ours that nobody else can read; a link, a foreign
// or loosely protected file is refused rather than trusted or "repaired".
bool ReadKey(const std::string& path, Key& key, bool& missing) {
  missing = false;
  // O_NOFOLLOW makes the open fail on a link in the last path component, and O_NONBLOCK keeps a
  // FIFO under this name from blocking it.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Only a file that does not exist counts as missing. After any other failure LoadKey must not
    // create a key, since one may be there.
    missing = errno == ENOENT;
    return false;
  }
  struct stat info {};
  // The tests look at the opened descriptor, not the name, so they hold for the very file that is
  // read. Mode 0600 or 0400 passes; 0640 fails on the 077 mask.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
            (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(kKeySize);
  size_t done = 0;
  while (ok && done < kKeySize) {
    ssize_t got = ::read(fd, key.data() + done, kKeySize - done);
    if (got < 0 && errno == EINTR) continue;
    // The end of the file before 32 bytes is a failure as well, for instance when it shrank after
    // fstat.
    if (got <= 0) ok = false;
    else done += static_cast<size_t>(got);
  }
  ::close(fd);
  return ok;
}

// The key is written completely under a temporary name and then linked into place: link()
// fails when another process won the race, and nobody ever sees a half-written key.
bool CreateKey(const std::string& path) {
  Key key{};
  KeyCleaner cleaner{key};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return false;
  // In the same folder as the target, because a hard link cannot cross file systems.
  std::string temporary = path + ".new-XXXXXX";
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  // The key reaches the disk before it gets its final name; otherwise a crash could leave an empty
  // or partial key there.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
            ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  // EEXIST counts as success: another process has put its key in place, and that one is to be
  // used.
  bool linked = ok && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
  ::unlink(temporary.c_str());
  return linked;
}

bool LoadKey(Key& key, bool createWhenMissing) {
  std::string path = KeyFilePath();
  if (path.empty()) return false;
  bool missing = false;
  if (ReadKey(path, key, missing)) return true;
  if (!missing || !createWhenMissing) return false;
  if (!MakeFolders(FolderOf(path), 0700) || !CreateKey(path)) return false;
  // Reads the file back instead of keeping the generated bytes, since the key in place may be the
  // other process's. It also puts a new file through the same checks.
  return ReadKey(path, key, missing);
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

}  // namespace

std::string ProtectText(const std::string& plain) {
  if (plain.empty()) return "";
  Key key{};
  KeyCleaner cleaner{key};
  if (!LoadKey(key, true)) return "";
  // An 8-byte text needs 12 + 8 + 16 = 36 bytes, which become 48 base64 characters.
  std::vector<unsigned char> output(kNonceSize + plain.size() + kTagSize);
  // GCM breaks down if a nonce is used twice with one key, so each call draws a new one. The same
  // text therefore gives a different result each time.
  if (RAND_bytes(output.data(), static_cast<int>(kNonceSize)) != 1) return "";
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The order is fixed: key and nonce, then the context, then the text, and the tag once
  // encryption is final. A null output marks the context as authenticated but not encrypted data;
  // its length leaves out the terminating zero. GCM's default nonce length is the 12 bytes used
  // here.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), output.data()) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kContext),
                        static_cast<int>(sizeof kContext - 1)) != 1 ||
      EVP_EncryptUpdate(context.get(), output.data() + kNonceSize, &length,
                        reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), output.data() + kNonceSize + length, &length) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          output.data() + kNonceSize + plain.size()) != 1) {
    return "";
  }
  return Base64Encode(std::string_view(reinterpret_cast<const char*>(output.data()), output.size()));
}

std::optional<std::string> UnprotectText(const std::string& protectedText) {
  if (protectedText.empty()) return std::string();
  std::optional<std::string> decoded = Base64Decode(protectedText);
  // At 28 bytes or fewer there is no ciphertext between nonce and tag, and ProtectText does not
  // encrypt an empty text.
  if (!decoded || decoded->size() <= kNonceSize + kTagSize) return std::nullopt;
  auto* input = reinterpret_cast<unsigned char*>(decoded->data());
  const size_t inputSize = decoded->size();
  Key key{};
  KeyCleaner cleaner{key};
  // A new key could not open a text protected earlier, so none is created here.
  if (!LoadKey(key, false)) return std::nullopt;
  const size_t cipherSize = inputSize - kNonceSize - kTagSize;
  std::string plain(cipherSize, '\0');
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  // Decryption writes its output before anything is verified. The final call compares the tag,
  // which must be set before it, and fails if the key, nonce, context, ciphertext or tag differs.
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), input) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(kContext),
                        static_cast<int>(sizeof kContext - 1)) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length,
                        input + kNonceSize, static_cast<int>(cipherSize)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                          input + kNonceSize + cipherSize) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &length) != 1) {
    // By now the buffer may hold decrypted but unverified text, so it is wiped before its memory
    // is released.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace korvel

// Writes the files a client reads before it trusts anything else (the catalogue and the
// validity lists), each followed by its detached signature "<file>.sig" when the publisher
// signs with a private key.
#pragma once

#include <string>

namespace korvel {

// Served files are world-readable: the web server serves them as they lie.
inline constexpr unsigned kServedFileMode = 0644;

class TRepositorySigner {
 public:
  // With an empty path the files are written without signatures.
  explicit TRepositorySigner(std::string privateKeyPath = std::string());

  bool IsSigning() const { return !m_privateKeyPath.empty(); }

  // Whether the key can sign, asked before a publication writes anything. False with a message
  // in error.
  bool CheckKey(std::string& error) const;

  // The signature (base64) of content. False with a message in error.
  bool Sign(const std::string& content, std::string& signatureBase64, std::string& error) const;

  // Writes the signature file of the served file at path. False with a message in error.
  static bool WriteSignatureFile(const std::string& path, const std::string& signatureBase64, std::string& error);

  // Writes content to path (a temporary file renamed over it), then its signature beside it.
  // The signature is made first, so a key that cannot sign leaves both files as they were.
  // False with a message in error.
  bool WriteServedFile(const std::string& path, const std::string& content, std::string& error) const;

  // Writes the signature of the file as it lies on disk beside it. False with a message.
  bool SignServedFile(const std::string& path, std::string& error) const;

 private:
  std::string m_privateKeyPath;
};

}  // namespace korvel

/*
 * Replaces served files and puts a base64 signature beside each one when a private key path is
 * set. Both ways of signing a file make the signature with Sign and store it with
 * WriteSignatureFile, which alone decides the name and form of the signature file. The object
 * keeps only the key's path and passes it to the Ed25519 functions at each call.
 */
#include "publish/TRepositorySigner.h"

#include "catalogue/TRepositoryTrust.h"
#include "common/Ed25519.h"
#include "platform/FileIo.h"
#include "publish/ServedFile.h"

namespace korvel {

TRepositorySigner::TRepositorySigner(std::string privateKeyPath)
    : m_privateKeyPath(std::move(privateKeyPath)) {}

bool TRepositorySigner::CheckKey(std::string& error) const {
  std::string publicKey;
  // Deriving the public key serves as the test of the private one; the result itself is dropped.
  return GetEd25519PublicKey(m_privateKeyPath, publicKey, error);
}

bool TRepositorySigner::Sign(const std::string& content, std::string& signatureBase64,
                             std::string& error) const {
  return SignEd25519(m_privateKeyPath, content, signatureBase64, error);
}

bool TRepositorySigner::WriteServedFile(const std::string& path, const std::string& content,
                                        std::string& error) const {
  std::string signature;
  if (IsSigning() && !Sign(content, signature, error)) return false;
  // When the signature file fails after this step, path already holds the new content.
  if (!ReplaceServedFile(path, content)) {
    error = "Cannot write " + path;
    return false;
  }
  return !IsSigning() || WriteSignatureFile(path, signature, error);
}

bool TRepositorySigner::SignServedFile(const std::string& path, std::string& error) const {
  std::string content;
  if (!ReadWholeFile(path, content)) {
    error = "Cannot read " + path;
    return false;
  }
  std::string signature;
  return Sign(content, signature, error) && WriteSignatureFile(path, signature, error);
}

bool TRepositorySigner::WriteSignatureFile(const std::string& path,
                                           const std::string& signatureBase64, std::string& error) {
  // The newline belongs to the file only; callers pass the bare base64 text.
  if (!ReplaceServedFile(path + kSignatureSuffix, signatureBase64 + "\n")) {
    error = "Cannot write the signature " + path + kSignatureSuffix;
    return false;
  }
  return true;
}

}  // namespace korvel

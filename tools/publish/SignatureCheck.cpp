/*
 * Reads a file and the signature beside it and turns the first step that fails into a short
 * reason, which Verify puts behind the file's name.
 */
#include "publish/SignatureCheck.h"

#include <cerrno>
#include <optional>

#include "catalogue/TRepositoryTrust.h"
#include "common/Ed25519.h"
#include "platform/FileIo.h"
#include "publish/TRepositorySigner.h"

namespace korvel {

std::string SignatureProblem(const std::string& path, const std::string& publicKeyBase64) {
  std::string content;
  if (!ReadWholeFile(path, content)) return "cannot be read";
  std::string signature;
  if (!ReadWholeFile(path + kSignatureSuffix, signature)) {
    return errno == ENOENT ? "signature missing" : "signature cannot be read";
  }
  // Checked apart from the verification, so that a damaged signature file is told from a mismatch.
  const std::optional<std::string> raw = Base64Decode(signature);
  if (!raw || raw->size() != kEd25519SignatureSize) return "signature file holds no signature";
  if (!Ed25519Verify(publicKeyBase64, content, signature)) return "signature does not match";
  return std::string();
}

}  // namespace korvel

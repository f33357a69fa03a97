#include "engine/ListSignature.h"

#include <unistd.h>

#include "catalogue/TRepositoryTrust.h"
#include "common/KvlLogging.h"
#include "config/TCredentials.h"
#include "platform/FileIo.h"
#include "transfer/DownloadTask.h"

namespace korvel {

std::string CheckListSignature(const TCredentials& server, const std::string& serverPath,
                               const std::string& localList) {
  const TRepositoryTrust trust = TRepositoryTrust::FromSettings();
  if (!trust.Required()) return std::string();
  const std::string signature = localList + kSignatureSuffix;
  DownloadToFile(OneFileLock(), server, serverPath + kSignatureSuffix, signature, nullptr,
                 kSignatureFileCap);
  const TTrustVerdict verdict = trust.CheckSignedFile(localList);
  ::unlink(signature.c_str());
  if (verdict == TTrustVerdict::Accepted) return std::string();
  const std::string text =
      TRepositoryTrust::RefusalText(FileNameOf(serverPath), server.ServerAddress, verdict, {});
  LogInfo(text);
  return text;
}

}  // namespace korvel

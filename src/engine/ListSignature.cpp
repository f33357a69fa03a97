/*
 * Decides whether a downloaded validity list may be used, returning an empty string for yes and a
 * logged refusal text for no. CheckValidityList goes from cheap to costly: size and SHA-256 from
 * the catalogue, then the signature if the trust settings require one, then the owner named in the
 * list's header. The owner is read only after the signature was accepted, so the names compared
 * come from signed bytes. Each failed step ends the check.
 */
#include "engine/ListSignature.h"

#include <unistd.h>

#include <string_view>

#include "catalogue/TApplicationValid.h"
#include "catalogue/TRepositoryTrust.h"
#include "catalogue/TValidityData.h"
#include "catalogue/VersionNumbers.h"
#include "common/FormatText.h"
#include "common/KvlLogging.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "config/TCredentials.h"
#include "config/TextCompare.h"
#include "config/XmlListStream.h"
#include "config/XmlValueReaders.h"
#include "engine/DescriptorDigests.h"
#include "engine/HashCalculator.h"
#include "platform/FileIo.h"
#include "transfer/DownloadTask.h"

namespace korvel {

bool MatchesListedSizeAndSha256(const std::string& path, const TValidityData& listed) {
  const std::string size = TrimBlanks(listed.Size);
  const std::string sha256 = TrimBlanks(listed.SHA256);
  // With neither value given there is nothing to compare, and the file is not even opened.
  if (size.empty() && sha256.empty()) return true;
  std::uint64_t found = 0;
  const int fd = OpenDataFile(path, found);
  if (fd < 0) return false;
  // Sizes are compared as text, so the listed value must be plain decimal: "1024" matches 1024
  // bytes, "01024" does not. A mismatch here also spares the hashing.
  bool matches = size.empty() || size == std::to_string(found);
  if (matches && !sha256.empty()) {
    const TDigestResult digests = DigestDescriptor({fd, true});
    matches = digests.Read && SameDigest(digests.Sha256, sha256);
  }
  ::close(fd);
  return matches;
}

namespace {

// The application and version the list names in its header, read without its entries.
bool ReadListOwner(const std::string& path, TApplicationValid& owner) {
  bool named = false;
  try {
    // Entries are passed to an empty callback; only the root callback takes something, the
    // Application element.
    const bool read = StreamXmlList(
        path, "ValidityData", [](const pugi::xml_node&) {},
        [&](const pugi::xml_node& root) {
          const pugi::xml_node element = root.child("Application");
          owner.AppName = TrimBlanks(ReadElementText(element, "AppName", ""));
          owner.Version = TrimBlanks(ReadElementText(element, "Version", ""));
          named = !owner.AppName.empty() && !owner.Version.empty();
        });
    return read && named;
  } catch (const std::exception&) {
    // A list that makes the parser throw is treated like one that names no owner, so the caller
    // refuses it instead of seeing an exception.
    return false;
  }
}

std::string Refuse(const TCredentials& server, const std::string& serverPath,
                   const std::string& reason) {
  const std::string text =
      TRepositoryTrust::RefusedFileText(FileNameOf(serverPath), server.ServerAddress, reason);
  LogInfo(text);
  return text;
}

}  // namespace

std::string CheckValidityList(const TCredentials& server, const TValidityData& listed,
                              const std::string& appName, const std::string& version,
                              const std::string& localList) {
  const std::string& serverPath = listed.ServerPath;
  const TMessageTexts& texts = MessageTexts();
  if (!MatchesListedSizeAndSha256(localList, listed)) {
    return Refuse(server, serverPath, texts.RefusalListNotTheListed);
  }
  const TRepositoryTrust trust = TRepositoryTrust::FromSettings();
  // Without required signatures the check ends here, so size and digest are the only conditions
  // and the owner is not compared.
  if (!trust.Required()) return std::string();
  const std::string signature = localList + kSignatureSuffix;
  // The signature must be in place beside the list before CheckSignedFile, which is given only the
  // list's path. The download's own result is not examined; the verdict decides.
  DownloadToFile(OneFileLock(), server, serverPath + kSignatureSuffix, signature, nullptr,
                 kSignatureFileCap);
  const TTrustVerdict verdict = trust.CheckSignedFile(localList);
  ::unlink(signature.c_str());
  // The signature file has been unlinked by now, so acceptance and refusal alike leave none
  // behind.
  if (verdict != TTrustVerdict::Accepted) {
    const std::string text =
        TRepositoryTrust::RefusalText(FileNameOf(serverPath), server.ServerAddress, verdict, {});
    LogInfo(text);
    return text;
  }
  // The signature says who wrote the list, not which request it answers: a mirror could serve
  // the genuine list of another version or application in its place. A digest pinned in the
  // signed catalogue binds it to this version already; a list the catalogue does not pin must
  // name its owner inside its signed bytes.
  if (!TrimBlanks(listed.SHA256).empty()) return std::string();
  TApplicationValid owner;
  if (!ReadListOwner(localList, owner)) {
    return Refuse(server, serverPath, texts.RefusalListUnnamed);
  }
  // Names are compared as trimmed text, but versions through CompareVersions, so equality of
  // versions is its decision and not that of the spelling.
  if (!SameTextTrimmed(owner.AppName, appName) ||
      CompareVersions(owner.Version, version) != vcEqual) {
    return Refuse(server, serverPath,
                  FormatText(texts.RefusalListOfAnother.c_str(), owner.AppName, owner.Version,
                             appName, version));
  }
  return std::string();
}

}  // namespace korvel

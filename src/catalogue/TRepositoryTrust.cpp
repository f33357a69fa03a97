#include "catalogue/TRepositoryTrust.h"

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "config/XmlValueReaders.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

bool ReadSignatureFile(const std::string& path, std::string& text) {
  return ReadWholeFile(path, text) && text.size() <= kSignatureFileCap;
}

}  // namespace

TRepositoryTrust::TRepositoryTrust(TTrustedKeys keys, TCatalogueSerials serials)
    : m_keys(std::move(keys)), m_serials(std::move(serials)) {}

TRepositoryTrust TRepositoryTrust::FromSettings() {
  return TRepositoryTrust(TTrustedKeys::FromSettings(), TCatalogueSerials::ForUser());
}

TTrustVerdict TRepositoryTrust::CheckSignature(const std::string& path, std::string& bytes) const {
  if (m_keys.Keys().empty()) return TTrustVerdict::NoUsableKey;
  std::string signature;
  if (!ReadSignatureFile(path + kSignatureSuffix, signature)) {
    return TTrustVerdict::SignatureMissing;
  }
  // The signature covers the bytes as served; they are read once and checked before any parser
  // sees them.
  if (!ReadDataFile(path, bytes) || !m_keys.SignedByOne(bytes, signature)) {
    return TTrustVerdict::SignatureMismatch;
  }
  return TTrustVerdict::Accepted;
}

TTrustVerdict TRepositoryTrust::CheckSignedFile(const std::string& path) const {
  std::string bytes;
  return CheckSignature(path, bytes);
}

TTrustVerdict TRepositoryTrust::CheckCatalogue(const std::string& serverAddress,
                                               const std::string& path, TCatalogueStamp& stamp,
                                               std::time_t now) const {
  std::string bytes;
  const TTrustVerdict signature = CheckSignature(path, bytes);
  if (signature != TTrustVerdict::Accepted) return signature;
  if (!stamp.ReadFrom(bytes)) return TTrustVerdict::StampUnreadable;
  if (stamp.Serial < m_serials.Highest(serverAddress)) return TTrustVerdict::OlderCatalogue;
  if (stamp.Expires && *stamp.Expires <= now) return TTrustVerdict::Expired;
  return TTrustVerdict::Accepted;
}

void TRepositoryTrust::RememberCatalogue(const std::string& serverAddress,
                                         const TCatalogueStamp& stamp) const {
  m_serials.Raise(serverAddress, stamp.Serial);
}

std::string TRepositoryTrust::RefusalText(const std::string& fileName,
                                          const std::string& serverAddress, TTrustVerdict verdict,
                                          const TCatalogueStamp& stamp) {
  const TMessageTexts& texts = MessageTexts();
  std::string reason;
  switch (verdict) {
    case TTrustVerdict::Accepted:
      return std::string();
    case TTrustVerdict::NoUsableKey:
      reason = texts.RefusalNoTrustedKey;
      break;
    case TTrustVerdict::SignatureMissing:
      reason = texts.RefusalSignatureMissing;
      break;
    case TTrustVerdict::SignatureMismatch:
      reason = texts.RefusalSignatureMismatch;
      break;
    case TTrustVerdict::OlderCatalogue:
      reason = texts.RefusalOlderCatalogue;
      break;
    case TTrustVerdict::Expired:
      reason = FormatText(texts.RefusalExpired.c_str(), stamp.ExpiresText());
      break;
    case TTrustVerdict::StampUnreadable:
      reason = texts.RefusalStampUnreadable;
      break;
  }
  return FormatText(texts.RepositoryRefused.c_str(), fileName, serverAddress, reason);
}

}  // namespace korvel

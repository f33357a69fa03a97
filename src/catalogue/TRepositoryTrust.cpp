/*
 * Decides whether a signed file from a server may be used and words the refusal when it may not. A
 * signature is checked against the configured keys before the content is parsed, and the parsed
 * serial, name and expiry are then held against the clock and what is stored for the server
 * address. CheckTimestamp needs the stamp that CheckCatalogue fills, so the catalogue comes first.
 * The checks only read the store; accepted serials enter it through the two Remember methods,
 * which the caller has to call.
 */
#include "catalogue/TRepositoryTrust.h"

#include <fstream>

#include <openssl/evp.h>

#include "common/FormatText.h"
#include "common/MessageTexts.h"
#include "common/StringUtils.h"
#include "config/XmlValueReaders.h"
#include "platform/AsciiText.h"
#include "platform/FileIo.h"

namespace korvel {

namespace {

std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The buffer has room for the largest digest OpenSSL produces, and length receives the size
  // really written, 32 bytes for SHA-256.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
    return std::string();
  }
  return HexText(digest, length, false);
}

// Reads at most one byte past the cap: a file left larger than any signature is refused
// without reading the rest of it.
bool ReadSignatureFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra byte tells a full file from an oversized one: with a cap of 100, a file of 100 bytes
  // yields 100 and passes, while one of 5000 yields 101 and is refused.
  text.assign(kSignatureFileCap + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  // A file shorter than the buffer sets the end and fail flags, which is the normal case here, so
  // only bad() is taken as a read error.
  return !in.bad() && text.size() <= kSignatureFileCap;
}

}  // namespace

TRepositoryTrust::TRepositoryTrust(TTrustedKeys keys, TCatalogueSerials serials)
    : m_keys(std::move(keys)), m_serials(std::move(serials)) {}

TRepositoryTrust TRepositoryTrust::FromSettings() {
  return TRepositoryTrust(TTrustedKeys::FromSettings(), TCatalogueSerials::ForUser());
}

// Returns the checked content through bytes so that callers parse exactly what was verified
// instead of opening the file again. After any verdict but Accepted, bytes may still hold
// unverified content and must not be used.
TTrustVerdict TRepositoryTrust::CheckSignature(const std::string& path, std::string& bytes) const {
  // Having no key is reported before any file is opened, so a settings problem does not show up as
  // a missing signature.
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

// Judges the signature alone: no serial, expiry or repository name is looked at.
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
  const std::optional<TServerRecord> known = m_serials.Recall(serverAddress, stamp.Repository);
  if (!known) return TTrustVerdict::SerialStoreDamaged;
  // The same key may sign several repositories (release, staging): the name inside the signed
  // bytes tells them apart, and the address keeps the one it was first seen with.
  if (!known->Repository.empty() && known->Repository != stamp.Repository) {
    return TTrustVerdict::OtherRepository;
  }
  // An equal serial passes so that the current catalogue can be loaded again: with 7 stored, 7 and
  // 8 pass and 6 is refused. A catalogue without a serial counts as 0 and passes only while 0 is
  // stored.
  if (stamp.Serial < known->Serial) return TTrustVerdict::OlderCatalogue;
  // A catalogue without an expiry time skips this test; one that has it is refused from that very
  // second on.
  if (stamp.Expires && *stamp.Expires <= now) return TTrustVerdict::Expired;
  return TTrustVerdict::Accepted;
}

// Expects the stamp of a catalogue that CheckCatalogue has accepted. Accepted can also mean that
// the address has no timestamp and never had one; timestamp then holds just its default values.
TTrustVerdict TRepositoryTrust::CheckTimestamp(const std::string& serverAddress,
                                               const std::string& timestampPath,
                                               const std::string& cataloguePath,
                                               const TCatalogueStamp& stamp, TTimestamp& timestamp,
                                               std::time_t now) const {
  timestamp = TTimestamp();
  const std::optional<TServerRecord> known = m_serials.Recall(serverAddress, stamp.Repository);
  if (!known) return TTrustVerdict::SerialStoreDamaged;
  if (!RegularFileExists(timestampPath)) {
    // Whoever stops serving the timestamp must not thereby bring back the freeze it prevents.
    return known->TimestampSerial ? TTrustVerdict::TimestampMissing : TTrustVerdict::Accepted;
  }
  std::string bytes;
  const TTrustVerdict signature = CheckSignature(timestampPath, bytes);
  if (signature != TTrustVerdict::Accepted) return signature;
  if (bytes.size() > kTimestampFileCap || !timestamp.ReadFrom(bytes)) {
    return TTrustVerdict::StampUnreadable;
  }
  // Before a first timestamp is stored for the address the floor is 0, so no serial is too low.
  if (timestamp.Serial < known->TimestampSerial.value_or(0)) return TTrustVerdict::OlderTimestamp;
  if (timestamp.Expires <= now) return TTrustVerdict::Expired;
  std::string catalogue;
  // The tests run from cheap to costly, and the digest is computed only when the size already
  // fits. The last one ties the caller's stamp to the same catalogue, since the size and digest
  // speak only for the file on disk.
  if (!ReadDataFile(cataloguePath, catalogue) || catalogue.size() != timestamp.CatalogueSize ||
      !SameTextAscii(Sha256Hex(catalogue), timestamp.CatalogueSHA256) ||
      stamp.Serial != timestamp.CatalogueSerial) {
    return TTrustVerdict::NotTimestamped;
  }
  return TTrustVerdict::Accepted;
}

// Meant for accepted timestamps only: storing the serial of a refused one could make later genuine
// ones look older. Once a serial is stored, CheckTimestamp no longer accepts an address that
// serves no timestamp.
void TRepositoryTrust::RememberTimestamp(const std::string& serverAddress,
                                         const TTimestamp& timestamp) const {
  m_serials.RaiseTimestamp(serverAddress, timestamp.Serial);
}

// Besides raising the serial, this ties the address to the repository name if none was remembered,
// so it too belongs after acceptance.
void TRepositoryTrust::RememberCatalogue(const std::string& serverAddress,
                                         const TCatalogueStamp& stamp) const {
  m_serials.Raise(serverAddress, stamp.Serial, stamp.Repository);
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
    case TTrustVerdict::OtherRepository:
      // Without a name there is nothing to put into the usual text, so an unnamed catalogue gets a
      // wording of its own.
      reason = stamp.Repository.empty()
                   ? texts.RefusalUnnamedRepository
                   : FormatText(texts.RefusalOtherRepository.c_str(), stamp.Repository);
      break;
    case TTrustVerdict::TimestampMissing:
      reason = texts.RefusalTimestampMissing;
      break;
    case TTrustVerdict::OlderTimestamp:
      reason = texts.RefusalOlderTimestamp;
      break;
    case TTrustVerdict::NotTimestamped:
      reason = texts.RefusalNotTimestamped;
      break;
    case TTrustVerdict::SerialStoreDamaged:
      reason =
          FormatText(texts.RefusalSerialStoreDamaged.c_str(), TCatalogueSerials::ForUser().Path());
      break;
  }
  return RefusedFileText(fileName, serverAddress, reason);
}

std::string TRepositoryTrust::RefusedFileText(const std::string& fileName,
                                              const std::string& serverAddress,
                                              const std::string& reason) {
  return FormatText(MessageTexts().RepositoryRefused.c_str(), fileName, serverAddress, reason);
}

}  // namespace korvel

// Whether a catalogue or validity list that came from a server may be read: signed by a
// trusted key, and for catalogues not older than one already seen and not expired.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "catalogue/TCatalogueSerials.h"
#include "catalogue/TCatalogueStamp.h"
#include "catalogue/TTimestamp.h"
#include "catalogue/TTrustedKeys.h"

namespace korvel {

// The signature of a signed file lies beside it, under its name with this suffix.
inline constexpr const char* kSignatureSuffix = ".sig";
// A signature file holds 88 base64 characters and a newline; anything much larger is not one,
// and no server is asked for more, nor is more read from disk.
inline constexpr std::size_t kSignatureFileCap = 1024;

enum class TTrustVerdict : std::uint8_t {
  Accepted,
  NoUsableKey,        // keys are configured, none of them can be used
  SignatureMissing,   // no readable <file>.sig beside the file
  SignatureMismatch,  // not signed by any trusted key (or the bytes changed after signing)
  OlderCatalogue,     // serial below the highest seen for the server
  Expired,
  StampUnreadable,     // Serial or Expires present but malformed
  SerialStoreDamaged,  // the stored serials and their backup are damaged: nothing to compare with
  OtherRepository,     // names another repository (or none) than the one first seen at the server
  TimestampMissing,    // the server served a timestamp before and now serves none
  OlderTimestamp,      // timestamp serial below the highest seen at the server
  NotTimestamped,      // the catalogue is not the one the timestamp names
};

class TRepositoryTrust {
 public:
  TRepositoryTrust(TTrustedKeys keys, TCatalogueSerials serials);
  // The trusted keys of the build setting and this user's serial store.
  static TRepositoryTrust FromSettings();

  // Signatures are required: at least one key is configured. Without, files are read unsigned
  // and no signature is ever fetched.
  bool Required() const { return m_keys.Required(); }

  // Checks the signature in path + ".sig" over the exact bytes of the file at path.
  TTrustVerdict CheckSignedFile(const std::string& path) const;
  // CheckSignedFile, then the repository the catalogue names against the one first seen at
  // serverAddress, its serial against the highest stored for that repository (or for the
  // address when it names none) and its expiry against now. stamp receives what the
  // catalogue's root carries.
  TTrustVerdict CheckCatalogue(const std::string& serverAddress, const std::string& path,
                               TCatalogueStamp& stamp, std::time_t now) const;
  // Stores the serial of an accepted catalogue as its repository's (or server's) highest, and its
  // repository as the server's when it is the first named one seen there.
  void RememberCatalogue(const std::string& serverAddress, const TCatalogueStamp& stamp) const;

  // With a timestamp file at timestampPath: its signature, its serial against the highest seen
  // at serverAddress, its expiry against now (an expired one is Expired, with the expiry in
  // timestamp) and whether the catalogue at cataloguePath, whose serial is in stamp, is the one
  // it names. Without one: Accepted, unless the server served one before.
  TTrustVerdict CheckTimestamp(const std::string& serverAddress, const std::string& timestampPath,
                               const std::string& cataloguePath, const TCatalogueStamp& stamp,
                               TTimestamp& timestamp, std::time_t now) const;
  // Stores the serial of an accepted timestamp as the server's highest.
  void RememberTimestamp(const std::string& serverAddress, const TTimestamp& timestamp) const;

  // The message for a refused file: its name, the server and the reason.
  static std::string RefusalText(const std::string& fileName, const std::string& serverAddress,
                                 TTrustVerdict verdict, const TCatalogueStamp& stamp);
  // The same message for a reason given as text.
  static std::string RefusedFileText(const std::string& fileName, const std::string& serverAddress,
                                     const std::string& reason);

 private:
  TTrustVerdict CheckSignature(const std::string& path, std::string& bytes) const;

  TTrustedKeys m_keys;
  TCatalogueSerials m_serials;
};

}  // namespace korvel

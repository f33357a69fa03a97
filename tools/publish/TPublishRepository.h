// An update repository on disk: the catalogue "KorvelApps.xml" at its root and, per version,
// the folder "<App>/<Version>/" with the validity list, the files and the extras.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "publish/CatalogueStamp.h"
#include "publish/TPublishFlusher.h"
#include "publish/TPublishRequest.h"
#include "publish/TRepositorySigner.h"

namespace korvel {

// Called after each copied file of a version: files and bytes done so far, and in all.
using TPublishProgress = std::function<void(std::size_t filesDone, std::size_t fileCount,
                                            std::uintmax_t bytesDone, std::uintmax_t byteCount)>;

class TPublishRepository {
 public:
  // flusher, when given, outlives the repository object; the real flushes otherwise.
  explicit TPublishRepository(std::string root, TPublishFlusher* flusher = nullptr);

  // Copies the version's files into the repository, writes its validity list and adds it to
  // the catalogue. On failure returns false with a message for the publisher and leaves the
  // repository as it was: the version folder is staged under a temporary name, flushed to
  // disk, renamed into place (that rename flushed too) and only then listed in the catalogue,
  // so neither a server reader nor a power loss leaves a listed version without its files.
  // The catalogue's serial grows by one and its expiry is set (SetExpiresInDays). A signed
  // repository (its catalogue has a signature) is only added to with a signing key.
  bool AddVersion(const TPublishRequest& request, std::string& error);

  // Signs what AddVersion and Sign write with this signer's key from now on.
  void SetSigner(TRepositorySigner signer) { m_signer = std::move(signer); }
  // Days from now to the expiry written into the catalogue (kDefaultExpiresInDays unless set).
  void SetExpiresInDays(int days) { m_expiresInDays = days; }

  // Gives the repository its name inside the catalogue (a new, empty catalogue when it has
  // none), with the next serial and a new expiry, signed when the signer signs. A signed
  // repository is only named with a signing key, and a repository that has a name keeps it:
  // clients keep to the name they first saw (naming it again the same is no change). False with
  // a message otherwise.
  bool NameRepository(const std::string& name, std::string& error);

  // Writes the timestamp file beside the catalogue, signed with the signer's key: the
  // catalogue's SHA-256, size and serial, a serial one above the previous timestamp's and an
  // expiry hours from now. Meant for a frequent job with an online key. False with a message.
  bool WriteTimestamp(int hours, std::string& error) const;

  // Re-signs the repository with the signer's key: every listed validity list as it is, then
  // the catalogue with the next serial and a new expiry. Returns false with a message when the
  // key cannot sign or a file cannot be read or written.
  bool Sign(std::string& error);

  // Reports AddVersion's copying of the version's files.
  void SetProgress(TPublishProgress progress) { m_progress = std::move(progress); }

  // Checks every version the catalogue lists: its validity list, and every listed file with
  // its size and digests; with a public key (base64) also the signatures of the catalogue and
  // of every validity list. Returns one line per problem, naming the file; empty when
  // everything is in place.
  std::vector<std::string> Verify(const std::string& publicKeyBase64 = std::string()) const;

 private:
  // The steps of AddVersion after the checks of the request, in order.
  bool StageVersion(const TPublishRequest& request, const std::filesystem::path& staging,
                    pugi::xml_node version, std::string& error) const;
  bool MoveIntoPlace(const std::filesystem::path& staging, const std::filesystem::path& versionFolder,
                     std::string& error) const;
  // replaced tells whether the catalogue file was replaced when it fails later (its signature
  // or the flush). A repository that has a timestamp gets a new one for the new catalogue, so
  // that clients do not refuse it until the next timestamp job runs.
  bool WriteCatalogue(pugi::xml_document& catalogue, bool& replaced, std::string& error) const;

  std::string m_root;  // with a trailing '/'
  TPublishFlusher m_ownFlusher;
  TPublishFlusher* m_flusher;
  TPublishProgress m_progress;
  TRepositorySigner m_signer;
  int m_expiresInDays = kDefaultExpiresInDays;
};

}  // namespace korvel

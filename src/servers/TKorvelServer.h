// One update server (a release channel): where its catalogue is kept locally and what it offers.
#pragma once

#include <ctime>
#include <string>

#include "catalogue/TKorvelApplications.h"
#include "config/TCredentials.h"
#include "startup/TRunMode.h"
#include "transfer/THttpClient.h"

namespace korvel {

// Used on the interface thread only; the download worker writes AppXml between a batch being
// posted and its answer, and the server does not read it in that time.
class TKorvelServer {
 public:
  TKorvelServer();
  virtual ~TKorvelServer();
  TKorvelServer(const TKorvelServer&) = delete;
  TKorvelServer& operator=(const TKorvelServer&) = delete;

  // The applications of the catalogue as last loaded (owning).
  TKorvelApplications Applications{true};
  // ServerName is the channel name, ServerAddress the server's base address.
  TCredentials Credentials;
  // The last load of the catalogue listed more versions than the one before it.
  bool NewItemAvailable = false;
  // The last load of the catalogue succeeded.
  bool ApplicationsLoaded = false;
  // Why the last load refused the catalogue (signature, serial or expiry); empty when it did not.
  std::string Refusal;
  // The last batch could not fetch the catalogue: its download result (1 when it was fetched),
  // the address asked and what the server or the transfer answered.
  int FailedResult = 1;
  std::string FailedUrl;
  THttpOutcome FailedOutcome;

  // When the server last delivered or confirmed its catalogue, in seconds since the epoch; 0
  // when never. Kept in the user store, so that the next start still knows how old its copy is.
  std::time_t LastGoodCheck() const;
  // Records the outcome of one batch for this server's catalogue at now.
  void NoteCatalogueFetch(int result, const std::string& url, const THttpOutcome& outcome,
                          std::time_t now);

  // Local path of the downloaded catalogue; setting it creates the file's folder.
  const std::string& AppXml() const { return FAppXml; }
  void SetAppXml(const std::string& path);
  // Local path of the catalogue's backup; setting it creates the file's folder.
  const std::string& AppXmlBackup() const { return FAppXmlBackup; }
  void SetAppXmlBackup(const std::string& path);

  // Copies file over backupFile when the source is valid and the file exists.
  static void BackupXmlTo(const std::string& file, const std::string& backupFile,
                          bool sourceIsValid);

  // Loads AppXml into Applications, falling back to the backup copy when the downloaded file
  // exists but does not load (with a warning in runBasic), and stamps every application with
  // this server's credentials. A missing file leaves the previous applications in place; when
  // there are none (a start after a failed download) and the window runs, the backup, the last
  // good copy, is loaded instead, so that installed applications stay listed; with no backup
  // either, the applications the client recorded as installed from this server are listed.
  // When trusted keys are configured, a catalogue that fails the signature, serial or expiry
  // check is removed unread, as if its download had failed, and Refusal tells why (shown as a
  // warning in runBasic).
  void LoadApplicationFromXml(TRunMode runMode);

 private:
  // Lists the applications the client installed from this server and finds installed still,
  // for a window that has no catalogue of the server at all: they stay in view, without
  // versions to offer, until the server answers.
  void ListRegisteredInstallations();

  std::string FAppXml;
  std::string FAppXmlBackup;
};

}  // namespace korvel

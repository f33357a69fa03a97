#include "app/InstallRegistration.h"

#include "catalogue/SafePaths.h"
#include "catalogue/TKorvelApplication.h"
#include "config/RegistryAccess.h"

#include <unistd.h>

namespace korvel {

TRecordStore RecordStoreOfThisProcess() {
  return ::geteuid() == 0 ? TRecordStore::Machine : TRecordStore::User;
}

bool RecordInstalledApplication(const TKorvelApplication& application, const std::string& folder,
                                const std::string& version) {
  return RecordInstalledApplication(application, folder, version, RecordStoreOfThisProcess());
}

bool RecordInstalledApplication(const TKorvelApplication& application, const std::string& folder,
                                const std::string& version, TRecordStore store) {
  if (folder.empty()) return false;
  // The window looks for the first safe name of the list, so that is the one recorded; an unsafe
  // name from the catalogue must not become a key path either.
  for (const std::string& program : application.ProcessList) {
    if (!IsSafeFileName(program)) continue;
    const bool machine = store == TRecordStore::Machine;
    // The index lets the window list the installation while no catalogue of its server is at
    // hand; the record stays what tells whether and where it is installed.
    return WriteAppPathsRecord(AppPathsKey(application.RegistrySetup, program), folder, version,
                               machine) &&
           WriteInstallationIndexEntry(application.Credentials.ServerName,
                                       {application.Name, program, application.RegistrySetup},
                                       machine);
  }
  return false;
}

}  // namespace korvel

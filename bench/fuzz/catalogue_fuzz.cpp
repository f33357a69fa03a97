// The application catalogue a server sends (KorvelApps.xml), loaded and then used the way the
// window uses it: sorted, versions ranked, applications found by name.
#include "FuzzWorkspace.h"
#include "catalogue/TKorvelApplications.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string path = fuzz::FuzzWorkspace::Get().WriteInput("KorvelApps.xml", data, size);
  TKorvelApplications applications(true);
  if (applications.LoadApplicationsData(path)) {
    applications.SortApplications();
    for (int i = 0; i < applications.ApplicationCount(); ++i) {
      const TKorvelApplication* application = applications.Items(i);
      application->SortedVersionList();
      application->LatestVersionFromXml();
      applications.GetApplicationByName(application->Name);
    }
    applications.TotalVersionsCount();
  }
  return 0;
}

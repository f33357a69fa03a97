// One version of an application offered by a server.
#pragma once

#include "catalogue/TValidityData.h"

#include <string>

namespace korvel {

class TVersion {
 public:
  std::string Value;           // compared with CompareVersions
  std::string Name;            // display name; the Value when the catalogue gives none
  std::string Release;         // release date as written, not interpreted
  std::string ServerLocation;  // server folder holding the version's files and validity list
  // The SHA-256 and size of the version's validity list as the catalogue pins them (attributes
  // ListSHA256 and ListSize); empty in catalogues written before they were.
  std::string ListSHA256;
  std::string ListSize;
  std::string Changes;  // server path of the change log
  // Its SHA-256 and size (attributes of the Changes element); empty when not listed.
  std::string ChangesSHA256;
  std::string ChangesSize;
  TValidityData IconData;
  TValidityData SetupData;
  std::string InstallVersionFrom;  // empty: no restriction
  bool Available = true;

  // Gives the validity list's download entry the SHA-256 and size the catalogue pins.
  void BindValidityList(TValidityData& list) const {
    list.SHA256 = ListSHA256;
    list.Size = ListSize;
  }
  // Gives the change log's download entry its path and the SHA-256 and size the catalogue lists.
  void BindChangeLog(TValidityData& changes) const {
    changes.ServerPath = Changes;
    changes.SHA256 = ChangesSHA256;
    changes.Size = ChangesSize;
  }
};

}  // namespace korvel

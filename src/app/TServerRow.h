// One row of the configuration dialog's server panel: an application and the servers whose
// catalogue offers it.
#pragma once

#include <string>
#include <vector>

namespace korvel {

struct TServerRow {
  std::string AppName;
  // Channel names of the offering servers, in server-list order.
  std::vector<std::string> ServerNames;
  // The entry selected at the start; -1 when the list is empty.
  int SelectedIndex = -1;
  // A row without servers is not shown.
  bool Visible() const { return !ServerNames.empty(); }
};

}  // namespace korvel

/*
 * Copies the application name and version from one record to another.
 */
#include "catalogue/TApplicationValid.h"

namespace korvel {

void TApplicationValid::Assign(const TApplicationValid& source) {
  AppName = source.AppName;
  Version = source.Version;
}

}  // namespace korvel

// One file of an application's package to fetch into the package cache.
#pragma once

#include <memory>

#include "catalogue/TValidityData.h"

namespace korvel {

// The file's entry in the validity list, shared with the list: an install can queue tens of
// thousands of files, and a request then costs a pointer. The batch works out the address and
// the cache file from the entry as it fetches it.
using TPackageFile = std::shared_ptr<const TValidityData>;

}  // namespace korvel

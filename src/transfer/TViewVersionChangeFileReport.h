// Request and result of a change-log download.
#pragma once

#include "transfer/TTaskReport.h"

namespace korvel {

class TViewVersionChangeFileReport : public TTaskReport {};

}  // namespace korvel

/*
 * Starts a row with a zero date, both marks off and the news category, so that no plain field is
 * left indeterminate.
 */
#include "news/TListItemData.h"

namespace korvel {

TListItemData::TListItemData()
    : Date(ZeroDateTime()), Remember(false), AlreadyShown(false), Category(icNews) {}

}  // namespace korvel

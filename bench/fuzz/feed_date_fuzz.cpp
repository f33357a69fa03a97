// A feed item's publish date, as free text from the feed.
#include "FuzzInput.h"
#include "news/FeedDates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string text = fuzz::AsText(data, size);
  ParseFeedDate(text, ZeroDateTime());
  MonthFromAbbreviation(text);
  SplitText(text, ' ');
  return 0;
}

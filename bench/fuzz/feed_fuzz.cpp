// A news or knowledge-base feed as downloaded, loaded into the news list; every item's date
// and description are then read as the news tab reads them.
#include "FuzzWorkspace.h"
#include "news/FeedDates.h"
#include "news/TKorvelNews.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvel;
  const std::string path = fuzz::FuzzWorkspace::Get().WriteInput("KorvelNews.xml", data, size);
  TKorvelNews news;
  news.LoadFeedFile(path, icNews);
  for (int i = 0; i < news.Count(); ++i) {
    const TNewsItem& item = news.Items(i);
    ParseFeedDate(item.PublishDate, ZeroDateTime());
    item.Description();
    ParseNewsGUID(item.Link);
    news.GetIndexByNewsLink(item.Link);
  }
  return 0;
}

// The default update server: the release channel, plus the two feeds of the maker's web site.
#pragma once

#include <memory>
#include <string>

#include "news/TKorvelNews.h"
#include "servers/TKorvelServer.h"

namespace korvel {

// Its files live in the per-user data folder. The server manager downloads and loads the
// catalogue through a copy of this server in its list; this object itself loads only the feeds.
class TKorvelDefaultServer : public TKorvelServer {
 public:
  // Sets the "Connect-Release" credentials on the default server address and every local path.
  TKorvelDefaultServer();
  ~TKorvelDefaultServer() override;

  // The news and knowledge-base items (owned).
  TKorvelNews& KorvelNews() { return *FKorvelNews; }

  std::string NewsXml;
  std::string NewsXmlBackup;
  std::string OldNewsXml;  // the feeds' read and remember marks
  std::string KBXml;
  std::string KBXmlBackup;
  // The last load of the feeds succeeded.
  bool NewsLoaded = false;

  // Loads both feeds into KorvelNews; on failure restores each missing feed file from its
  // backup and loads once more when one of the two exists. Returns KorvelNews.
  TKorvelNews* LoadNewsFromXml();

 private:
  std::unique_ptr<TKorvelNews> FKorvelNews;
};

}  // namespace korvel

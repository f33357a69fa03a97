/*
 * Sets up the release channel's credentials and local paths, and loads the news and knowledge-base
 * feeds from disk. Both feeds load together and share one result, NewsLoaded. That flag later
 * decides whether the feed files are good enough to be copied over their backups, so it has to
 * reflect the latest load.
 */
#include "servers/TKorvelDefaultServer.h"

#include <exception>
#include <filesystem>

#include "common/BuildSettings.h"
#include "common/FileUtils.h"
#include "common/KvlLogging.h"
#include "config/Folders.h"
#include "platform/FileIo.h"
#include "servers/ChannelTable.h"

namespace korvel {

namespace {

// Turns an exception from the loader into a plain failure, so that the caller goes on to the
// backups.
bool LoadFeeds(TKorvelNews& news, const std::string& newsXml, const std::string& kbXml) {
  try {
    return news.LoadNewsData(newsXml, kbXml);
  } catch (const std::exception& error) {
    LogInfoFmt("Loading the feeds failed: %s", std::string(error.what()));
    return false;
  }
}

// A file that is present is left alone, even when the other feed caused the failure.
void RestoreIfMissing(const std::string& file, const std::string& backupFile) {
  if (RegularFileExists(file) || !RegularFileExists(backupFile)) return;
  if (!CopyFileTo(backupFile, file, false)) LogInfoFmt("Cannot restore %s from its backup", file);
}

}  // namespace

TKorvelDefaultServer::TKorvelDefaultServer() : FKorvelNews(std::make_unique<TKorvelNews>()) {
  Credentials.ServerName = kReleaseChannelName;
  Credentials.ServerAddress = DefaultServerUrl();
  const std::string folder = GetUserDataFolder();
  SetAppXml(folder + "KorvelApps.xml");
  SetAppXmlBackup(folder + "KorvelBckpApps.xml");
  NewsXml = folder + "KorvelNews.xml";
  NewsXmlBackup = folder + "KorvelBckpNews.xml";
  KBXml = folder + "KnowledgeBase.xml";
  KBXmlBackup = folder + "KorvelBckpKB.xml";
  OldNewsXml = folder + "KorvelOldNews.xml";
}

TKorvelDefaultServer::~TKorvelDefaultServer() = default;

TKorvelNews* TKorvelDefaultServer::LoadNewsFromXml() {
  NewsLoaded = LoadFeeds(*FKorvelNews, NewsXml, KBXml);
  if (NewsLoaded) return FKorvelNews.get();

  // A feed that exists but did not load has been deleted by the loader, so this also covers
  // damaged files; a feed that loaded keeps its newer content.
  RestoreIfMissing(NewsXml, NewsXmlBackup);
  RestoreIfMissing(KBXml, KBXmlBackup);
  // With neither file on disk a second attempt has nothing to read, and NewsLoaded stays false
  // from the first one. The news object is returned all the same, so callers get no null.
  if (RegularFileExists(NewsXml) || RegularFileExists(KBXml)) {
    NewsLoaded = LoadFeeds(*FKorvelNews, NewsXml, KBXml);
  }
  return FKorvelNews.get();
}

}  // namespace korvel

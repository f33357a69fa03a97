/*
 * Keeps the client's settings in memory and mirrors them to an XML file in the user data folder.
 * Loading reads the file over the current values, and a missing or unreadable file leads to
 * defaults that are saved at once. The methods that change the application list save the whole
 * configuration again, not just the changed part. Applications are held in a list that owns them
 * and in a dictionary by name that points into it, so the two must change together. Passwords pass
 * through the platform's data protection on their way to and from the file.
 */
#include "config/TConfiguration.h"

#include <atomic>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <pugixml.hpp>

#include "common/BuildSettings.h"
#include "common/FileUtils.h"
#include "common/MessageDialogs.h"
#include "common/MessageTexts.h"
#include "config/Folders.h"
#include "config/XmlValueReaders.h"
#include "platform/DataProtection.h"
#include "platform/FileIo.h"
#include "platform/KnownFolders.h"
#include "platform/LogonStart.h"

namespace korvel {
namespace {

constexpr const char* kDefaultNewsFile = "KorvelNews.xml";
constexpr const char* kDefaultApplicationsFile = "KorvelApps.xml";
constexpr const char* kDefaultKnowledgeBaseFile = "KnowledgeBase.xml";

// Shared by every instance in the process, so a configuration that is freed and created anew does
// not repeat the warning.
std::atomic<bool> g_writeFailureShown{false};

const char* BoolText(bool value) { return value ? "True" : "False"; }

// An empty text still leaves an empty element behind, so the file has the same elements whatever
// the values are.
void AddText(pugi::xml_node parent, const char* name, const std::string& text) {
  pugi::xml_node child = parent.append_child(name);
  if (!text.empty()) child.text().set(text.c_str());
}

// A non-empty password is stored only in protected form; when no protection key can be had
// nothing is stored rather than the clear text.
void AddPassword(pugi::xml_node parent, const std::string& password) {
  // Appended before the early returns: an empty password, or one that could not be protected,
  // leaves an empty element without the Protected mark.
  pugi::xml_node child = parent.append_child("Password");
  if (password.empty()) return;
  const std::string protectedText = ProtectText(password);
  if (protectedText.empty()) return;
  child.append_attribute("Protected").set_value("1");
  child.text().set(protectedText.c_str());
}

void AddCredentials(pugi::xml_node parent, const TCredentials& credentials) {
  AddText(parent, "ServerAddress", credentials.ServerAddress);
  AddText(parent, "UserName", credentials.UserName);
  AddPassword(parent, credentials.Password);
}

// Text without Protected="1" is taken as it stands, which also covers the default used for a
// missing element. Marked text that cannot be unprotected gives an empty password, not the default
// and not the protected text.
std::string ReadPassword(const pugi::xml_node& element, const std::string& defaultValue) {
  const std::string text = ReadElementText(element, "Password", defaultValue);
  const pugi::xml_node child = element.child("Password");
  if (!child || std::string(child.attribute("Protected").value()) != "1") return text;
  return UnprotectText(text).value_or(std::string());
}

// The current values serve as defaults, so an element missing from the file leaves its field as it
// was. ServerName is not read here.
void ReadCredentials(const pugi::xml_node& element, TCredentials& credentials) {
  credentials.ServerAddress = ReadElementText(element, "ServerAddress", credentials.ServerAddress);
  credentials.UserName = ReadElementText(element, "UserName", credentials.UserName);
  credentials.Password = ReadPassword(element, credentials.Password);
}

}  // namespace

TConfiguration::TConfiguration() = default;

// Asking for the path also creates the folder when it is missing, and may show that folder's
// warning.
std::string TConfiguration::ConfigFilePath() const {
  const std::string folder = GetUserDataFolder();
  return folder.empty() ? std::string() : folder + "config.xml";
}

// The first entry with a name wins and a later one is dropped. The dictionary keeps a plain
// pointer, which stays good when the list grows because only the unique_ptr moves, not the entry.
// It is filled before the move, since entry is null afterwards.
void TConfiguration::AddEntry(std::unique_ptr<TConfiguredApplication> entry) {
  if (ApplicationDictionary.count(entry->Name) != 0) return;
  ApplicationDictionary[entry->Name] = entry.get();
  KorvelApplications.push_back(std::move(entry));
}

bool TConfiguration::LoadConfigData() {
  const std::string path = ConfigFilePath();
  std::error_code error;
  if (path.empty() || !std::filesystem::exists(path, error)) ResetToDefaults();
  // ResetToDefaults has just tried to save, so a first run normally finds the file now, reads it
  // back and returns true. Only when there is still no file does loading stop here, with the
  // defaults in memory.
  if (path.empty() || !std::filesystem::exists(path, error)) return false;
  bool loaded = false;
  try {
    loaded = ReadFile(path);
  } catch (const std::exception&) {
    loaded = false;
  }
  if (loaded) return true;
  // The unreadable file goes before the defaults are saved, so that it is not met again at the
  // next start even if that save fails. The result is false although usable defaults are in place.
  DeleteFileGuarded(path);
  ResetToDefaults();
  return false;
}

bool TConfiguration::ReadFile(const std::string& path) {
  pugi::xml_document document;
  if (!LoadXmlDocument(path, document)) return false;
  const pugi::xml_node root = document.document_element();

  if (const pugi::xml_node net = root.child("NetConfiguration")) {
    const pugi::xml_node news = net.child("News");
    const pugi::xml_node applications = net.child("Applications");
    // Checked before anything is changed. A file without NetConfiguration is accepted and keeps
    // the current network values, but one that has it must hold both sections.
    if (!news || !applications) return false;
    ReadCredentials(news, NewsConf);
    // Must come before the server loop, where AppsConf supplies the user name and password that an
    // application does not name itself.
    ReadCredentials(applications, AppsConf);

    KorvelApplications.clear();
    // The dictionary points at entries the list has just freed, so it has to be emptied before
    // anything looks up a name.
    ApplicationDictionary.clear();
    if (const pugi::xml_node servers = applications.child("ApplicationServers")) {
      for (const pugi::xml_node item : servers.children()) {
        // Comments and stray text are skipped; the element's own name is not checked.
        if (item.type() != pugi::node_element) continue;
        auto entry = std::make_unique<TConfiguredApplication>();
        entry->Name = ReadAttributeText(item, "Name", "");
        entry->Credentials.ServerName = ReadElementText(item, "ServerName", AppsConf.ServerName);
        // Unlike the user name and password, a missing address is not filled in from AppsConf.
        entry->Credentials.ServerAddress = ReadElementText(item, "ServerAddress", "");
        entry->Credentials.UserName = ReadElementText(item, "UserName", AppsConf.UserName);
        entry->Credentials.Password = ReadPassword(item, AppsConf.Password);
        entry->SilentUpdateCredentials.CopyFrom(entry->Credentials);
        AddEntry(std::move(entry));
      }
    }
    NewsFileName = ReadElementText(net, "NewsFile", kDefaultNewsFile);
    ApplicationsFileName = ReadElementText(net, "ApplicationsFile", kDefaultApplicationsFile);
    KnowledgeBaseFileName = ReadElementText(net, "KnowledgeBase", kDefaultKnowledgeBaseFile);
  }

  AutoUpdate = ReadElementBool(root, "AutoUpdate", AutoUpdate);
  Repository = WithTrailingSlash(ReadElementText(root, "Repository", Repository));
  FirstRun = ReadElementBool(root, "FirstRun", FirstRun);

  if (const pugi::xml_node layout = root.child("DisplayLayout")) {
    Layout_WindowX = ReadElementInteger(layout, "WindowX", Layout_WindowX);
    Layout_WindowY = ReadElementInteger(layout, "WindowY", Layout_WindowY);
    Layout_WindowWidth = ReadElementInteger(layout, "WindowWidth", Layout_WindowWidth);
    Layout_WindowHeight = ReadElementInteger(layout, "WindowHeight", Layout_WindowHeight);
    LayoutCol_NewsKeep = ReadElementInteger(layout, "ColNewsKeep", LayoutCol_NewsKeep);
    LayoutCol_NewsSubject = ReadElementInteger(layout, "ColNewsSubject", LayoutCol_NewsSubject);
    LayoutCol_NewsCategory = ReadElementInteger(layout, "ColNewsCategory", LayoutCol_NewsCategory);
    LayoutCol_NewsDate = ReadElementInteger(layout, "ColNewsDate", LayoutCol_NewsDate);
  }
  return true;
}

// The document is built completely in memory before the file is touched, so an exception on the
// way leaves the old file as it was. Element names must match those in ReadFile, or a saved value
// silently falls back to its default at the next load.
bool TConfiguration::WriteConfigData() {
  bool written = false;
  try {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node root = document.append_child("Configuration");

    pugi::xml_node net = root.append_child("NetConfiguration");
    AddCredentials(net.append_child("News"), NewsConf);
    pugi::xml_node applications = net.append_child("Applications");
    AddCredentials(applications, AppsConf);
    pugi::xml_node servers = applications.append_child("ApplicationServers");
    for (const auto& entry : KorvelApplications) {
      pugi::xml_node item = servers.append_child("Applications");
      item.append_attribute("Name").set_value(entry->Name.c_str());
      AddText(item, "ServerName", entry->Credentials.ServerName);
      // These three elements are written empty: for each application the file keeps the name and
      // ServerName, while the other credentials live in memory only.
      item.append_child("ServerAddress");
      item.append_child("UserName");
      item.append_child("Password");
    }
    AddText(net, "NewsFile", NewsFileName);
    AddText(net, "ApplicationsFile", ApplicationsFileName);
    AddText(net, "KnowledgeBase", KnowledgeBaseFileName);

    AddText(root, "AutoUpdate", BoolText(AutoUpdate));
    AddText(root, "Repository", Repository);
    AddText(root, "FirstRun", BoolText(FirstRun));
    pugi::xml_node layout = root.append_child("DisplayLayout");
    const std::pair<const char*, std::int32_t> values[] = {
        {"WindowX", Layout_WindowX},           {"WindowY", Layout_WindowY},
        {"WindowWidth", Layout_WindowWidth},   {"WindowHeight", Layout_WindowHeight},
        {"ColNewsKeep", LayoutCol_NewsKeep},   {"ColNewsSubject", LayoutCol_NewsSubject},
        {"ColNewsCategory", LayoutCol_NewsCategory}, {"ColNewsDate", LayoutCol_NewsDate}};
    for (const auto& [name, value] : values) AddText(layout, name, std::to_string(value));

    std::ostringstream text;
    document.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string path = ConfigFilePath();
    // The file holds protected passwords: readable by the user alone.
    written = !path.empty() && MakeFolders(FolderOf(path), 0700) &&
              WriteFileAtomically(path, text.str(), 0600);
  } catch (const std::exception&) {
    written = false;
  }
  // The exchange runs only after a failure and returns the old flag, so the first failed save
  // shows the warning and later ones are reported by the return value alone.
  if (!written && !g_writeFailureShown.exchange(true)) {
    ShowWarningMessage(MessageTexts().CannotSaveConfiguration, MessageTexts().ApplicationTitle);
  }
  return written;
}

void TConfiguration::AddApplications(const std::vector<TConfiguredApplication>& apps) {
  bool added = false;
  for (const auto& app : apps) {
    // Also catches a name that occurs twice in apps, because AddEntry has registered the first one
    // by then.
    if (ApplicationDictionary.count(app.Name) != 0) continue;
    auto entry = std::make_unique<TConfiguredApplication>();
    entry->Name = app.Name;
    entry->Credentials.CopyFrom(app.Credentials);
    AddEntry(std::move(entry));
    added = true;
  }
  // Nothing is written when every name was already known.
  if (added) WriteConfigData();
}

// Changes known applications only; a name missing from the dictionary is ignored, not added. The
// file is written even when nothing matched.
void TConfiguration::UpdateApplicationsConfig(const std::vector<TConfiguredApplication>& apps) {
  for (const auto& app : apps) {
    const auto found = ApplicationDictionary.find(app.Name);
    if (found != ApplicationDictionary.end()) found->second->Credentials.CopyFrom(app.Credentials);
  }
  WriteConfigData();
}

void TConfiguration::ResetToDefaults() {
  const std::string server = DefaultServerUrl();
  NewsConf.ServerAddress = server;
  AppsConf.ServerAddress = server;
  NewsConf.UserName.clear();
  NewsConf.Password.clear();
  AppsConf.UserName.clear();
  AppsConf.Password.clear();
  NewsFileName = kDefaultNewsFile;
  ApplicationsFileName = kDefaultApplicationsFile;
  KnowledgeBaseFileName = kDefaultKnowledgeBaseFile;
  AutoUpdate = true;
  // May show a warning and return an empty string when the folder cannot be had; the remaining
  // defaults are still set and saved.
  Repository = GetSharedCacheFolder();
  FirstRun = true;
  Layout_WindowX = 150;
  Layout_WindowY = 150;
  Layout_WindowWidth = 600;
  Layout_WindowHeight = 480;
  LayoutCol_NewsKeep = 50;
  LayoutCol_NewsSubject = 270;
  LayoutCol_NewsCategory = 150;
  LayoutCol_NewsDate = 150;
  // LoadConfigData relies on this save: it looks for the file again right after the reset.
  WriteConfigData();
}

// The call below is qualified because the plain name would find this one-argument member and hide
// the free function.
void TConfiguration::ApplyRunAtLogon(bool enabled) {
  ::korvel::ApplyRunAtLogon(enabled, ExecutablePath());
}

// Arms the warning again, so that the next failed save shows it.
void TConfiguration::ResetWriteWarningForTesting() { g_writeFailureShown = false; }

}  // namespace korvel

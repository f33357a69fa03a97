// The per-user settings of the client and the file config.xml that holds them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/TConfiguredApplication.h"
#include "config/TCredentials.h"

namespace korvel {

// Used from the interface thread only; workers get copies of the values they need.
class TConfiguration {
 public:
  // Empty credentials, no applications; strings empty, booleans false, integers 0.
  TConfiguration();
  TConfiguration(const TConfiguration&) = delete;
  TConfiguration& operator=(const TConfiguration&) = delete;

  TCredentials NewsConf;
  TCredentials AppsConf;
  bool AutoUpdate = false;
  std::string Repository;  // ends with '/' after loading, unless empty
  bool FirstRun = false;
  std::string NewsFileName;
  std::string ApplicationsFileName;
  std::string KnowledgeBaseFileName;
  std::int32_t Layout_WindowX = 0;
  std::int32_t Layout_WindowY = 0;
  std::int32_t Layout_WindowWidth = 0;
  std::int32_t Layout_WindowHeight = 0;
  std::int32_t LayoutCol_NewsKeep = 0;
  std::int32_t LayoutCol_NewsSubject = 0;
  std::int32_t LayoutCol_NewsCategory = 0;
  std::int32_t LayoutCol_NewsDate = 0;
  // One entry per application with a server choice, in file order; names unique.
  std::vector<std::unique_ptr<TConfiguredApplication>> KorvelApplications;
  // Every entry of KorvelApplications under its exact Name (not owning).
  std::map<std::string, TConfiguredApplication*> ApplicationDictionary;

  // "config.xml" in the user data folder; empty when that folder cannot be had.
  std::string ConfigFilePath() const;

  // Reads config.xml, writing the defaults first when it is missing. An unreadable file is
  // deleted and replaced by the defaults (no message). False when the defaults were used.
  bool LoadConfigData();
  // Writes the whole object to config.xml (through a temporary file and a rename). On failure
  // warns "Cannot save configuration." once per run and returns false; the values stay.
  bool WriteConfigData();

  // Adds an entry (Name and a copy of Credentials) for every application whose name is not
  // stored yet, and writes the file when something was added.
  void AddApplications(const std::vector<TConfiguredApplication>& apps);
  // Copies the credentials of every stored application found in apps, then always writes.
  void UpdateApplicationsConfig(const std::vector<TConfiguredApplication>& apps);
  // Sets every default (the application entries stay) and writes the file.
  void ResetToDefaults();
  // Creates or removes the log-on start of the running client (started with " -s"). Loading
  // never calls it: only an interactive run may make the running binary the one started at
  // log-on, so the run modes decide when.
  void ApplyRunAtLogon(bool enabled);

  // Makes the next write failure warn again (tests).
  static void ResetWriteWarningForTesting();

 private:
  void AddEntry(std::unique_ptr<TConfiguredApplication> entry);
  bool ReadFile(const std::string& path);
};

}  // namespace korvel

// Process-wide access to the configuration, the process lock and the singleton registry.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/TConfiguration.h"

namespace korvel {

// Base of objects kept in the singleton registry.
class TSingletonObject {
 public:
  virtual ~TSingletonObject() = default;
};

// Instances by class name, looked up in name order; freed last-registered first.
class TSingletonList {
 public:
  ~TSingletonList();
  // Keeps instance under className unless that name is taken; returns the registered one.
  TSingletonObject* Register(const std::string& className, std::unique_ptr<TSingletonObject> instance);
  // The instance registered under className, or null.
  TSingletonObject* Find(const std::string& className) const;
  // Frees every instance, the last registered first.
  void Clear();

 private:
  std::map<std::string, TSingletonObject*> m_byName;
  std::vector<std::unique_ptr<TSingletonObject>> m_inOrder;
};

class AppContext {
 public:
  AppContext() = delete;

  // The process's configuration, created and loaded on the first call (with FirstRun and
  // AutoUpdate on and the shared cache folder as repository before the file is read).
  // Interface thread only.
  static TConfiguration& Configuration();
  // Frees the configuration (the main window does when it goes); the next call of
  // Configuration creates and loads a new one.
  static void FreeConfiguration();

  // The process-wide critical section; it guards the singleton registry.
  static void Lock();
  static void Unlock();

  // The registry; lookups and registrations go through these, under the lock.
  static TSingletonObject* RegisterSingleton(const std::string& className,
                                             std::unique_ptr<TSingletonObject> instance);
  static TSingletonObject* FindSingleton(const std::string& className);
};

// The download cache: the configured repository followed by "KorvelCache/" (the shared cache
// folder stands in for an empty repository), moved to the per-user cache when it lies in a
// shared cache others can change (TrustedCacheFolder); empty when no folder can be had.
std::string GetKorvelCacheDir();

}  // namespace korvel

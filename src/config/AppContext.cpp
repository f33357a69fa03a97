#include "config/AppContext.h"

#include "config/Folders.h"

namespace korvel {
namespace {

std::recursive_mutex& ProcessLock() {
  static std::recursive_mutex lock;
  return lock;
}

TSingletonList& Singletons() {
  static TSingletonList list;
  return list;
}

std::unique_ptr<TConfiguration>& ConfigurationSlot() {
  static std::unique_ptr<TConfiguration> configuration;
  return configuration;
}

}  // namespace

TSingletonList::~TSingletonList() { Clear(); }

TSingletonObject* TSingletonList::Register(const std::string& className,
                                           std::unique_ptr<TSingletonObject> instance) {
  if (const auto found = m_byName.find(className); found != m_byName.end()) return found->second;
  TSingletonObject* registered = instance.get();
  m_byName[className] = registered;
  m_inOrder.push_back(std::move(instance));
  return registered;
}

TSingletonObject* TSingletonList::Find(const std::string& className) const {
  const auto found = m_byName.find(className);
  return found == m_byName.end() ? nullptr : found->second;
}

void TSingletonList::Clear() {
  m_byName.clear();
  while (!m_inOrder.empty()) m_inOrder.pop_back();
}

TConfiguration& AppContext::Configuration() {
  auto& slot = ConfigurationSlot();
  if (!slot) {
    auto configuration = std::make_unique<TConfiguration>();
    configuration->FirstRun = true;
    configuration->AutoUpdate = true;
    configuration->Repository = GetSharedCacheFolder();
    slot = std::move(configuration);
    slot->LoadConfigData();
  }
  return *slot;
}

void AppContext::FreeConfiguration() { ConfigurationSlot().reset(); }

void AppContext::Lock() { ProcessLock().lock(); }

void AppContext::Unlock() { ProcessLock().unlock(); }

TSingletonObject* AppContext::RegisterSingleton(const std::string& className,
                                                std::unique_ptr<TSingletonObject> instance) {
  std::lock_guard lock(ProcessLock());
  return Singletons().Register(className, std::move(instance));
}

TSingletonObject* AppContext::FindSingleton(const std::string& className) {
  std::lock_guard lock(ProcessLock());
  return Singletons().Find(className);
}

std::string GetKorvelCacheDir() {
  std::string repository = AppContext::Configuration().Repository;
  if (repository.empty()) repository = GetSharedCacheFolder();
  if (repository.empty()) return {};
  if (repository.back() != '/') repository += '/';
  // The stored repository may name the shared cache that was trusted when it was written.
  return TrustedCacheFolder(repository + "KorvelCache/");
}

}  // namespace korvel

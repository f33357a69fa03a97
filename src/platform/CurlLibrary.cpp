#include "platform/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace korvel {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

std::mutex g_mutex;
int g_leases = 0;
void* g_library = nullptr;
TCurlApi g_api{};
void (*g_cleanup)() = nullptr;

template <typename TFunction>
bool Resolve(TFunction& function, const char* name) {
  function = reinterpret_cast<TFunction>(::dlsym(g_library, name));
  return function != nullptr;
}

bool Load() {
  g_library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (g_library == nullptr) {
    // The log lives above this layer; standard error is what is left here.
    std::fprintf(stderr, "Cannot load %s: %s\n", kLibraryName, ::dlerror());
    return false;
  }
  CURLcode (*globalInit)(long) = nullptr;
  const bool complete = Resolve(globalInit, "curl_global_init") &&
                        Resolve(g_cleanup, "curl_global_cleanup") &&
                        Resolve(g_api.EasyInit, "curl_easy_init") &&
                        Resolve(g_api.EasyCleanup, "curl_easy_cleanup") &&
                        Resolve(g_api.EasyReset, "curl_easy_reset") &&
                        Resolve(g_api.EasySetopt, "curl_easy_setopt") &&
                        Resolve(g_api.EasyPerform, "curl_easy_perform") &&
                        Resolve(g_api.EasyGetinfo, "curl_easy_getinfo") &&
                        Resolve(g_api.EasyStrerror, "curl_easy_strerror") &&
                        Resolve(g_api.SlistAppend, "curl_slist_append") &&
                        Resolve(g_api.SlistFreeAll, "curl_slist_free_all");
  if (!complete || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "%s cannot be used: a function is missing or it does not start\n",
                 kLibraryName);
    ::dlclose(g_library);
    g_library = nullptr;
    return false;
  }
  return true;
}

}  // namespace

TCurlLease::TCurlLease() : m_api(nullptr) {
  std::lock_guard lock(g_mutex);
  if (g_leases == 0 && !Load()) return;
  ++g_leases;
  m_api = &g_api;
}

TCurlLease::~TCurlLease() {
  if (m_api == nullptr) return;
  std::lock_guard lock(g_mutex);
  if (--g_leases > 0) return;
  g_cleanup();
  ::dlclose(g_library);
  g_library = nullptr;
}

bool CurlLibraryLoaded() {
  std::lock_guard lock(g_mutex);
  return g_leases > 0;
}

}  // namespace korvel

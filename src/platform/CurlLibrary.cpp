/*
 * Loads libcurl at run time when the first lease asks for it and unloads it from a background
 * thread after a spell without leases. All leases share one process-wide state with a count, the
 * function table and the time the count last fell to zero. The last lease to end starts the thread
 * or wakes the one already running, which waits, rechecks and finally unloads. Changes to that
 * state are made under its mutex, loading and unloading included.
 */
#include "platform/CurlLibrary.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace korvel {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

// The fields are changed only with Mutex held. Lease holders read Api without it, which works
// because Load writes the table only while Library is null, and Library stays set as long as a
// lease counts.
struct TLibraryState {
  std::mutex Mutex;
  std::condition_variable Changed;
  int Leases = 0;
  void* Library = nullptr;
  TCurlApi Api{};
  void (*Cleanup)() = nullptr;
  bool ReaperRunning = false;
  std::chrono::steady_clock::time_point IdleSince;
  std::chrono::milliseconds IdleBeforeUnload{5000};
};

// Never destroyed: the thread that unloads the library may still wait on it while the program's
// statics are torn down.
TLibraryState& State() {
  static auto* const state = new TLibraryState();
  return *state;
}

template <typename TFunction>
bool Resolve(void* library, TFunction& function, const char* name) {
  function = reinterpret_cast<TFunction>(::dlsym(library, name));
  return function != nullptr;
}

// Call with Mutex held. Library is set only at the very end, so a non-null Library means every
// function was found and the global start succeeded.
bool Load(TLibraryState& state) {
  void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // The log lives above this layer; standard error is what is left here.
    std::fprintf(stderr, "Cannot load %s: %s\n", kLibraryName, ::dlerror());
    return false;
  }
  TCurlApi& api = state.Api;
  CURLcode (*globalInit)(long) = nullptr;
  // The chain stops at the first missing name; the pointers after it then keep old values, which
  // is why the table must not be used after a failure.
  const bool complete = Resolve(library, globalInit, "curl_global_init") &&
                        Resolve(library, state.Cleanup, "curl_global_cleanup") &&
                        Resolve(library, api.EasyInit, "curl_easy_init") &&
                        Resolve(library, api.EasyCleanup, "curl_easy_cleanup") &&
                        Resolve(library, api.EasyReset, "curl_easy_reset") &&
                        Resolve(library, api.EasySetopt, "curl_easy_setopt") &&
                        Resolve(library, api.EasyPerform, "curl_easy_perform") &&
                        Resolve(library, api.EasyGetinfo, "curl_easy_getinfo") &&
                        Resolve(library, api.EasyStrerror, "curl_easy_strerror") &&
                        Resolve(library, api.SlistAppend, "curl_slist_append") &&
                        Resolve(library, api.SlistFreeAll, "curl_slist_free_all");
  if (!complete || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    std::fprintf(stderr, "%s cannot be used: a function is missing or it does not start\n",
                 kLibraryName);
    ::dlclose(library);
    return false;
  }
  state.Library = library;
  return true;
}

// Unloads the library once it has gone unused for IdleBeforeUnload, so that the requests of one
// operation, which follow each other closely, do not load it again each time.
void UnloadWhenIdle() {
  TLibraryState& state = State();
  std::unique_lock lock(state.Mutex);
  // Conditions are tested afresh after each wait, because a wake-up may be spurious or a new lease
  // may have come meanwhile.
  while (state.Library != nullptr) {
    if (state.Leases > 0) {
      state.Changed.wait(lock);
      continue;
    }
    // Worked out anew on each pass: with 5 s of idle time, a lease ending at 0 s and another at 4
    // s move the unloading from 5 s to 9 s.
    const auto due = state.IdleSince + state.IdleBeforeUnload;
    if (std::chrono::steady_clock::now() < due) {
      state.Changed.wait_until(lock, due);
      continue;
    }
    // Must come before dlclose, as the function lives in the library. A lease requested now waits
    // for the mutex and then loads afresh.
    state.Cleanup();
    ::dlclose(state.Library);
    state.Library = nullptr;
  }
  // Cleared under the same lock that saw Library become null, so the next last lease to end knows
  // that it must start a new thread.
  state.ReaperRunning = false;
}

}  // namespace

TCurlLease::TCurlLease() : m_api(nullptr) {
  TLibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  // A failed load leaves m_api null and the count untouched, so the destructor has nothing to give
  // back; the next lease tries again.
  if (state.Library == nullptr && !Load(state)) return;
  ++state.Leases;
  m_api = &state.Api;
}

TCurlLease::~TCurlLease() {
  if (m_api == nullptr) return;
  TLibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  if (--state.Leases > 0) return;
  state.IdleSince = std::chrono::steady_clock::now();
  if (state.ReaperRunning) {
    // The thread may be waiting without a time limit for the count to reach zero.
    state.Changed.notify_all();
  } else {
    state.ReaperRunning = true;
    std::thread(UnloadWhenIdle).detach();
  }
}

bool CurlLibraryLoaded() {
  TLibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  return state.Library != nullptr;
}

void SetCurlIdleTimeBeforeUnload(std::chrono::milliseconds idle) {
  TLibraryState& state = State();
  std::lock_guard lock(state.Mutex);
  state.IdleBeforeUnload = idle;
  // Wakes a waiting thread so that it works out its deadline with the new idle time.
  state.Changed.notify_all();
}

}  // namespace korvel

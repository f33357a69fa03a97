// The HTTP transfer library, loaded while something transfers and unloaded once nothing has for
// a few seconds: a client that waits in the notification area for hours does not keep it and the
// two dozen libraries it brings (TLS, Kerberos, LDAP, ...) in memory between its refreshes.
#pragma once

#include <curl/curl.h>

#include <chrono>

namespace korvel {

// The library's functions this program calls.
struct TCurlApi {
  CURL* (*EasyInit)();
  void (*EasyCleanup)(CURL*);
  void (*EasyReset)(CURL*);
  CURLcode (*EasySetopt)(CURL*, CURLoption, ...);
  CURLcode (*EasyPerform)(CURL*);
  CURLcode (*EasyGetinfo)(CURL*, CURLINFO, ...);
  const char* (*EasyStrerror)(CURLcode);
  curl_slist* (*SlistAppend)(curl_slist*, const char*);
  void (*SlistFreeAll)(curl_slist*);
};

// Keeps the library loaded while it lives: the first lease loads and initialises it; once the
// last one has ended and none followed for a few seconds, it is cleaned up and unloaded. Safe
// from any thread; handles made through a lease must be cleaned up before it ends.
class TCurlLease {
 public:
  TCurlLease();
  ~TCurlLease();
  TCurlLease(const TCurlLease&) = delete;
  TCurlLease& operator=(const TCurlLease&) = delete;

  // Null when the library cannot be loaded (the reason goes to standard error).
  const TCurlApi* Api() const { return m_api; }

 private:
  const TCurlApi* m_api;
};

// Whether the library is loaded now, and how long it stays loaded without a lease (tests).
bool CurlLibraryLoaded();
void SetCurlIdleTimeBeforeUnload(std::chrono::milliseconds idle);

}  // namespace korvel

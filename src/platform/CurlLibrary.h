// The HTTP transfer library, loaded while something transfers and unloaded afterwards: a client
// that waits in the notification area for hours does not keep it and the two dozen libraries it
// brings (TLS, Kerberos, LDAP, ...) in memory between its refreshes.
#pragma once

#include <curl/curl.h>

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

// Keeps the library loaded while it lives: the first lease loads and initialises it, the last
// one to end cleans it up and unloads it. Safe from any thread; handles made through a lease
// must be cleaned up before it ends.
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

// True while some lease holds the library (tests of the unloading).
bool CurlLibraryLoaded();

}  // namespace korvel

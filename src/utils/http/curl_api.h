// libcurl's functions, loaded the first time they are wanted. Linked, the library and the two dozen
// it pulls in (TLS, Kerberos, LDAP, SSH, IDN) were loaded and relocated by every start, and kept
// megabytes resident, in runs that mostly make no request at all.
#pragma once

#include <curl/curl.h>

#include "utils/result.h"

namespace vemra::http {

struct CurlApi {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_share_strerror) share_strerror;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_strerror) url_strerror;
  decltype(&::curl_free) free;
};

// The functions, with curl_global_init done; loaded once for the process, from any thread. When
// the library cannot be loaded or lacks a function, the error says so, the same on every call.
Result<const CurlApi*> curl_api();

}  // namespace vemra::http

/*
 * Fills one table of libcurl entry points for the HTTP code to call through, and runs curl's
 * global initialisation before handing it out. On Windows the table takes the addresses of linked
 * functions; elsewhere each is looked up by name in a library opened at run time. Either way
 * load_and_init_curl() gets a complete table or an error, and curl_api() keeps that outcome in a
 * local static, so a failed load is not tried again.
 */
#include "utils/http/curl_api.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

#include <string>
#include <type_traits>

namespace vemra::http {
namespace {

#if defined(_WIN32)

Result<CurlApi> load_curl() {
  // Aggregate initialisation goes by position, so this order must stay that of CurlApi's members.
  return CurlApi{&::curl_global_init,   &::curl_easy_init,     &::curl_easy_cleanup,  &::curl_easy_setopt,
                 &::curl_easy_getinfo,  &::curl_easy_perform,  &::curl_easy_strerror, &::curl_slist_append,
                 &::curl_slist_free_all, &::curl_share_init,   &::curl_share_setopt,  &::curl_share_cleanup,
                 &::curl_share_strerror, &::curl_url,          &::curl_url_set,       &::curl_url_get,
                 &::curl_url_cleanup,   &::curl_url_strerror,  &::curl_free};
}

#else

// The library named by the build (the one the headers belong to); the handle is never closed.
Result<CurlApi> load_curl() {
  // RTLD_NOW resolves the library's own symbols here, so an unresolved function fails the load
  // instead of a later call.
  void* library = ::dlopen(VEMRA_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = ::dlerror();
    return Error("could not load " VEMRA_CURL_LIBRARY ": " + std::string(why != nullptr ? why : "unknown error"));
  }
  std::string missing;
  auto find = [&](auto& slot, const char* name) {
    // The slot's own type drives the cast, giving each pointer the signature from curl's headers.
    // Only the first missing name is kept for the message.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(::dlsym(library, name));
    if (slot == nullptr && missing.empty()) missing = name;
  };
  CurlApi api{};
  find(api.global_init, "curl_global_init");
  find(api.easy_init, "curl_easy_init");
  find(api.easy_cleanup, "curl_easy_cleanup");
  find(api.easy_setopt, "curl_easy_setopt");
  find(api.easy_getinfo, "curl_easy_getinfo");
  find(api.easy_perform, "curl_easy_perform");
  find(api.easy_strerror, "curl_easy_strerror");
  find(api.slist_append, "curl_slist_append");
  find(api.slist_free_all, "curl_slist_free_all");
  find(api.share_init, "curl_share_init");
  find(api.share_setopt, "curl_share_setopt");
  find(api.share_cleanup, "curl_share_cleanup");
  find(api.share_strerror, "curl_share_strerror");
  find(api.url, "curl_url");
  find(api.url_set, "curl_url_set");
  find(api.url_get, "curl_url_get");
  find(api.url_cleanup, "curl_url_cleanup");
  find(api.url_strerror, "curl_url_strerror");
  find(api.free, "curl_free");
  if (!missing.empty()) return Error(std::string(VEMRA_CURL_LIBRARY " has no ") + missing);
  return api;
}

#endif

Result<CurlApi> load_and_init_curl() {
  VEMRA_TRY_ASSIGN(CurlApi api, load_curl());
  // Must precede the first easy or share handle; running inside the static's initialiser, it
  // happens on one thread only.
  const CURLcode global = api.global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) return Error(api.easy_strerror(global));
  return api;
}

}  // namespace

Result<const CurlApi*> curl_api() {
  // Made once; concurrent first callers wait for it.
  static const Result<CurlApi> loaded = load_and_init_curl();
  if (!loaded.ok()) return loaded.error();
  return &loaded.value();
}

}  // namespace vemra::http

/*
 * Resolves libcurl's functions by name at run time into one table of pointers, and hands the table
 * out once the library's global initialisation has succeeded. JxPortCurl keeps the answer of its
 * first call, so a failure lasts too: later calls get the same null without another try.
 */
#include "port/jx_port_curl.h"

#include "port/jx_port_lazylib.h"

namespace {

const Jx_PortCurl* Load() {
  // Static because callers keep using the returned pointer after this function ends.
  static Jx_PortCurl api;
  // Stays out of the table, being needed just once, below; decltype reads the type from the header
  // without creating a link-time reference to libcurl.
  decltype(&::curl_global_init) globalInit = nullptr;
  const bool ok = JxPortLoadEntries(
      "libcurl.so.4",
      {JxPortEntry("curl_global_init", globalInit), JxPortEntry("curl_easy_init", api.easy_init),
       JxPortEntry("curl_easy_setopt", api.easy_setopt), JxPortEntry("curl_easy_perform", api.easy_perform),
       JxPortEntry("curl_easy_getinfo", api.easy_getinfo), JxPortEntry("curl_easy_cleanup", api.easy_cleanup),
       JxPortEntry("curl_easy_reset", api.easy_reset), JxPortEntry("curl_easy_send", api.easy_send),
       JxPortEntry("curl_easy_recv", api.easy_recv), JxPortEntry("curl_slist_append", api.slist_append),
       JxPortEntry("curl_slist_free_all", api.slist_free_all), JxPortEntry("curl_url", api.url),
       JxPortEntry("curl_url_set", api.url_set), JxPortEntry("curl_url_get", api.url_get),
       JxPortEntry("curl_url_cleanup", api.url_cleanup), JxPortEntry("curl_free", api.free),
       JxPortEntry("curl_multi_init", api.multi_init), JxPortEntry("curl_multi_setopt", api.multi_setopt),
       JxPortEntry("curl_multi_add_handle", api.multi_add_handle),
       JxPortEntry("curl_multi_remove_handle", api.multi_remove_handle),
       JxPortEntry("curl_multi_perform", api.multi_perform), JxPortEntry("curl_multi_poll", api.multi_poll),
       JxPortEntry("curl_multi_wakeup", api.multi_wakeup),
       JxPortEntry("curl_multi_info_read", api.multi_info_read),
       JxPortEntry("curl_multi_cleanup", api.multi_cleanup), JxPortEntry("curl_share_init", api.share_init),
       JxPortEntry("curl_share_setopt", api.share_setopt), JxPortEntry("curl_share_cleanup", api.share_cleanup),
       JxPortEntry("curl_getdate", api.getdate)});
  // The test of ok comes first: after a failed load globalInit may still be null, and the short
  // circuit skips the call.
  if (!ok || globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
  return &api;
}

}  // namespace

const Jx_PortCurl* JxPortCurl() {
  // A function-local static: loaded once, and every thread that asks while
  // it loads waits for the same answer.
  static const Jx_PortCurl* const api = Load();
  return api;
}

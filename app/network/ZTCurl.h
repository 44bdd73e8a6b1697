#pragma once
// libcurl with this application's defaults. Included by .cpp files only: it brings curl.h.

#include <curl/curl.h>

#include <memory>
#include <optional>

#include "network/ZTNetworkProxy.h"

struct ZTCurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ZTCurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using ZTCurlPtr = std::unique_ptr<CURL, ZTCurlDeleter>;
using ZTCurlListPtr = std::unique_ptr<curl_slist, ZTCurlListDeleter>;

// A new easy handle (the library initialised once per process): TLS verification on, redirects
// followed, no signals, no verbose output, and the proxy applied (ZTApplyCurlProxy).
ZTCurlPtr ZTNewCurl(const std::string& url, const std::optional<ZTNetworkProxy>& proxy);
// Without a record, or with no kind enabled: direct, whatever the environment says. Otherwise the
// record's proxy URL, with its credentials for the proxy alone.
void ZTApplyCurlProxy(CURL* curl, const std::optional<ZTNetworkProxy>& proxy);

#pragma once
// Opening links in the user's browser.
// Threads: main thread.

#include <QString>

#include <functional>

// Opens an http or https URL in the default browser after the tracking hook (set by the
// application shell) has added its parameters for the page tag and the link-click event "licl".
// Any other scheme, or a URL that does not parse, is refused and logged. Answers whether the
// URL was handed to the browser.
bool ZTOpenTrackedLinkClick(const QString& url, const QString& pageTag);

// The shell's tracking parameters: (url, page tag, event code) -> the URL to open. Without a
// hook the URL opens as it is. Answers the previous hook.
using ZTLinkTrackingHook = std::function<QString(const QString&, const QString&, const QString&)>;
ZTLinkTrackingHook ZTSetLinkTrackingHook(ZTLinkTrackingHook hook);

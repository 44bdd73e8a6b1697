/*
 * Opens a link in the browser only if it is a web address, checked both before and after the
 * installed hook rewrites it.
 */
#include "ZTOpenLink.h"

#include <QDesktopServices>
#include <QUrl>

#include "ZTUtilities.h"

namespace {

ZTLinkTrackingHook& Hook() {
  static ZTLinkTrackingHook hook;
  return hook;
}

bool IsWebUrl(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace

ZTLinkTrackingHook ZTSetLinkTrackingHook(ZTLinkTrackingHook hook) {
  // Moving leaves the old function in an unspecified state, so it must be assigned anew at once;
  // an empty hook turns rewriting off.
  ZTLinkTrackingHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

bool ZTOpenTrackedLinkClick(const QString& text, const QString& pageTag) {
  // Links come from resource files and tips: only web pages may open, never local files or
  // other handlers.
  if (!IsWebUrl(QUrl(text, QUrl::StrictMode))) {
    ZTLogPrint(2, __FILE__, __LINE__, "link refused: %s", qPrintable(text));
    return false;
  }
  const QString tracked = Hook() ? Hook()(text, pageTag, QStringLiteral("licl")) : text;
  const QUrl url(tracked, QUrl::StrictMode);
  // The hook may return any text, so its result passes the same check.
  if (!IsWebUrl(url)) {
    ZTLogPrint(2, __FILE__, __LINE__, "link refused: %s", qPrintable(tracked));
    return false;
  }
  return QDesktopServices::openUrl(url);
}

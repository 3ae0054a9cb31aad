/*
 * Hands a URL to the desktop only when it is valid, names a host and has the scheme http or https;
 * otherwise returns false.
 */
#include "presentation/features/shell/update/desktop_url_opener.h"

#include <QDesktopServices>

namespace qiv {

bool DesktopUrlOpener::isWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

bool DesktopUrlOpener::openUrl(const QUrl& url) {
  if (!isWebAddress(url)) return false;
  return QDesktopServices::openUrl(url);
}

}  // namespace qiv

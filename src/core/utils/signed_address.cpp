/*
 * Judges an address by its text alone: QHostAddress parses literals and looks nothing up, so among
 * names only localhost passes over http.
 */
#include "core/utils/signed_address.h"

#include <QHostAddress>
#include <QUrl>

namespace qiv {

bool isFetchableSignedAddress(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  if (address.scheme() == u"https") return true;
  if (address.scheme() != u"http") return false;
  const QString host = address.host();
  return host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
}

}  // namespace qiv

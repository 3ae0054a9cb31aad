#pragma once

#include "domain/update/update_service.h"

namespace qiv {

// Opens web addresses in the system's browser; only http and https
// addresses, so that no address from the network starts a program or opens
// a local file.
class DesktopUrlOpener : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override;
  static bool isWebAddress(const QUrl& url);
};

}  // namespace qiv

#pragma once

#include "domain/update/update_service.h"

#include <QList>
#include <QUrl>

namespace qiv::test {

// Keeps the web addresses the app asks the browser to open, and says they opened.
class RecordingUrlOpener : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override {
    opened.append(url);
    return true;
  }
  QList<QUrl> opened;
};

}  // namespace qiv::test

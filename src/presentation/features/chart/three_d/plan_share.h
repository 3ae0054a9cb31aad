#pragma once

// Pictures handed to the operating system's share: written into a small
// folder of the app's own (health data in the clear, so it is emptied at
// start and at sign-out, and each share replaces its own file), then given
// to the platform.

#include "core/files/app_share_dir.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace qiv {

// The platform's share of one file.
class FileShare {
 public:
  virtual ~FileShare() = default;
  // False when the platform could not take it.
  virtual bool share(const QString& path, const QString& mimeType) = 0;
};

// Windows shows the file in Explorer; elsewhere the folder opens.
class DesktopFileShare : public FileShare {
 public:
  bool share(const QString& path, const QString& mimeType) override;
};

// Keeps what was handed over (tests).
class RecordingFileShare : public FileShare {
 public:
  bool share(const QString& path, const QString& mimeType) override {
    shared << path + u'|' + mimeType;
    return ok;
  }
  QStringList shared;
  bool ok = true;
};

}  // namespace qiv

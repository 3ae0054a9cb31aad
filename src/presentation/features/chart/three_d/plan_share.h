#pragma once

// Pictures handed to the operating system's share: written into a small
// folder of the app's own (health data in the clear, so it is emptied at
// start and at sign-out, and each share replaces its own file), then given
// to the platform.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace qiv {

class AppShareDir {
 public:
  // `folder` answers the folder's path (created on the first write).
  explicit AppShareDir(std::function<QString()> folder) : folder_(std::move(folder)) {}

  QString path() const { return folder_(); }
  // Writes `name` (replacing a file of that name), flushed to disk; the
  // file's path. Throws std::runtime_error when it cannot be written.
  QString write(const QString& name, const QByteArray& bytes) const;
  // Removes every file in the folder.
  void clear() const;

 private:
  std::function<QString()> folder_;
};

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

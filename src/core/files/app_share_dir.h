#pragma once

// The app's share folder: files the app produced for the user wait here until
// they are handed over (saved where the user chose, shown in a folder, given
// to another program). They are health data in the clear, so the folder is
// the user's alone: made 0700 under the per-user support folder, refused when
// it is a link or another user's, its files written 0600. It is emptied when
// the app's first session starts and whenever a session ends.

#include <QByteArray>
#include <QString>
#include <functional>

namespace qiv {

class AppShareDir {
 public:
  // `folder` answers the folder's path; it is made on first use.
  explicit AppShareDir(std::function<QString()> folder) : folder_(std::move(folder)) {}
  // The folder named "share" under the app's support folder.
  AppShareDir();

  // The folder, without making it (to list or clear what is in it).
  QString locate() const { return folder_(); }
  QString path() const { return locate(); }
  // The folder, made with its missing parents and checked to be this user's
  // own real folder, readable by the user only. Throws std::runtime_error
  // when it cannot be made or is not safe to write into.
  QString get() const;
  // Writes `name` into the folder (replacing a file of that name), readable
  // by the user only, flushed to disk; the file's path. Throws
  // std::runtime_error when it cannot be written. `name` is a bare file name.
  QString write(const QString& name, const QByteArray& bytes) const;
  // Removes every file directly in the folder (not what features keep in
  // folders of their own inside it); links are removed, never followed.
  void clear() const;

 private:
  std::function<QString()> folder_;
};

}  // namespace qiv

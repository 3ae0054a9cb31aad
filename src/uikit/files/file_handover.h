#pragma once

// The one way files the app produces reach the user: the bytes wait in the
// app's share folder (the user's alone) until they are placed where they go,
// are then opened with the program the system associates with their type,
// and are gone from the share folder once handed over. Only types on a short
// list of documents and pictures are opened; anything else stays saved and
// unopened. Opening goes through the desktop (a file URL), never through a
// command interpreter, so no character of a path can act as a command.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class AppShareDir;

// Opens a file with the desktop's default application for its type. A seam,
// so that tests can see what would be opened.
class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // False when the desktop could not open it.
  virtual bool open(const QString& path) = 0;
  // Shows the folder that holds the file; false when the desktop could not.
  virtual bool showInFolder(const QString& path);
};

// Hands the file to the desktop as a file URL (QDesktopServices); no command
// interpreter reads the path.
class DesktopFileOpener : public FileOpener {
 public:
  bool open(const QString& path) override;
};

class FileHandover {
 public:
  struct Places {
    // Where the platform keeps downloads and documents; empty text means none.
    std::function<QString()> downloads;
    std::function<QString()> documents;
    // Asks the user where a file goes, offering `suggested` (a full path);
    // none when the user cancels.
    std::function<std::optional<QString>(const QString& suggested)> askWhere;
  };

  // The platform's folders, the app's save dialog, the desktop's opener and
  // the share folder under the app's support folder.
  FileHandover();
  FileHandover(std::shared_ptr<AppShareDir> share, std::shared_ptr<FileOpener> opener, Places places);
  ~FileHandover();

  // The file `name` in the downloads folder, else in the documents folder;
  // not made. Throws AppException when the platform has neither.
  QString target(const QString& name) const;

  // Saves the bytes as `name` in the downloads folder (a file of that name is
  // replaced), opens it, and answers its path. Writing errors throw
  // AppException; a file that does not open stays saved.
  QString deliver(const QByteArray& bytes, const QString& name);
  // The same, but an existing file is never replaced: the name then gets
  // "-2", "-3", ... before its extension.
  QString deliverNew(const QByteArray& bytes, const QString& name);
  // Asks where the bytes go (the downloads folder's `name` offered), saves
  // them there, replacing what the user chose to replace, and opens the file;
  // none when the user cancels (nothing is then saved).
  std::optional<QString> saveAs(const QByteArray& bytes, const QString& name);
  // The two halves of saveAs, for a caller with work between them (an audit
  // note written only once the user chose): where the user wants `name`
  // (none when cancelled), then the bytes saved there and opened.
  std::optional<QString> chooseTarget(const QString& name);
  QString saveTo(const QByteArray& bytes, const QString& chosenPath);

  // A file already produced in the share folder (one too large to hold in
  // memory, such as the clinic's whole export) placed at `target`, replacing
  // a file there, and answered by its path: renamed, or on another disk
  // copied in pieces and flushed before it replaces. It is gone from the
  // share folder afterwards, placed or not. Not opened: handOver does that.
  // Throws AppException when `produced` is not a file directly in the share
  // folder (it is then left alone) or cannot be placed.
  QString placeProduced(const QString& produced, const QString& target);

  // Opens a file that exists with the system's program; false when its type
  // is not one that is opened, or the desktop could not open it.
  bool handOver(const QString& path);
  // Whether a file of this name's type may be given to the system's program:
  // documents, pictures, data and text files; never a program or script.
  static bool opensWithSystemProgram(const QString& fileName);

  // The app's own save dialog over the active window.
  static std::optional<QString> askWithSaveDialog(const QString& suggested);

  FileOpener* opener() const { return opener_.get(); }
  const std::shared_ptr<FileOpener>& sharedOpener() const { return opener_; }
  void setOpener(std::shared_ptr<FileOpener> opener) { opener_ = std::move(opener); }
  void setFolders(std::function<QString()> downloads, std::function<QString()> documents);
  void setAskWhere(std::function<std::optional<QString>(const QString&)> ask) { places_.askWhere = std::move(ask); }

 private:
  enum class Existing { replace, keep };
  QString place(const QByteArray& bytes, const QString& target, Existing existing);

  std::shared_ptr<AppShareDir> share_;
  std::shared_ptr<FileOpener> opener_;
  Places places_;
};

}  // namespace qiv

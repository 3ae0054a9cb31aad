#pragma once

#include "domain/update/update_service.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class UpdateDownloader;

// Starts a program as a process of its own, which outlives the app. Throws
// when it cannot be started.
class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  virtual void startDetached(const QString& program, const QStringList& arguments) = 0;
};

// Ends the app at once with an exit code (the event loop ends; the store
// closes on the way out).
class AppTerminator {
 public:
  virtual ~AppTerminator() = default;
  virtual void exitNow(int code) = 0;
};

class ProcessInstallerLauncher : public InstallerLauncher {
 public:
  void startDetached(const QString& program, const QStringList& arguments) override;
};

class QtAppTerminator : public AppTerminator {
 public:
  void exitNow(int code) override;
};

// The switches of the maker's setup program: silent for an installed copy
// (for every user under Program Files), its own dialogs for a portable one;
// always the app to start again afterwards.
QStringList windowsInstallerArgs(const QString& executablePath, bool fromPortable);
// An unpacked copy: files are listed and none is the setup's uninstaller.
bool isPortableWindowsCopy(const std::optional<QStringList>& fileNames);
// The installer's mode, inPlace for none.
UpdateInstallMode updateInstallModeOf(const UpdateInstaller* installer);

// Downloads the "windows" installer, proves it, starts it with its switches
// and ends the app. The program started is always the proven file in the
// app's own download folder, never a path from the manifest.
class WindowsExeInstaller : public UpdateInstaller {
 public:
  static inline const QString kFileName = QStringLiteral("qiv-update-setup.exe");
  // `listFiles`: the plain files directly in a folder, none when it cannot be listed.
  using ListFiles = std::function<std::optional<QStringList>(const QString& folder)>;

  WindowsExeInstaller(UpdateDownloader& downloader, QString executablePath, InstallerLauncher& launcher,
                      AppTerminator& terminator, ListFiles listFiles = {});

  QCoro::Task<bool> install(QString language, UpdateManifest manifest,
                            std::function<void(const UpdateInstallProgress&)> onProgress, CancelToken cancel) override;
  UpdateInstallMode mode() const override;

 private:
  UpdateDownloader& downloader_;
  QString executable_;
  InstallerLauncher& launcher_;
  AppTerminator& terminator_;
  ListFiles listFiles_;
  mutable std::optional<UpdateInstallMode> mode_;
};

// Opens the maker's download page in the browser; neither downloads nor ends
// the app (the installer of platforms that cannot run the setup program).
class WebFallbackInstaller : public UpdateInstaller {
 public:
  WebFallbackInstaller(UrlOpener& opener, QUrl makerSite);
  QCoro::Task<bool> install(QString language, UpdateManifest manifest,
                            std::function<void(const UpdateInstallProgress&)> onProgress, CancelToken cancel) override;
  QUrl targetUri(const QString& language, const UpdateManifest& manifest) const;

 private:
  UrlOpener& opener_;
  QUrl makerSite_;
};

}  // namespace qiv

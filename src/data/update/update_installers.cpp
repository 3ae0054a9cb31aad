/*
 * The Windows path downloads a setup program, starts it detached and asks the app to exit; the web
 * path only opens a page in the browser. WindowsExeInstaller decides once, from the files beside
 * the executable, whether this is a portable copy, and that mode picks the switches
 * windowsInstallerArgs builds. The order in its install matters: download, last cancel check,
 * launch, exit, so a failure in an earlier step leaves the app running. The launcher, terminator
 * and folder listing are passed in, which keeps process and file access out of the install logic.
 */
#include "data/update/update_installers.h"

#include "core/errors/app_exception.h"
#include "data/update/update_downloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace qiv {

void ProcessInstallerLauncher::startDetached(const QString& program, const QStringList& arguments) {
  if (!QProcess::startDetached(program, arguments)) throw AppException(QStringLiteral("could not start the installer"));
}

// QCoreApplication::exit only tells the event loop to return, so the caller's remaining statements
// still run after this call.
void QtAppTerminator::exitNow(int code) { QCoreApplication::exit(code); }

QStringList windowsInstallerArgs(const QString& executablePath, bool fromPortable) {
  QStringList args;
  if (!fromPortable) {
    args << QStringLiteral("/VERYSILENT") << QStringLiteral("/SUPPRESSMSGBOXES") << QStringLiteral("/NORESTART")
         << QStringLiteral("/FORCECLOSEAPPLICATIONS") << QStringLiteral("/AUTORUN=1");
    // The match is made on the lowercased path, so "C:\Program Files (x86)\App\app.exe" gets
    // /ALLUSERS as well.
    if (executablePath.toLower().contains(QStringLiteral("program files"))) args << QStringLiteral("/ALLUSERS");
  }
  // The path is joined into the same list element as its switch, so a path with spaces still forms
  // a single argument.
  args << QStringLiteral("/RELAUNCH=") + executablePath;
  return args;
}

bool isPortableWindowsCopy(const std::optional<QStringList>& fileNames) {
  // An unlistable or empty folder counts as not portable, which leads to the silent switches.
  if (!fileNames || fileNames->isEmpty()) return false;
  // The pattern is anchored and wants three digits: "unins000.exe" and "UNINS001.EXE" match,
  // "unins00.exe" does not.
  static const QRegularExpression uninstaller(QStringLiteral("^unins\\d{3}\\.exe$"),
                                              QRegularExpression::CaseInsensitiveOption);
  for (const QString& name : *fileNames)
    if (uninstaller.match(name).hasMatch()) return false;
  return true;
}

UpdateInstallMode updateInstallModeOf(const UpdateInstaller* installer) {
  return installer ? installer->mode() : UpdateInstallMode::inPlace;
}

namespace {

std::optional<QStringList> plainFilesIn(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists() || !dir.isReadable()) return std::nullopt;
  return dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
}

// The folder part of a path by Windows rules: either slash ends a folder.
QString windowsFolderOf(const QString& path) {
  // lastIndexOf gives -1 when a slash is missing, so the larger value is the last separator of
  // either kind: "C:\apps/qiv.exe" gives "C:\apps".
  const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
  return cut < 0 ? QStringLiteral(".") : path.left(cut);
}

}  // namespace

WindowsExeInstaller::WindowsExeInstaller(UpdateDownloader& downloader, QString executablePath,
                                         InstallerLauncher& launcher, AppTerminator& terminator, ListFiles listFiles)
    : downloader_(downloader),
      executable_(std::move(executablePath)),
      launcher_(launcher),
      terminator_(terminator),
      listFiles_(listFiles ? std::move(listFiles) : ListFiles(&plainFilesIn)) {}

UpdateInstallMode WindowsExeInstaller::mode() const {
  // The answer is kept in the mutable mode_, so the folder is listed at most once per object and
  // later changes in it go unnoticed.
  if (!mode_)
    mode_ = isPortableWindowsCopy(listFiles_(windowsFolderOf(executable_))) ? UpdateInstallMode::installFromPortable
                                                                            : UpdateInstallMode::inPlace;
  return *mode_;
}

QCoro::Task<bool> WindowsExeInstaller::install(QString, UpdateManifest manifest,
                                               std::function<void(const UpdateInstallProgress&)> onProgress,
                                               CancelToken cancel) {
  const std::optional<UpdateArtifact> artifact = manifest.artifactFor(QStringLiteral("windows"));
  if (!artifact)
    throw UpdateInstallFailure(UpdateInstallProblem::corruptDownload, QStringLiteral("no windows artifact"));
  const QString file = co_await downloader_.download(*artifact, cancel, kFileName,
                                                     [onProgress](qint64 received, std::optional<qint64> total) {
                                                       if (onProgress)
                                                         onProgress(UpdateInstallProgress::download(received, total));
                                                     });
  // A cancel in the last moments of the download still stops here.
  cancel.throwIfCancelled<UpdateInstallFailure>(UpdateInstallProblem::cancelled);
  if (onProgress) onProgress(UpdateInstallProgress{UpdateInstallPhase::installing, std::nullopt, 0, std::nullopt});
  // When the start throws, exitNow is not reached and the app stays open.
  launcher_.startDetached(file, windowsInstallerArgs(executable_, mode() == UpdateInstallMode::installFromPortable));
  terminator_.exitNow(0);
  co_return true;
}

WebFallbackInstaller::WebFallbackInstaller(UrlOpener& opener, QUrl makerSite)
    : opener_(opener), makerSite_(std::move(makerSite)) {}

QUrl WebFallbackInstaller::targetUri(const QString& language, const UpdateManifest& manifest) const {
  return manualDownloadUrl(manifest, language, makerSite_);
}

QCoro::Task<bool> WebFallbackInstaller::install(QString language, UpdateManifest manifest,
                                                std::function<void(const UpdateInstallProgress&)>, CancelToken) {
  // The result is what the opener reports; progress and cancel are ignored because nothing is
  // downloaded here.
  co_return opener_.openUrl(targetUri(language, manifest));
}

}  // namespace qiv

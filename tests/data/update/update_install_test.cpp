#include "data/update/update_downloader.h"
#include "data/update/update_installers.h"
#include "support/backend/local_backend.h"
#include "support/backend/run_task.h"
#include "support/recording_url_opener.h"
#include "support/sync/virtual_timers.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QSslConfiguration>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

QString sha256Of(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::optional<UpdateInstallFailure> installFailureOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const UpdateInstallFailure& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

class RecordingLauncher : public InstallerLauncher {
 public:
  void startDetached(const QString& program, const QStringList& arguments) override {
    started.append(program);
    args = arguments;
  }
  QStringList started;
  QStringList args;
};

class RecordingTerminator : public AppTerminator {
 public:
  void exitNow(int code) override { codes.append(code); }
  QList<int> codes;
};

// The maker's download host over HTTPS on 127.0.0.1 serving an installer,
// and the app's download folder in a temporary folder.
class UpdateInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<BackendStandIn>(dir_.filePath(QStringLiteral("host")));
    host_->setTls(tlsFixture(QStringLiteral("server.pem")), tlsFixture(QStringLiteral("server.key")));
    ASSERT_TRUE(host_->start());
    host_->setUpdateFile(QStringLiteral("/qiv-setup.exe"), installer_);
    UpdateDownloader::Config config;
    config.folder = dir_.filePath(QStringLiteral("qiv_updates"));
    config.hosts = {QStringLiteral("127.0.0.1")};
    config.timers = timers_;
    auto ssl = std::make_shared<QSslConfiguration>(QSslConfiguration::defaultConfiguration());
    ssl->addCaCertificates(tlsFixture(QStringLiteral("ca.pem")));
    config.ssl = ssl;
    downloader_ = std::make_unique<UpdateDownloader>(config);
  }
  UpdateArtifact artifact(QString sha256 = {}) const {
    UpdateArtifact a;
    a.url = host_->baseUrl().toString() + QStringLiteral("/qiv-setup.exe");
    a.sha256 = sha256.isNull() ? sha256Of(installer_) : sha256;
    return a;
  }
  QCoro::Task<QString> download(UpdateArtifact a) {
    return downloader_->download(std::move(a), token_, QStringLiteral("qiv-update-setup.exe"),
                                 [this](qint64 received, std::optional<qint64> total) {
                                   reports_.append({received, total});
                                 });
  }
  QStringList folderEntries() const {
    return QDir(downloader_->folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  }
  int installerRequests() const { return host_->requestCount(QStringLiteral("/qiv-setup.exe")); }

  QTemporaryDir dir_;
  // Three and a half hashing chunks, so that progress comes in steps.
  const QByteArray installer_ = QByteArray(3 * 1024 * 1024 + 512 * 1024, 'x') + QByteArray("MZ-end");
  std::unique_ptr<BackendStandIn> host_;
  std::shared_ptr<VirtualTimers> timers_ = std::make_shared<VirtualTimers>(DateTime::local(2026, 5, 1, 9));
  std::unique_ptr<UpdateDownloader> downloader_;
  CancelToken token_;
  QList<QPair<qint64, std::optional<qint64>>> reports_;
};

TEST_F(UpdateInstallTest, AnInstallerWhoseDigestMatchesIsKeptInTheOwnFolderAndReusedWithoutARequest) {
  // The manifest's digest in upper case: both sides are compared in lower case.
  const QString path = runTask(download(artifact(sha256Of(installer_).toUpper())));
  EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("qiv-update-setup.exe"));
  EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(downloader_->folder()).absoluteFilePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), installer_);
  EXPECT_EQ(QFile::permissions(downloader_->folder()) & 0x0077, QFileDevice::Permissions());
  ASSERT_FALSE(reports_.isEmpty());
  EXPECT_EQ(reports_.last().first, installer_.size());
  EXPECT_EQ(reports_.last().second, std::optional<qint64>(installer_.size()));
  EXPECT_EQ(installerRequests(), 1);

  // Again, beside stray files: proven by hashing, the strays go, no request.
  QFile stray(QDir(downloader_->folder()).filePath(QStringLiteral("old-setup.exe")));
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  ASSERT_TRUE(QDir(downloader_->folder()).mkdir(QStringLiteral("leftovers")));
  reports_.clear();
  EXPECT_EQ(runTask(download(artifact())), path);
  EXPECT_EQ(installerRequests(), 1);
  EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("qiv-update-setup.exe")});
  ASSERT_EQ(reports_.size(), 4);
  EXPECT_EQ(reports_.first(), (QPair<qint64, std::optional<qint64>>(1024 * 1024, installer_.size())));
}

TEST_F(UpdateInstallTest, ADownloadWhoseDigestDiffersIsDeletedAndNeverReturned) {
  const auto failure = installFailureOf(failureOf(download(artifact(QString(64, u'0')))));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->problem(), UpdateInstallProblem::corruptDownload);
  EXPECT_EQ(failure->detail(), QStringLiteral("sha256 mismatch: got ") + sha256Of(installer_));
  EXPECT_TRUE(folderEntries().isEmpty());

  // An earlier file that no longer proves itself is fetched anew.
  QDir().mkpath(downloader_->folder());
  QFile tampered(QDir(downloader_->folder()).filePath(QStringLiteral("qiv-update-setup.exe")));
  ASSERT_TRUE(tampered.open(QIODevice::WriteOnly));
  tampered.write("not the installer");
  tampered.close();
  runTask(download(artifact()));
  EXPECT_EQ(installerRequests(), 2);
}

TEST_F(UpdateInstallTest, AnArtifactTheAppCannotTrustIsRefusedBeforeAnyRequest) {
  struct Case {
    const char* name;
    QString url;
    QString sha256;
    const char* detail;
  };
  const QString good = sha256Of(installer_);
  const QString port = QString::number(host_->port());
  const Case cases[] = {
      {"no url", QString(), good, "artifact has no url"},
      {"no digest", QStringLiteral("https://127.0.0.1:%1/qiv-setup.exe").arg(port), QString(),
       "manifest has no sha256"},
      {"short digest", QStringLiteral("https://127.0.0.1:%1/qiv-setup.exe").arg(port), good.left(63),
       "manifest sha256 is malformed"},
      {"plain http", QStringLiteral("http://example.com/qiv-setup.exe"), good, "artifact url is not https"},
      {"a file", QStringLiteral("file:///tmp/qiv-setup.exe"), good, "artifact url is not https"},
      {"another host", QStringLiteral("https://localhost:%1/qiv-setup.exe").arg(port), good,
       "artifact url is not on the update host"},
  };
  for (const Case& c : cases) {
    UpdateArtifact a;
    a.url = c.url;
    a.sha256 = c.sha256;
    const auto failure = installFailureOf(failureOf(download(a)));
    ASSERT_TRUE(failure) << c.name;
    EXPECT_EQ(failure->problem(), UpdateInstallProblem::corruptDownload) << c.name;
    EXPECT_EQ(failure->detail(), QString::fromLatin1(c.detail)) << c.name;
  }
  EXPECT_EQ(installerRequests(), 0);
}

TEST_F(UpdateInstallTest, AStatusOtherThan200IsUnavailableAndAStalledHostANetworkFailure) {
  StandInFault missing;
  missing.path = QStringLiteral("/qiv-setup.exe");
  missing.status = 404;
  host_->addFault(missing);
  auto failure = installFailureOf(failureOf(download(artifact())));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->problem(), UpdateInstallProblem::unavailable);
  EXPECT_EQ(failure->detail(), QStringLiteral("HTTP 404"));

  StandInFault stalled;
  stalled.path = QStringLiteral("/qiv-setup.exe");
  stalled.action = StandInFault::Action::noReply;
  host_->addFault(stalled);
  std::exception_ptr error;
  bool done = false;
  startDetached(
      [](QCoro::Task<QString> task, std::exception_ptr* error, bool* done) -> QCoro::Task<> {
        try {
          co_await std::move(task);
        } catch (...) {
          *error = std::current_exception();
        }
        *done = true;
      }(download(artifact()), &error, &done),
      QStringLiteral("test"), QStringLiteral("download"));
  ASSERT_TRUE(waitUntil([&] { return installerRequests() == 2; }));
  timers_->advance(29s);
  EXPECT_FALSE(done);
  timers_->advance(1s);
  ASSERT_TRUE(waitUntil([&] { return done; }));
  failure = installFailureOf(error);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->problem(), UpdateInstallProblem::network);
  EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(UpdateInstallTest, CancellingWhileTheAnswerIsAwaitedLeavesNoFile) {
  StandInFault stalled;
  stalled.path = QStringLiteral("/qiv-setup.exe");
  stalled.action = StandInFault::Action::noReply;
  host_->addFault(stalled);
  std::exception_ptr error;
  bool done = false;
  startDetached(
      [](QCoro::Task<QString> task, std::exception_ptr* error, bool* done) -> QCoro::Task<> {
        try {
          co_await std::move(task);
        } catch (...) {
          *error = std::current_exception();
        }
        *done = true;
      }(download(artifact()), &error, &done),
      QStringLiteral("test"), QStringLiteral("download"));
  ASSERT_TRUE(waitUntil([&] { return installerRequests() == 1; }));
  token_.cancel();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  const auto failure = installFailureOf(error);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->problem(), UpdateInstallProblem::cancelled);
  EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(UpdateInstallTest, TheProvenInstallerStartsWithItsSwitchesAndTheAppEnds) {
  RecordingLauncher launcher;
  RecordingTerminator terminator;
  const QString exe = QStringLiteral("C:\\Program Files\\Qiv\\qiv_desk.exe");
  WindowsExeInstaller installer(*downloader_, exe, launcher, terminator, [](const QString&) {
    return std::optional<QStringList>({QStringLiteral("unins000.exe")});
  });
  UpdateManifest manifest;
  manifest.version = QStringLiteral("9.0.0");
  manifest.platforms.insert(QStringLiteral("windows"), artifact());
  QList<UpdateInstallPhase> phases;
  EXPECT_TRUE(runTask(installer.install(
      QStringLiteral("en"), manifest, [&](const UpdateInstallProgress& p) { phases.append(p.phase); }, token_)));
  ASSERT_EQ(launcher.started.size(), 1);
  EXPECT_EQ(launcher.started.first(), QDir(downloader_->folder()).filePath(QStringLiteral("qiv-update-setup.exe")));
  EXPECT_EQ(launcher.args, windowsInstallerArgs(exe, false));
  EXPECT_EQ(terminator.codes, QList<int>{0});
  ASSERT_FALSE(phases.isEmpty());
  EXPECT_EQ(phases.last(), UpdateInstallPhase::installing);

  // Without a windows artifact nothing is fetched or started.
  manifest.platforms.clear();
  const auto failure = installFailureOf(failureOf(installer.install(QStringLiteral("en"), manifest, {}, token_)));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->detail(), QStringLiteral("no windows artifact"));
  EXPECT_EQ(launcher.started.size(), 1);
}

TEST(UpdateInstallerRules, SwitchesAndModesFollowWhereTheAppRunsFrom) {
  EXPECT_EQ(windowsInstallerArgs(QStringLiteral("C:\\Program Files\\Qiv\\qiv.exe"), false),
            (QStringList{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/FORCECLOSEAPPLICATIONS", "/AUTORUN=1",
                         "/ALLUSERS", "/RELAUNCH=C:\\Program Files\\Qiv\\qiv.exe"}));
  EXPECT_EQ(windowsInstallerArgs(QStringLiteral("C:\\Users\\sara\\AppData\\Qiv\\qiv.exe"), false).size(), 6);
  EXPECT_EQ(windowsInstallerArgs(QStringLiteral("D:\\qiv\\qiv.exe"), true),
            QStringList{QStringLiteral("/RELAUNCH=D:\\qiv\\qiv.exe")});

  EXPECT_FALSE(isPortableWindowsCopy(QStringList{"qiv.exe", "UNINS001.EXE"}));
  EXPECT_TRUE(isPortableWindowsCopy(QStringList{"qiv.exe", "unins00.exe", "Qt6Core.dll"}));
  EXPECT_FALSE(isPortableWindowsCopy(QStringList{}));
  EXPECT_FALSE(isPortableWindowsCopy(std::nullopt));

  UpdateDownloader downloader(UpdateDownloader::Config{});
  RecordingLauncher launcher;
  RecordingTerminator terminator;
  const auto modeOf = [&](std::optional<QStringList> files) {
    WindowsExeInstaller installer(downloader, QStringLiteral("D:\\qiv\\qiv.exe"), launcher, terminator,
                                  [files](const QString& folder) {
                                    EXPECT_EQ(folder, QStringLiteral("D:\\qiv"));
                                    return files;
                                  });
    return updateInstallModeOf(&installer);
  };
  EXPECT_EQ(modeOf(QStringList{"qiv.exe", "unins000.exe"}), UpdateInstallMode::inPlace);
  EXPECT_EQ(modeOf(QStringList{"qiv.exe"}), UpdateInstallMode::installFromPortable);
  EXPECT_EQ(modeOf(std::nullopt), UpdateInstallMode::inPlace);
  EXPECT_EQ(updateInstallModeOf(nullptr), UpdateInstallMode::inPlace);
}

TEST(UpdateInstallerRules, TheWebFallbackOpensTheStorePageOrTheMakersDownloadPage) {
  RecordingUrlOpener opener;
  WebFallbackInstaller web(opener, QUrl(QStringLiteral("https://qiv.example/")));
  UpdateManifest manifest;
  manifest.version = QStringLiteral("9.0.0");
  EXPECT_TRUE(runTask(web.install(QStringLiteral("de"), manifest, {}, {})));
  EXPECT_EQ(opener.opened.last(), QUrl(QStringLiteral("https://qiv.example/en/download")));
  UpdateArtifact store;
  store.storeUrl = QStringLiteral("https://store.qiv.example/qiv");
  manifest.platforms.insert(QStringLiteral("windows"), store);
  EXPECT_EQ(web.targetUri(QStringLiteral("fa"), manifest), QUrl(QStringLiteral("https://store.qiv.example/qiv")));
}

}  // namespace
}  // namespace qiv::test

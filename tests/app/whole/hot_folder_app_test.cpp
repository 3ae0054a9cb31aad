// The export-folder watch as the app wires it: the radiology workspace's
// watcher from the composition root remembers, through the device's
// radiology preferences, what it delivered, across a restart of the app;
// the setup wizard gets a new watcher of its own on every run.

#include "core/di/service_registry.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/known_folder_files.h"
#include "data/settings/radiology_prefs.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(HotFolderAppTest, AFilmDroppedIntoTheWatchedFolderIsDeliveredAndRememberedAfterARestart) {
  QTemporaryDir exports;
  const QString folder = exports.path();
  AppHarness app;
  ASSERT_TRUE(app.start());
  auto& watcher = app.registry().get<HotFolderWatcher>();
  QStringList delivered;
  runTask(watcher.start(folder, [&delivered](QString path, QByteArray) -> QCoro::Task<> {
    delivered << QFileInfo(path).fileName();
    co_return;
  }));
  ASSERT_EQ(watcher.folder(), folder);
  writeFile(QDir(folder).filePath(QStringLiteral("bitewing.png")), QByteArray(4096, 'b'));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !delivered.isEmpty(); }));
  EXPECT_EQ(delivered, QStringList{QStringLiteral("bitewing.png")});

  // The wizard's watchers are new ones, without the workspace's memory.
  auto wizard = app.registry().create<HotFolderWatcher>(QStringLiteral("setupWizard"));
  auto another = app.registry().create<HotFolderWatcher>(QStringLiteral("setupWizard"));
  ASSERT_TRUE(wizard && another);
  EXPECT_NE(wizard.get(), another.get());
  EXPECT_NE(wizard.get(), &watcher);

  ASSERT_TRUE(app.restart());
  const auto remembered = app.registry().get<RadiologyPrefs>().knownFiles(folder);
  ASSERT_TRUE(remembered);
  EXPECT_TRUE(remembered->entry(KnownFolderFiles::nameKey(QStringLiteral("bitewing.png"))));
  // A film copied in while the app was closed is offered once the watch resumes.
  writeFile(QDir(folder).filePath(QStringLiteral("periapical.jpg")), QByteArray(2048, 'p'));
  auto& resumed = app.registry().get<HotFolderWatcher>();
  runTask(resumed.start(folder, {}));
  EXPECT_EQ(resumed.missedOnStart(), QStringList{QDir(folder).filePath(QStringLiteral("periapical.jpg"))});
  runTask(resumed.stop());
}

}  // namespace
}  // namespace qiv::test

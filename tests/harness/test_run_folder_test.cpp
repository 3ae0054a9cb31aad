// A test program's run folder: the folder of a run that crashed, or that died
// before it locked its folder, goes at the next start; the folder of a run
// still going stays, and its own goes when it ends.

#include "support/test_run_folder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

namespace qiv::test {
namespace {

QStringList runFolders(const QString& parent) {
  return QDir(parent).entryList({TestRunFolder::kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
}

TEST(TestRunFolder, ACrashedRunsFolderIsSweptAndALiveOneStays) {
  QTemporaryDir parent;
  ASSERT_TRUE(parent.isValid());
  const TestRunFolder live(parent.path());
  ASSERT_TRUE(live.isValid());
  QFile kept(QDir(live.path()).filePath(QStringLiteral("film.dcm")));
  ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
  kept.write("DICM");
  kept.close();

  // A run that crashed with its folder made and locked (its start also
  // sweeps, and passes by the live folder): a child forked to make it, which
  // sees the folders as they are here.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_DEATH(
      {
        const TestRunFolder crashed(parent.path());
        if (crashed.isValid() && QDir(crashed.path()).exists()) std::abort();
      },
      "");
  // ... and one that died before it locked its folder.
  ASSERT_TRUE(QDir(parent.path()).mkdir(TestRunFolder::kPrefix + QStringLiteral("unlock")));
  ASSERT_EQ(runFolders(parent.path()).size(), 3) << runFolders(parent.path()).join(u' ').toStdString();

  EXPECT_EQ(TestRunFolder::sweep(parent.path()), 2);
  EXPECT_EQ(runFolders(parent.path()), QStringList{QDir(live.path()).dirName()});
  EXPECT_TRUE(QFile::exists(kept.fileName())) << "the live run's file went";

  // A new run sweeps as it starts and its folder goes when it ends.
  QString ended;
  {
    const TestRunFolder next(parent.path());
    ASSERT_TRUE(next.isValid());
    ended = next.path();
    EXPECT_EQ(runFolders(parent.path()).size(), 2);
  }
  EXPECT_FALSE(QDir(ended).exists());
  EXPECT_TRUE(QFile::exists(kept.fileName()));
}

}  // namespace
}  // namespace qiv::test

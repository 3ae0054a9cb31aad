// The folders of films and received DICOM files under the test's application
// support folder: names, contents, and what deleting may touch.
#include "data/imaging/radiograph_storage.h"

#include "core/utils/app_support_dir.h"
#include "data/documents/document_storage.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

namespace qiv {
namespace {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(RadiographStorageTest, SavesEachFilmUnderANewNameWithItsSafeExtension) {
  const RadiographStorage storage;
  struct Case {
    const char* extension;
    const char* ending;
  };
  for (const Case& c : {Case{".png", ".png"}, Case{"png", ".png"}, Case{"DCM", ".dcm"}, Case{"tar.gz", ".bin"},
                        Case{"../../x", ".bin"}, Case{"", ".bin"}}) {
    const QByteArray bytes = QByteArray("film ") + c.extension;
    const QString path = storage.saveBytes(bytes, QString::fromLatin1(c.extension));
    const QFileInfo info(path);
    EXPECT_EQ(info.absolutePath(), QFileInfo(RadiographStorage::folder()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().endsWith(QString::fromLatin1(c.ending))) << path.toStdString();
    EXPECT_EQ(QUuid::fromString(info.fileName().left(36)).version(), QUuid::Random);
    EXPECT_EQ(contentOf(path), bytes);
  }
  const QString a = storage.saveBytes("same", QStringLiteral("png"));
  EXPECT_NE(storage.saveBytes("same", QStringLiteral("png")), a);
}

TEST(RadiographStorageTest, TheIncomingFolderIsMadeWhenAskedFor) {
  const RadiographStorage storage;
  QDir(RadiographStorage::incomingFolder()).removeRecursively();
  const QString dir = storage.incomingDicomDirectory();
  EXPECT_EQ(dir, QDir(AppSupportDir::get()).filePath(QStringLiteral("dicom_incoming")));
  EXPECT_TRUE(QFileInfo(dir).isDir());
  EXPECT_EQ(storage.incomingDicomDirectory(), dir);
}

TEST(RadiographStorageTest, DeletesOnlyFilesOfItsOwnFolders) {
  const RadiographStorage storage;
  const QString film = storage.saveBytes("film", QStringLiteral("png"));
  const QString received = QDir(storage.incomingDicomDirectory()).filePath(QStringLiteral("1.2.3.dcm"));
  QFile(received).open(QIODevice::WriteOnly);
  const QString document = DocumentStorage::saveBytes("letter", QStringLiteral("pdf"));
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath(QStringLiteral("mine.png"));
  QFile(outside).open(QIODevice::WriteOnly);
  // Spelled through the films' folder, it still lies outside it.
  const QString climbing = RadiographStorage::folder() + QStringLiteral("/../documents/") + QFileInfo(document).fileName();

  for (const QString& kept : {document, outside, climbing, RadiographStorage::folder()}) {
    storage.deleteFile(kept);
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
  }
  storage.deleteFile(film);
  storage.deleteFile(received);
  EXPECT_FALSE(QFileInfo::exists(film));
  EXPECT_FALSE(QFileInfo::exists(received));
  // A missing file is no error.
  EXPECT_NO_THROW(storage.deleteFile(film));
  EXPECT_NO_THROW(storage.deleteFile(QString()));
}

}  // namespace
}  // namespace qiv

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

// Flushed at once or left for a flush of a run: the same names and contents.
TEST(RadiographStorageTest, SavesEachFilmUnderANewNameWithItsSafeExtension) {
  const RadiographStorage storage;
  struct Case {
    const char* extension;
    const char* ending;
  };
  using Write = QString (RadiographStorage::*)(const QByteArray&, const QString&) const;
  for (const Write write : {&RadiographStorage::saveBytes, &RadiographStorage::writeBytes}) {
    for (const Case& c : {Case{".png", ".png"}, Case{"png", ".png"}, Case{"DCM", ".dcm"}, Case{"tar.gz", ".bin"},
                          Case{"../../x", ".bin"}, Case{"", ".bin"}}) {
      const QByteArray bytes = QByteArray("film ") + c.extension;
      const QString path = (storage.*write)(bytes, QString::fromLatin1(c.extension));
      const QFileInfo info(path);
      EXPECT_EQ(info.absolutePath(), QFileInfo(RadiographStorage::folder()).absoluteFilePath());
      EXPECT_TRUE(info.fileName().endsWith(QString::fromLatin1(c.ending))) << path.toStdString();
      EXPECT_EQ(QUuid::fromString(info.fileName().left(36)).version(), QUuid::Random);
      EXPECT_EQ(contentOf(path), bytes);
      // Readable by this account only, as a received object is.
      EXPECT_EQ(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner)
          << std::hex << int(info.permissions());
    }
    const QString a = (storage.*write)("same", QStringLiteral("png"));
    EXPECT_NE((storage.*write)("same", QStringLiteral("png")), a);
  }
}

// A run of files handed to the disk together: a file that is gone, or a
// folder, is answered as refused; the others are flushed with their bytes.
TEST(RadiographStorageTest, FlushingARunAnswersTheFilesThatCouldNotBeFlushed) {
  const RadiographStorage storage;
  const QString first = storage.writeBytes("first", QStringLiteral("png"));
  const QString gone = storage.writeBytes("gone", QStringLiteral("png"));
  const QString last = storage.writeBytes("last", QStringLiteral("png"));
  ASSERT_TRUE(QFile::remove(gone));
  EXPECT_EQ(storage.flushFiles({first, gone, RadiographStorage::folder(), last}),
            (QStringList{gone, RadiographStorage::folder()}));
  EXPECT_EQ(contentOf(first), "first");
  EXPECT_EQ(contentOf(last), "last");
  EXPECT_TRUE(storage.flushFiles({}).isEmpty());
}

TEST(RadiographStorageTest, TheIncomingFolderIsMadeWhenAskedFor) {
  const RadiographStorage storage;
  QDir(RadiographStorage::incomingFolder()).removeRecursively();
  const QString dir = storage.incomingDicomDirectory();
  EXPECT_EQ(dir, QDir(AppSupportDir::get()).filePath(QStringLiteral("dicom_incoming")));
  EXPECT_TRUE(QFileInfo(dir).isDir());
  EXPECT_EQ(storage.incomingDicomDirectory(), dir);
}

// A received file becomes a film's own file without a copy, and only the
// version that was read: a file renamed over it meanwhile, or one outside the
// incoming folder, gives none and leaves nothing behind.
TEST(RadiographStorageTest, AReceivedFileIsTakenUnderASecondNameOnlyAsItWasRead) {
  const RadiographStorage storage;
  const QString incoming = QDir(storage.incomingDicomDirectory()).filePath(QStringLiteral("1.2.3.dcm"));
  const auto writeFile = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  };
  writeFile(incoming, "received object");
  const FileStamp read{QFileInfo(incoming).size(), QFileInfo(incoming).lastModified()};
  const auto filmsNow = [] { return QDir(RadiographStorage::folder()).entryList(QDir::Files).size(); };
  const qsizetype before = filmsNow();

  const std::optional<QString> film = storage.linkReceived(incoming, read, QStringLiteral("dcm"));
  ASSERT_TRUE(film);
  EXPECT_EQ(QFileInfo(*film).absolutePath(), QFileInfo(RadiographStorage::folder()).absoluteFilePath());
  EXPECT_TRUE(film->endsWith(QStringLiteral(".dcm")));
  EXPECT_EQ(contentOf(*film), QByteArray("received object"));
  // A newer object under the same name replaces the name, not the film's bytes.
  const QString part = incoming + QStringLiteral(".part");
  writeFile(part, "a newer object, longer");
  ASSERT_TRUE(QFile::remove(incoming) && QFile::rename(part, incoming));
  EXPECT_EQ(contentOf(*film), QByteArray("received object"));
  // The version read is no longer there.
  EXPECT_EQ(storage.linkReceived(incoming, read, QStringLiteral("dcm")), std::nullopt);
  // Not a received file.
  QTemporaryDir elsewhere;
  const QString outside = elsewhere.filePath(QStringLiteral("x.dcm"));
  writeFile(outside, "received object");
  EXPECT_EQ(storage.linkReceived(outside, {QFileInfo(outside).size(), QFileInfo(outside).lastModified()},
                                 QStringLiteral("dcm")),
            std::nullopt);
  EXPECT_EQ(filmsNow(), before + 1);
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
  const QString climbing =
      RadiographStorage::folder() + QStringLiteral("/../documents/") + QFileInfo(document).fileName();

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

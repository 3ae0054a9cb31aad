// Object storage through the backend stand-in on 127.0.0.1, signed in as a
// member of the clinic: a consent signature uploaded and read back through a
// signed download address, a file streamed up from disk, and references the
// storage does not hold.

#include "data/patients/patient_fixture.h"

#include "presentation/features/documents/backend_file_store.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

class BackendFileStoreTest : public PatientFixture {};

TEST_F(BackendFileStoreTest, AnUploadedFileIsReadBackThroughASignedAddress) {
  BackendFileStore store(*device_->client);
  const QString reference = runTask(store.uploadBytes("PNG-signature", QStringLiteral(".png")));
  EXPECT_TRUE(reference.endsWith(QStringLiteral(".png")));
  EXPECT_EQ(runTask(signatureBytes(&store, reference, std::chrono::seconds(10))), QByteArray("PNG-signature"));

  // Nothing is signed for a blank reference or an object the storage does not hold.
  EXPECT_EQ(runTask(store.signedDownloadUrl(QStringLiteral("  "))), std::nullopt);
  const QString missing = reference.left(reference.lastIndexOf(u'/') + 1) + QStringLiteral("missing.png");
  EXPECT_EQ(runTask(store.signedDownloadUrl(missing)), std::nullopt);
  EXPECT_EQ(runTask(signatureBytes(&store, missing, std::chrono::seconds(10))), std::nullopt);
}

// A file waiting on this device goes up as a stream from its start.
TEST_F(BackendFileStoreTest, AFileIsStreamedUpAndReadBack) {
  QTemporaryDir dir;
  QByteArray scan(3 * 1024 * 1024, '\0');
  for (qsizetype i = 0; i < scan.size(); ++i) scan[i] = char(i * 7 % 251);
  {
    QFile out(dir.filePath(QStringLiteral("scan.pdf")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(scan);
  }
  auto file = std::make_shared<QFile>(dir.filePath(QStringLiteral("scan.pdf")));
  ASSERT_TRUE(file->open(QIODevice::ReadOnly));
  BackendFileStore store(*device_->client);
  const QString reference = runTask(store.uploadFile(file, QStringLiteral(".pdf"), std::chrono::seconds(30)));
  EXPECT_TRUE(reference.endsWith(QStringLiteral(".pdf")));
  EXPECT_EQ(runTask(signatureBytes(&store, reference, std::chrono::seconds(10))), scan);
}

}  // namespace
}  // namespace qiv::test

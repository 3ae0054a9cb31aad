// Object storage through the backend stand-in on 127.0.0.1, signed in as a
// member of the clinic: a consent signature uploaded and read back through a
// signed download address, and references the storage does not hold.

#include "data/patients/patient_fixture.h"

#include "presentation/features/documents/backend_file_store.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qiv::test

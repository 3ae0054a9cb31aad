// The purge of what deleted documents leave on this device, over the real
// store and real files: the grace, the outbox, held ids, fetched copies, and
// the completed syncs that start it.

#include "support/chart_store_fixture.h"

#include "data/documents/document_storage.h"
#include "data/documents/offline_patient_document_repository.h"
#include "data/local/tables/patient_documents_table.h"
#include "data/sync/sync_snapshot.h"
#include "presentation/features/documents/deleted_document_files.h"
#include "support/store_unit.h"

#include <QDir>
#include <QFile>

namespace qiv::test {
namespace {

class Purge : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    docs_ = std::make_unique<OfflinePatientDocumentRepository>(*db_, *engine_, session_, *permissions_);
    purge_ = std::make_unique<DeletedDocumentFiles>(*docs_, [this] { return now_; });
  }
  void TearDown() override {
    purge_.reset();
    docs_.reset();
    QDir(DocumentStorage::folder()).removeRecursively();
    ChartStoreFixture::TearDown();
  }
  // A document added and deleted on this device, its deletion sent; the
  // stamp of the deletion is its row's `updated_at`.
  QString deleted(const QString& id, bool uploaded = true) {
    const QString file = DocumentStorage::saveBytes("%PDF", QStringLiteral("pdf"));
    runTask(docs_->saveDocument(PatientDocument{
        .id = id,
        .patientId = QStringLiteral("patient-1"),
        .fileName = QStringLiteral("a.pdf"),
        .localPath = file,
        .remoteUrl = uploaded ? std::optional<QString>(QStringLiteral("documents/") + id) : std::nullopt,
        .createdAt = DateTime::now()}));
    runTask(docs_->deleteDocument(id));
    return file;
  }
  DateTime deletedAt(const QString& id) {
    return onStore(
               *db_,
               [id](Connection& c) { return c.selectOne<PatientDocumentsTable>(QStringLiteral("WHERE id = ?"), {id}); })
        ->updatedAt;
  }
  void sent() { sql(QStringLiteral("DELETE FROM outbox_entries;")); }
  QString copyOf(const QString& id) {
    const QString dir = *DocumentStorage::sharedCopyDirPath(id);
    QDir().mkpath(dir);
    QFile(dir + QStringLiteral("/a.pdf")).open(QIODevice::WriteOnly);
    return dir;
  }

  std::unique_ptr<OfflinePatientDocumentRepository> docs_;
  std::unique_ptr<DeletedDocumentFiles> purge_;
  DateTime now_ = DateTime::now();
};

TEST_F(Purge, FilesGoAfterTheGraceOnceTheirDeletionWasSentAndHeldOnesStay) {
  const QString young = deleted(QStringLiteral("young"));
  const QString old = deleted(QStringLiteral("old"));
  const QString held = deleted(QStringLiteral("held"));
  const QString unsent = deleted(QStringLiteral("unsent"), false);
  sent();
  const QString queued = deleted(QStringLiteral("queued"));  // its deletion still waits (offline)
  purge_->hold(QStringLiteral("held"));

  // 299 s after the deletion nothing goes.
  now_ = deletedAt(QStringLiteral("old")).add(std::chrono::seconds(299));
  EXPECT_EQ(runTask(purge_->purgeNow()), 0);
  EXPECT_TRUE(QFile::exists(old));

  now_ = deletedAt(QStringLiteral("queued")).add(std::chrono::seconds(301));
  EXPECT_EQ(runTask(purge_->purgeNow()), 3);  // young, old and the never-uploaded one whose deletion was sent
  for (const QString& gone : {young, old, unsent}) EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
  EXPECT_TRUE(QFile::exists(held));
  EXPECT_TRUE(QFile::exists(queued));
  EXPECT_EQ(runTask(docs_->deletedLocalFiles(now_)).size(), 1u);  // only the held one still names its file

  purge_->release(QStringLiteral("held"));
  EXPECT_EQ(runTask(purge_->purgeNow()), 1);
  EXPECT_FALSE(QFile::exists(held));
}

TEST_F(Purge, FetchedCopiesGoWhenTheirDocumentIsNoLongerLive) {
  runTask(docs_->saveDocument(PatientDocument{.id = QStringLiteral("live"),
                                              .patientId = QStringLiteral("patient-1"),
                                              .fileName = QStringLiteral("a.pdf"),
                                              .remoteUrl = QStringLiteral("documents/live"),
                                              .createdAt = DateTime::now()}));
  const QString live = copyOf(QStringLiteral("live"));
  const QString unknown = copyOf(QStringLiteral("unknown"));
  deleted(QStringLiteral("gone"));
  const QString gone = copyOf(QStringLiteral("gone"));
  const QString held = copyOf(QStringLiteral("held"));
  purge_->hold(QStringLiteral("held"));
  // Two copies go at once (no grace), the deleted document's file waits for its grace and outbox.
  EXPECT_EQ(runTask(purge_->purgeNow()), 2);
  EXPECT_TRUE(QDir(live).exists());
  EXPECT_TRUE(QDir(held).exists());
  EXPECT_FALSE(QDir(unknown).exists());
  EXPECT_FALSE(QDir(gone).exists());
}

TEST_F(Purge, FollowingStartsOnePurgePerNewCompletedSync) {
  deleted(QStringLiteral("d1"));
  sent();
  now_ = DateTime::now().add(std::chrono::hours(1));
  SyncStatus status;
  SyncSnapshot snapshot;
  snapshot.lastSyncedAt = DateTime::now();
  status.publish(snapshot);
  copyOf(QStringLiteral("stale"));

  purge_->follow(status);
  status.publish(snapshot);  // the sync seen when following began starts nothing
  QCoreApplication::processEvents();
  EXPECT_FALSE(purge_->running());
  EXPECT_TRUE(QDir(*DocumentStorage::sharedCopyDirPath(QStringLiteral("stale"))).exists());

  snapshot.lastSyncedAt = snapshot.lastSyncedAt->add(std::chrono::seconds(5));
  status.publish(snapshot);
  EXPECT_TRUE(purge_->running());
  // More completed syncs while it runs start no second purge.
  snapshot.lastSyncedAt = snapshot.lastSyncedAt->add(std::chrono::seconds(5));
  status.publish(snapshot);
  ASSERT_TRUE(waitUntil([&] { return !purge_->running(); }));
  EXPECT_FALSE(QDir(*DocumentStorage::sharedCopyDirPath(QStringLiteral("stale"))).exists());
  EXPECT_TRUE(runTask(docs_->deletedLocalFiles(now_)).empty());

  purge_->unfollow();
  copyOf(QStringLiteral("later"));
  snapshot.lastSyncedAt = snapshot.lastSyncedAt->add(std::chrono::seconds(5));
  status.publish(snapshot);
  EXPECT_FALSE(purge_->running());
  EXPECT_TRUE(QDir(*DocumentStorage::sharedCopyDirPath(QStringLiteral("later"))).exists());
}

}  // namespace
}  // namespace qiv::test

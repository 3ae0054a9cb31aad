// Patient documents on the real encrypted store: what a write commits, the
// patient records right checked inside its unit, the device path and the
// author kept on the device, the files that may be purged, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/documents/offline_patient_document_repository.h"
#include "data/local/tables/patient_documents_table.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Writes go through OfflinePatientDocumentRepository, and the cases then look at what each left
// behind: the table row, the queued payloads and the audit count. Server rows come in through
// pull(), so local and remote changes meet on the same row. The session and the role can be
// changed between calls to act as another member.
class Documents : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    docs_ = std::make_unique<OfflinePatientDocumentRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    docs_.reset();
    ChartStoreFixture::TearDown();
  }
  // The capitals in the file name are there for the extension check. The local path is plain text
  // here: these cases do not open a file at it.
  PatientDocument document(const QString& id, const QString& patient = QStringLiteral("patient-1")) const {
    return PatientDocument{.id = id,
                           .patientId = patient,
                           .title = QStringLiteral("Insurance card"),
                           .category = DocumentCategory::insurance,
                           .fileName = QStringLiteral("card.PDF"),
                           .localPath = QStringLiteral("/support/documents/card.pdf"),
                           .createdAt = DateTime::local(2024, 4, 2, 11, 15)};
  }
  // Reads the table and not the repository, so soft-deleted rows and device columns such as
  // localPath and createdBy can be seen.
  std::optional<PatientDocumentRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<PatientDocumentsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // The payloads come in the order they were queued, which the cases rely on when they pick one by
  // index.
  std::vector<Json> pushed() { return queued(QStringLiteral("patient_documents")); }
  void pull(const Json& row) { pullRow(QStringLiteral("patient_documents"), row); }

  std::unique_ptr<OfflinePatientDocumentRepository> docs_;
};

TEST_F(Documents, ASaveCommitsRowOutboxAndAuditWithoutThePathOrTheAuthor) {
  runTask(docs_->saveDocument(document("d1")));
  ASSERT_TRUE(stored("d1"));
  EXPECT_EQ(stored("d1")->createdBy, "user-dentist");
  EXPECT_EQ(stored("d1")->localPath, "/support/documents/card.pdf");
  EXPECT_EQ(outboxCount(), 2);
  EXPECT_EQ(auditCount(), 1);
  const Json payload = pushed().at(0);
  QStringList keys;
  for (const auto& [key, _] : payload.items()) keys << QString::fromStdString(key);
  keys.sort();
  // The full key list is compared instead of looking for two missing names, so any further column
  // that slipped into the payload would fail here too.
  EXPECT_EQ(keys, QStringList({"category", "clinic_id", "created_at", "deleted", "file_name", "id", "patient_id",
                               "remote_url", "title", "updated_at"}));
  EXPECT_EQ(jsonString(payload, "category"), "insurance");

  // The second save of the same id is made as another member, which would replace the author if
  // the save simply wrote the current user.
  session_.userId = QStringLiteral("user-other");
  auto renamed = document("d1");
  renamed.title = QStringLiteral("Card, front");
  runTask(docs_->saveDocument(renamed));
  EXPECT_EQ(stored("d1")->createdBy, "user-dentist");  // the first author stays
  EXPECT_EQ(stored("d1")->title, "Card, front");
  const auto listed = runTask(docs_->getDocumentsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].extension(), "pdf");

  // The id already belongs to patient-1, so a save that names patient-2 has to fail as a whole and
  // leave the row as it was.
  EXPECT_TRUE(failureOf(docs_->saveDocument(document("d1", QStringLiteral("patient-2")))));
  EXPECT_EQ(stored("d1")->patientId, "patient-1");  // never moves to another patient
}

TEST_F(Documents, DeleteRestoreAndUploadQueueTheWholeRowAndUnknownIdsNothing) {
  runTask(docs_->saveDocument(document("d1")));
  runTask(docs_->deleteDocument(QStringLiteral("d1")));
  EXPECT_TRUE(runTask(docs_->getDocumentsForPatient(QStringLiteral("patient-1"))).isEmpty());
  runTask(docs_->restoreDocument(QStringLiteral("d1")));
  runTask(docs_->saveRemoteUrl(QStringLiteral("d1"), QStringLiteral("documents/clinic-1/d1.pdf")));
  // These calls must finish without an error and without queueing anything: an entry for an
  // unknown id would raise the count of four below.
  for (const char* missing : {"x"}) {
    runTask(docs_->deleteDocument(QString::fromLatin1(missing)));
    runTask(docs_->restoreDocument(QString::fromLatin1(missing)));
    runTask(docs_->saveRemoteUrl(QString::fromLatin1(missing), QStringLiteral("u")));
  }
  const auto payloads = pushed();
  // The four are the save, the delete, the restore and the remote address, at indexes 0 to 3.
  ASSERT_EQ(payloads.size(), 4u);
  EXPECT_TRUE(payloads[1]["deleted"].get<bool>());
  EXPECT_FALSE(payloads[2]["deleted"].get<bool>());
  EXPECT_EQ(jsonString(payloads[3], "remote_url"), "documents/clinic-1/d1.pdf");
  // The last call changed just the address, but the title is in its payload as well, because the
  // whole row is queued each time.
  EXPECT_EQ(jsonString(payloads[3], "title"), "Insurance card");
  EXPECT_EQ(stored("d1")->localPath, "/support/documents/card.pdf");
  // A repeated id counts once and an unknown one drops out, so three ids given leave one.
  EXPECT_EQ(runTask(docs_->liveDocumentIds({"d1", "d1", "x"})), QSet<QString>({"d1"}));
}

TEST_F(Documents, WritesNeedThePatientRecordsRightForTheDocumentsPatient) {
  runTask(docs_->saveDocument(document("d1")));
  // Both counts are taken after the permitted save, as the level that refused writes must not
  // raise.
  const int outbox = outboxCount();
  const int audit = auditCount();
  struct Case {
    const char* what;
    UserRole role;
    QStringList scope;
  };
  int refused = 0;
  // A lab member and a member without a role hold no patient records right.
  for (const Case& k : {Case{"lab", UserRole::lab, {}}, Case{"no role", UserRole::none, {}}}) {
    SCOPED_TRACE(k.what);
    signInAs(k.role, k.scope);
    // Makes sure the role really lacks the right; otherwise the refusals below would say nothing
    // about it.
    ASSERT_FALSE(permissions_->can(Capability::patientRecordsWrite));
    ++refused;
    // The plus sign turns each captureless lambda into a plain function pointer. Without it the
    // two would have different types and could not share one list.
    for (auto* write : {+[](OfflinePatientDocumentRepository& r) { return r.deleteDocument(QStringLiteral("d1")); },
                        +[](OfflinePatientDocumentRepository& r) {
                          // A new id, so creating a document is tried as well as deleting an
                          // existing one.
                          PatientDocument d;
                          d.id = QStringLiteral("d2");
                          d.patientId = QStringLiteral("patient-1");
                          return r.saveDocument(d);
                        }}) {
      auto error = failureOf(write(*docs_));
      ASSERT_TRUE(error);
      // The type matters: a save that failed for some other reason must not count as a refusal.
      EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
    }
    EXPECT_FALSE(stored("d1")->deleted);
    EXPECT_FALSE(stored("d2"));
    // A refused write leaves neither a queued entry nor an audit line, just as it leaves the row
    // alone.
    EXPECT_EQ(outboxCount(), outbox);
    EXPECT_EQ(auditCount(), audit);
  }
  EXPECT_EQ(refused, 2);
}

TEST_F(Documents, DeletedFilesMayGoOnlyWhenNothingHoldsThem) {
  auto uploaded = document("up");
  uploaded.remoteUrl = QStringLiteral("documents/up.pdf");
  runTask(docs_->saveDocument(uploaded));
  runTask(docs_->saveDocument(document("local-only")));
  auto noPath = document("no-path");
  // The optional holds an empty string here and is not itself empty. Such a row has no file to
  // remove and must stay out of the list even when nothing else holds it.
  noPath.localPath = QString();
  runTask(docs_->saveDocument(noPath));
  for (const char* id : {"up", "local-only", "no-path"}) runTask(docs_->deleteDocument(QString::fromLatin1(id)));
  // An hour ahead, so the cutoff holds none of the deletions back and the outbox alone decides.
  const DateTime later = DateTime::now().add(std::chrono::hours(1));

  // Every deletion still waits to be sent.
  EXPECT_TRUE(runTask(docs_->deletedLocalFiles(later)).empty());

  // Sent and taken by the server: both files may go. Parked as refused: only the uploaded one.
  sql(
      QStringLiteral("UPDATE outbox_entries SET attempts = -25, last_error = 'refused' "
                     "WHERE remote_table = 'patient_documents';"));
  // The document "local-only" has no remote address, so with its deletion refused the device may
  // hold the sole copy, and its file has to stay.
  EXPECT_EQ(runTask(docs_->deletedLocalFiles(later)),
            std::vector<DeletedDocumentFile>({{"up", "/support/documents/card.pdf"}}));
  sql(QStringLiteral("DELETE FROM outbox_entries;"));
  auto files = runTask(docs_->deletedLocalFiles(later));
  // With the outbox empty nothing is waiting or refused, so "local-only" may go too. The third
  // document has no path and is still left out.
  EXPECT_EQ(files.size(), 2u);
  // The cutoff is exclusive: "up" was deleted at exactly this time and "local-only" after it, so
  // neither is old enough.
  EXPECT_TRUE(runTask(docs_->deletedLocalFiles(stored("up")->updatedAt)).empty());  // written at the cutoff

  runTask(docs_->forgetLocalPath(QStringLiteral("up")));
  EXPECT_EQ(stored("up")->localPath, std::nullopt);
  // The restore has to come before the call to forget: on a row that is live again the call
  // changes nothing, while for the deleted "up" it cleared the path.
  runTask(docs_->restoreDocument(QStringLiteral("local-only")));
  runTask(docs_->forgetLocalPath(QStringLiteral("local-only")));
  EXPECT_EQ(stored("local-only")->localPath, "/support/documents/card.pdf");  // a live row keeps its file
}

// Carries a local_path that must be ignored and no created_by, so the cases can tell a column the
// server did not send from one it did.
Json remoteDocument(const QString& updatedAt) {
  return Json{{"id", "d1"},
              {"patient_id", "patient-1"},
              {"title", "Referral"},
              {"category", "referral"},
              {"file_name", "letter.png"},
              {"remote_url", "documents/d1.png"},
              {"created_at", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt.toStdString()},
              {"local_path", "/elsewhere/letter.png"},
              {"deleted", false}};
}

TEST_F(Documents, PulledRows) {
  runTask(docs_->saveDocument(document("d1")));
  // The stamp of this device's own save is the point from which the remote stamps below are
  // counted.
  const DateTime local = stored("d1")->updatedAt;
  Json noStamp = remoteDocument(SyncDate::toIso(local));
  noStamp.erase("updated_at");
  pull(noStamp);
  EXPECT_EQ(stored("d1")->title, "Insurance card");  // no stamp: skipped

  // Stamped before this device's own save: that stamp orders nothing.
  pull(remoteDocument(SyncDate::toIso(local.subtract(std::chrono::hours(1)))));
  EXPECT_EQ(stored("d1")->title, "Referral");
  EXPECT_EQ(stored("d1")->localPath, "/support/documents/card.pdf");  // the device's path stays
  EXPECT_EQ(stored("d1")->createdBy, "user-dentist");
  // The copy taken before was stamped one hour before the local save, and this one two hours
  // before. Once a server copy has been taken, its stamp decides, so the older one is dropped.
  Json late = remoteDocument(SyncDate::toIso(local.subtract(std::chrono::hours(2))));
  late["title"] = "Late copy";
  pull(late);
  EXPECT_EQ(stored("d1")->title, "Referral");  // older than the copy taken: kept out
  // Newer than the copy taken, so it is applied. The author changes this time because the row
  // names one; the earlier row without the key left the local author in place.
  Json authored = remoteDocument(QStringLiteral("2030-01-01T00:00:00.000Z"));
  authored["created_by"] = "user-remote";
  authored["deleted"] = true;
  pull(authored);
  EXPECT_EQ(stored("d1")->createdBy, "user-remote");
  EXPECT_TRUE(stored("d1")->deleted);

  // With no local row there is no path to keep, so this shows that the one in the payload is
  // dropped and not merely overruled.
  Json fresh = remoteDocument(QStringLiteral("2030-01-01T00:00:00.000Z"));
  fresh["id"] = "d2";
  pull(fresh);
  EXPECT_EQ(stored("d2")->localPath, std::nullopt);  // a pulled row never sets the path

  // The pull with "deleted" set left d1 in the table as a soft-deleted row; "__deleted" is what
  // takes the row itself away.
  pull(Json{{"id", "d1"}, {"__deleted", true}});
  EXPECT_FALSE(stored("d1"));
}

}  // namespace
}  // namespace qiv::test

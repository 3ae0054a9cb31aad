// Consents on the real encrypted store: what a write commits, the patient
// records right checked inside its unit, the signature URL written once, the
// device path and the author kept on the device, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/consents/offline_consent_repository.h"
#include "data/local/tables/consents_table.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Runs consent saves, deletions, signature URLs and pulled rows through one repository and checks
// the stored row against what was queued for the server. signedConsent() supplies a signed consent
// whose picture path the URL tests match against. Whether an earlier write still waits in the
// outbox changes what saveSignatureUrl does, so tests empty outbox_entries by SQL to stand for a
// finished send. The writer and their rights come from session_ at the time of each call.
class Consents : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    consents_ = std::make_unique<OfflineConsentRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    consents_.reset();
    ChartStoreFixture::TearDown();
  }
  // The one time serves as both signing and creation time, so passing another date also moves the
  // consent within the newest-first lists.
  Consent signedConsent(const QString& id, DateTime createdAt = DateTime::local(2024, 4, 2, 11, 15)) const {
    return Consent{.id = id,
                   .patientId = QStringLiteral("patient-1"),
                   .type = ConsentType::treatment,
                   .title = QStringLiteral("Treatment consent"),
                   .body = QStringLiteral("I agree to the treatment."),
                   .status = QStringLiteral("signed"),
                   .signedAt = createdAt,
                   .signerName = QStringLiteral("Sara"),
                   .signaturePath = QStringLiteral("/support/radiographs/sig.png"),
                   .createdAt = createdAt};
  }
  // Finds soft-deleted consents too, as only the id is compared.
  std::optional<ConsentRow> stored(const QString& id) {
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<ConsentsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("consents")); }
  void pull(const Json& row) { pullRow(QStringLiteral("consents"), row); }

  std::unique_ptr<OfflineConsentRepository> consents_;
};

TEST_F(Consents, ASaveCommitsRowOutboxAndAuditAndKeepsTheFirstAuthor) {
  runTask(consents_->saveConsent(signedConsent("c1"), std::nullopt));
  ASSERT_TRUE(stored("c1"));
  EXPECT_EQ(stored("c1")->createdBy, "user-dentist");
  EXPECT_EQ(outboxCount(), 2);
  EXPECT_EQ(auditCount(), 1);
  const Json payload = pushed().at(0);
  QStringList keys;
  for (const auto& [key, _] : payload.items()) keys << QString::fromStdString(key);
  keys.sort();
  // Compares the complete key set, so a field added to the payload fails here. created_by and
  // signature_path are absent because they stay on the device; signature_url is sent even while it
  // has no value.
  EXPECT_EQ(keys, QStringList({"body", "clinic_id", "created_at", "deleted", "id", "patient_id", "signature_url",
                               "signed_at", "signer_name", "status", "title", "type", "updated_at"}));
  EXPECT_EQ(jsonString(payload, "type"), "treatment");

  runTask(consents_->deleteConsent(QStringLiteral("c1")));
  // The consent is revived by a different user, which shows that the author comes from the first
  // save and not from the latest.
  session_.userId = QStringLiteral("user-other");
  runTask(consents_->saveConsent(signedConsent("c1"), std::nullopt));
  EXPECT_FALSE(stored("c1")->deleted);  // saving again brings it back
  EXPECT_EQ(stored("c1")->createdBy, "user-dentist");

  auto other = signedConsent("c1");
  other.patientId = QStringLiteral("patient-2");
  EXPECT_TRUE(failureOf(consents_->saveConsent(other, std::nullopt)));
  EXPECT_EQ(stored("c1")->patientId, "patient-1");  // never moves to another patient
}

// The picture's URL is its signing's: written once, onto the live signed
// consent that still holds the picture that went up, and only once that
// signing has left for the server (it may yet be refused while it waits).
TEST_F(Consents, TheSignatureUrlIsWrittenOnceOnTheSigningItsPictureBelongsTo) {
  const QString path = QStringLiteral("/support/radiographs/sig.png");
  runTask(consents_->saveConsent(signedConsent("c1"), std::nullopt));
  // Counts what the save queued, so that the early URL can be seen to add nothing.
  const auto before = pushed().size();
  runTask(consents_->saveSignatureUrl(QStringLiteral("c1"), path, QStringLiteral("signatures/c1.png")));
  EXPECT_EQ(stored("c1")->signatureUrl, std::nullopt) << "the signing still waits to be sent";
  EXPECT_EQ(pushed().size(), before);
  sql(QStringLiteral("DELETE FROM outbox_entries"));  // the signing landed
  // Three calls that end without an error and without a write: a blank URL, an unknown consent,
  // and a picture other than the one the consent holds.
  runTask(consents_->saveSignatureUrl(QStringLiteral("c1"), path, QStringLiteral("  ")));
  runTask(consents_->saveSignatureUrl(QStringLiteral("missing"), path, QStringLiteral("u")));
  runTask(consents_->saveSignatureUrl(QStringLiteral("c1"), QStringLiteral("/support/radiographs/other.png"),
                                      QStringLiteral("signatures/other.png")));
  EXPECT_EQ(pushed().size(), 0u);
  runTask(consents_->saveSignatureUrl(QStringLiteral("c1"), path, QStringLiteral("signatures/c1.png")));
  // The accepted URL queued an entry. It is cleared so that the next call is turned away because a
  // URL is already there, not because something still waits to be sent.
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  runTask(consents_->saveSignatureUrl(QStringLiteral("c1"), path, QStringLiteral("signatures/again.png")));
  EXPECT_EQ(stored("c1")->signatureUrl, "signatures/c1.png");
  EXPECT_EQ(stored("c1")->signaturePath, path);
  EXPECT_EQ(pushed().size(), 0u);

  runTask(consents_->saveConsent(signedConsent("c2"), std::nullopt));
  runTask(consents_->deleteConsent(QStringLiteral("c2")));
  runTask(consents_->deleteConsent(QStringLiteral("c2")));  // deleted again: queued again
  // One entry for the save and one for each deletion; a repeated deletion is not folded into the
  // earlier one.
  EXPECT_EQ(pushed().size(), 3u);
  // With nothing waiting, the deletion is what keeps the URL out of c2.
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  runTask(consents_->saveSignatureUrl(QStringLiteral("c2"), path, QStringLiteral("signatures/c2.png")));
  EXPECT_EQ(stored("c2")->signatureUrl, std::nullopt);
  // A draft holds no signing for a picture to belong to.
  Consent draft = signedConsent("c3");
  // The draft still carries the matching picture path, so status and signing time are what set it
  // apart from c1.
  draft.status = QStringLiteral("draft");
  draft.signedAt.reset();
  runTask(consents_->saveConsent(draft, std::nullopt));
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  runTask(consents_->saveSignatureUrl(QStringLiteral("c3"), path, QStringLiteral("signatures/c3.png")));
  EXPECT_EQ(stored("c3")->signatureUrl, std::nullopt);
  // Restoring an unknown id neither fails nor queues anything.
  runTask(consents_->restoreConsent(QStringLiteral("missing")));
  EXPECT_EQ(pushed().size(), 0u);
}

TEST_F(Consents, SigningAndDeletingNeedThePatientRecordsRight) {
  runTask(consents_->saveConsent(signedConsent("c1"), std::nullopt));
  // Taken after the permitted save, whose entries are the only ones that may be there at the end
  // of each round.
  const int outbox = outboxCount();
  for (UserRole role : {UserRole::lab, UserRole::none}) {
    signInAs(role);
    // Confirms the premise first: if a role held the right, the refusals below would say nothing
    // about it.
    ASSERT_FALSE(permissions_->can(Capability::patientRecordsWrite));
    auto error = failureOf(consents_->saveConsent(signedConsent("c2"), std::nullopt));
    // Stops here when nothing failed, since rethrowing a null exception pointer is undefined.
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
    error = failureOf(consents_->deleteConsent(QStringLiteral("c1")));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
    EXPECT_FALSE(stored("c2"));
    EXPECT_FALSE(stored("c1")->deleted);
    EXPECT_EQ(outboxCount(), outbox);
  }
}

TEST_F(Consents, ListsAreLiveAndNewestFirst) {
  // Saved oldest first, so the expected order comes from the creation time. "gone" is dated April,
  // between the two, and drops out only because it is deleted.
  runTask(consents_->saveConsent(signedConsent("old", DateTime::local(2024, 1, 1, 9, 0)), std::nullopt));
  runTask(consents_->saveConsent(signedConsent("new", DateTime::local(2024, 6, 1, 9, 0)), std::nullopt));
  runTask(consents_->saveConsent(signedConsent("gone"), std::nullopt));
  runTask(consents_->deleteConsent(QStringLiteral("gone")));
  auto watch = consents_->watchConsentsForPatient(QStringLiteral("patient-1"));
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  const auto listed = runTask(consents_->getConsentsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].id, "new");
  // The watched list and the one-time read must agree in content and order.
  EXPECT_EQ(*watch->value(), listed);
}

// Names a signature_path, which must not be taken over, and has no created_by, so a test can add
// that key with a value or with null.
Json remoteConsent(const QString& updatedAt) {
  return Json{{"id", "c1"},
              {"patient_id", "patient-1"},
              {"type", "privacy"},
              {"title", "Privacy"},
              {"body", "Remote text"},
              {"status", "signed"},
              {"created_at", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"signature_path", "/elsewhere/sig.png"},
              {"updated_at", updatedAt.toStdString()}};
}

TEST_F(Consents, PulledRows) {
  runTask(consents_->saveConsent(signedConsent("c1"), std::nullopt));
  const DateTime local = stored("c1")->updatedAt;
  Json noStamp = remoteConsent(SyncDate::toIso(local));
  noStamp.erase("updated_at");
  pull(noStamp);
  EXPECT_EQ(stored("c1")->body, "I agree to the treatment.");  // no stamp: skipped

  // Stamped before this device's own save: that stamp orders nothing.
  pull(remoteConsent(SyncDate::toIso(local.subtract(std::chrono::hours(1)))));
  // The copy is an hour older than the local save and still replaces the text.
  EXPECT_EQ(stored("c1")->body, "Remote text");
  EXPECT_EQ(stored("c1")->signaturePath, "/support/radiographs/sig.png");  // never pulled
  EXPECT_EQ(stored("c1")->createdBy, "user-dentist");                      // no key: the local author stays
  // An hour older than the copy just taken, whose stamp the row now bears.
  Json late = remoteConsent(SyncDate::toIso(local.subtract(std::chrono::hours(2))));
  late["body"] = "Late copy";
  pull(late);
  EXPECT_EQ(stored("c1")->body, "Remote text");  // older than the copy taken: kept out
  Json cleared = remoteConsent(QStringLiteral("2030-01-01T00:00:00.000Z"));
  // A key holding null differs from an absent key: above, the missing key left user-dentist in
  // place, while this one empties the author.
  cleared["created_by"] = nullptr;
  pull(cleared);
  EXPECT_EQ(stored("c1")->createdBy, std::nullopt);  // the key with null clears it
  // An id the device does not have, so no local values can fill the gaps: type falls back to
  // general, status to draft, and the signature path in the row is still ignored.
  Json fresh = remoteConsent(QStringLiteral("2030-01-01T00:00:00.000Z"));
  fresh["id"] = "c2";
  fresh.erase("type");
  fresh.erase("status");
  fresh["created_by"] = "user-remote";
  pull(fresh);
  EXPECT_EQ(stored("c2")->type, "general");
  EXPECT_EQ(stored("c2")->status, "draft");
  EXPECT_EQ(stored("c2")->createdBy, "user-remote");
  EXPECT_EQ(stored("c2")->signaturePath, std::nullopt);

  // A removal needs only the id, with no stamp, and deletes the row itself instead of setting its
  // deleted flag.
  pull(Json{{"id", "c1"}, {"__deleted", true}});
  EXPECT_FALSE(stored("c1"));
}

}  // namespace
}  // namespace qiv::test

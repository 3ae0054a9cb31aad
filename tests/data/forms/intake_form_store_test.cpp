// Intake forms on the real encrypted store: a completed intake never turns
// back into a draft (check, row, outbox and audit in one unit), the rights
// asked inside the write, the signature's reference, the payload, and pulled
// rows.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/forms/form_row_rewrite.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/local/tables/intake_forms_table.h"
#include "domain/access/access_refused.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

QStringList intakePayloadKeys(const Json& payload) {
  QStringList out;
  for (const auto& [key, _] : payload.items()) out << QString::fromStdString(key);
  return out;
}

class IntakeStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    intakes_ = std::make_unique<OfflineIntakeFormRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    closeStore();
    intakes_.reset();
    ChartStoreFixture::TearDown();
  }
  static IntakeForm form(const QString& id, const QString& status = QStringLiteral("draft"),
                         DateTime createdAt = DateTime::local(2024, 4, 2, 11, 15)) {
    IntakeForm f;
    f.id = id;
    f.patientId = QStringLiteral("patient-1");
    f.chiefComplaint = QStringLiteral("Toothache");
    f.conditions = {QStringLiteral("anticoagulants")};
    f.allergies = QStringLiteral("Penicillin");
    f.status = status;
    f.signerName = QStringLiteral("Sara");
    f.signaturePath = QStringLiteral("/app/signatures/") + id + QStringLiteral(".png");
    f.createdAt = createdAt;
    return f;
  }
  std::optional<IntakeFormRow> stored(const QString& id) {
    return onStore(*db_,
                   [id](Connection& c) { return c.selectOne<IntakeFormsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("intake_forms")); }
  void pull(const Json& row) { pullRow(QStringLiteral("intake_forms"), row); }

  std::unique_ptr<OfflineIntakeFormRepository> intakes_;
};

// What a save over each stored state does: a draft never replaces a completed
// form, deleted or not; nothing of a refused save is written or queued.
TEST_F(IntakeStore, ADraftOverACompletedIntakeWritesAndQueuesNothing) {
  struct Case {
    const char* stored;  // none, draft, completed, deleted completed
    const char* saved;
    bool refused;
  };
  const Case cases[] = {{"none", "draft", false},     {"none", "completed", false},
                        {"draft", "draft", false},    {"draft", "completed", false},
                        {"completed", "draft", true}, {"completed", "completed", false},
                        {"deleted", "draft", true},   {"deleted", "completed", false}};
  session_.role = UserRole::owner;  // may take a completed form off
  session_.bumpRevision();
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("i%1").arg(++n);
    const QString before = QString::fromLatin1(c.stored);
    if (before != u"none")
      runTask(intakes_->saveForm(form(id, before == u"draft" ? QStringLiteral("draft") : QStringLiteral("completed"))));
    if (before == u"deleted") runTask(intakes_->deleteForm(id));
    const auto row = stored(id);
    const int outbox = outboxCount();
    const int audit = auditCount();
    IntakeForm next = form(id, QString::fromLatin1(c.saved));
    next.chiefComplaint = QStringLiteral("Changed");
    const auto error = failureOf(intakes_->saveForm(next));
    if (c.refused) {
      ASSERT_TRUE(error) << c.stored << " " << c.saved;
      EXPECT_THROW(std::rethrow_exception(error), IntakeFormCompletedException);
      EXPECT_EQ(stored(id), row);
      EXPECT_EQ(outboxCount(), outbox);
      EXPECT_EQ(auditCount(), audit);
    } else {
      EXPECT_FALSE(error) << c.stored << " " << c.saved;
      EXPECT_EQ(stored(id)->chiefComplaint, "Changed");
      EXPECT_FALSE(stored(id)->deleted);  // saving brings a deleted one back
      EXPECT_EQ(auditCount(), audit + 1);
    }
  }
}

TEST_F(IntakeStore, ThePayloadAndTheFirstAuthor) {
  runTask(intakes_->saveForm(form("i1")));
  const Json payload = pushed().at(0);
  EXPECT_EQ(intakePayloadKeys(payload),
            QStringList({"id", "patient_id", "chief_complaint", "conditions_json", "medications", "allergies",
                         "is_smoker", "is_pregnant", "notes", "status", "signed_at", "signer_name", "signature_url",
                         "created_at", "made_over", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(payload["conditions_json"], "[\"anticoagulants\"]");  // the JSON text itself
  EXPECT_EQ(payload["created_at"].get<QString>(), SyncDate::toIso(DateTime::local(2024, 4, 2, 11, 15)));
  EXPECT_EQ(stored("i1")->createdBy, "user-dentist");
  session_.userId = QStringLiteral("user-other");
  runTask(intakes_->saveForm(form("i1")));
  EXPECT_EQ(stored("i1")->createdBy, "user-dentist");
  IntakeForm moved = form("i1");
  moved.patientId = QStringLiteral("patient-2");
  EXPECT_TRUE(failureOf(intakes_->saveForm(moved)));
  EXPECT_EQ(stored("i1")->patientId, "patient-1");
}

TEST_F(IntakeStore, WritesAskTheRightsInsideTheUnit) {
  runTask(intakes_->saveForm(form("draft")));
  runTask(intakes_->saveForm(form("done", QStringLiteral("completed"))));
  const size_t outbox = pushed().size();
  // A dentist keeps drafts and may take one off, but not a completed form.
  runTask(intakes_->deleteForm(QStringLiteral("draft")));
  EXPECT_TRUE(stored("draft")->deleted);
  auto error = failureOf(intakes_->deleteForm(QStringLiteral("done")));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
  EXPECT_FALSE(stored("done")->deleted);
  EXPECT_EQ(pushed().size(), outbox + 1);
  // No records right, or a scope the patient is outside of: nothing is written.
  for (auto role : {std::pair{UserRole::lab, QStringList()}, std::pair{UserRole::none, QStringList()},
                    std::pair{UserRole::assistant, QStringList{QStringLiteral("prov-9")}}}) {
    signInAs(role.first, role.second);
    error = failureOf(intakes_->saveForm(form("new")));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
    EXPECT_FALSE(stored("new"));
  }
  signInAs(UserRole::owner);
  runTask(intakes_->deleteForm(QStringLiteral("done")));
  EXPECT_TRUE(stored("done")->deleted);
  runTask(intakes_->restoreForm(QStringLiteral("done")));
  EXPECT_FALSE(stored("done")->deleted);
  const int now = outboxCount();
  runTask(intakes_->restoreForm(QStringLiteral("done")));  // not deleted: nothing
  runTask(intakes_->deleteForm(QStringLiteral("missing")));
  EXPECT_EQ(outboxCount(), now);
}

TEST_F(IntakeStore, TheSignaturesReferenceIsWrittenOnceForTheFileThatWentUp) {
  runTask(intakes_->saveForm(form("i1", QStringLiteral("completed"))));
  const QString path = *stored("i1")->signaturePath;
  // While the completion waits to be sent (it may yet be refused): nothing.
  EXPECT_FALSE(runTask(intakes_->saveSignatureUrl(QStringLiteral("i1"), path, QStringLiteral("sig/i1.png"))));
  EXPECT_FALSE(stored("i1")->signatureUrl);
  sql(QStringLiteral("DELETE FROM outbox_entries"));  // the completion landed
  // Another file, or a deleted form: nothing.
  EXPECT_FALSE(runTask(intakes_->saveSignatureUrl(QStringLiteral("i1"), QStringLiteral("/other.png"), "u")));
  EXPECT_FALSE(runTask(intakes_->saveSignatureUrl(QStringLiteral("missing"), path, "u")));
  signInAs(UserRole::receptionist);  // no right asked: the upload records it for whoever signed
  EXPECT_TRUE(runTask(intakes_->saveSignatureUrl(QStringLiteral("i1"), path, QStringLiteral("sig/i1.png"))));
  EXPECT_FALSE(runTask(intakes_->saveSignatureUrl(QStringLiteral("i1"), path, QStringLiteral("sig/again.png"))));
  EXPECT_EQ(stored("i1")->signatureUrl, "sig/i1.png");
  EXPECT_EQ(stored("i1")->signaturePath, path);
  EXPECT_EQ(pushed().back()["signature_url"], "sig/i1.png");
  signInAs(UserRole::owner);
  runTask(intakes_->saveForm(form("i2", QStringLiteral("completed"))));
  runTask(intakes_->deleteForm(QStringLiteral("i2")));
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  EXPECT_FALSE(runTask(intakes_->saveSignatureUrl(QStringLiteral("i2"), *stored("i2")->signaturePath, "u")));
  // A draft holds no completion for a picture to belong to.
  runTask(intakes_->saveForm(form("i3")));
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  EXPECT_FALSE(runTask(intakes_->saveSignatureUrl(QStringLiteral("i3"), *stored("i3")->signaturePath, "u")));
  EXPECT_FALSE(stored("i3")->signatureUrl);
}

// The reference goes over the row as its write read it: a row replaced
// between that read and the write within the same second (this desk's
// completion refused by the server and the server's draft taken in its place)
// is neither written over here nor sent back whole, completed again.
TEST_F(IntakeStore, TheSignaturesReferenceIsNotWrittenOverARowReplacedInTheSameSecond) {
  runTask(intakes_->saveForm(form("i1", QStringLiteral("completed"))));
  sql(QStringLiteral("DELETE FROM outbox_entries"));  // the completion landed
  const IntakeFormRow completed = *stored("i1");
  const auto before = pushed().size();
  // Read first, then the replacement, then the write: the store's one worker runs them in turn.
  QCoro::Task<bool> reference =
      intakes_->saveSignatureUrl(QStringLiteral("i1"), *completed.signaturePath, QStringLiteral("sig/i1.png"));
  onStore(*db_, [](Connection& c) {
    c.execute(QStringLiteral("UPDATE intake_forms SET status = 'draft', allergies = 'Penicillin, latex' WHERE id = ?"),
              {QStringLiteral("i1")});
  });
  EXPECT_THROW(runTask(std::move(reference)), FormRowChangedMeanwhile);
  const IntakeFormRow now = *stored("i1");
  EXPECT_EQ(now.updatedAt, completed.updatedAt);
  EXPECT_EQ(now.status, "draft");
  EXPECT_EQ(now.allergies, "Penicillin, latex");
  EXPECT_FALSE(now.signatureUrl);
  EXPECT_EQ(pushed().size(), before);
}

TEST_F(IntakeStore, ReadsNewestFirstAndTheLatestMergesWhatLaterFormsAdd) {
  EXPECT_FALSE(runTask(intakes_->getLatestForPatient(QStringLiteral("patient-1"))));
  runTask(intakes_->saveForm(form("old", QStringLiteral("completed"), DateTime::local(2024, 1, 1))));
  IntakeForm later = form("new", QStringLiteral("draft"), DateTime::local(2024, 6, 1));
  later.conditions = {QStringLiteral("asthma")};
  runTask(intakes_->saveForm(later));
  runTask(intakes_->saveForm(form("gone", QStringLiteral("draft"), DateTime::local(2024, 7, 1))));
  runTask(intakes_->deleteForm(QStringLiteral("gone")));
  const auto forms = runTask(intakes_->getFormsForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(forms.size(), 2);
  EXPECT_EQ(forms[0].id, "new");
  const auto latest = runTask(intakes_->getLatestForPatient(QStringLiteral("patient-1")));
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, "old");  // the completed one, with what the later draft adds
  EXPECT_EQ(latest->conditions, QList<QString>({"anticoagulants", "asthma"}));
  EXPECT_TRUE(runTask(intakes_->getFormById(QStringLiteral("gone"))));  // deleted or not
  EXPECT_FALSE(runTask(intakes_->getFormById(QStringLiteral("nope"))));
  sql(QStringLiteral("UPDATE intake_forms SET conditions_json = '{\"x\":1}' WHERE id = 'old'"));
  const auto unreadable = runTask(intakes_->getFormById(QStringLiteral("old")));
  EXPECT_TRUE(unreadable->conditions.isEmpty());
  EXPECT_TRUE(unreadable->conditionsUnreadable);
}

Json remoteIntake(const QString& id, const QString& updatedAt, const char* status = "completed") {
  return Json{{"id", id.toStdString()},
              {"patient_id", "patient-1"},
              {"chief_complaint", "Remote"},
              {"conditions_json", "[\"bleeding\"]"},
              {"status", status},
              {"created_at", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"signature_path", "/elsewhere/sig.png"},
              {"updated_at", updatedAt.toStdString()}};
}

TEST_F(IntakeStore, PulledRows) {
  runTask(intakes_->saveForm(form("i1")));
  const DateTime local = stored("i1")->updatedAt;
  for (const char* time : {"updated_at", "created_at"}) {
    Json missing = remoteIntake(QStringLiteral("i1"), SyncDate::toIso(local));
    missing.erase(time);
    pull(missing);
    EXPECT_EQ(stored("i1")->chiefComplaint, "Toothache") << time;  // never stamped now: skipped
  }
  // Stamped before this device's own save: that stamp orders nothing.
  pull(remoteIntake(QStringLiteral("i1"), SyncDate::toIso(local.subtract(std::chrono::hours(1)))));
  EXPECT_EQ(stored("i1")->chiefComplaint, "Remote");
  EXPECT_EQ(stored("i1")->signaturePath, "/app/signatures/i1.png");  // never pulled
  EXPECT_EQ(stored("i1")->createdBy, "user-dentist");                // no key: the local author stays
  Json late = remoteIntake(QStringLiteral("i1"), SyncDate::toIso(local.subtract(std::chrono::hours(2))));
  late["chief_complaint"] = "Late copy";
  pull(late);
  EXPECT_EQ(stored("i1")->chiefComplaint, "Remote");  // older than the copy taken: kept out

  // A draft from elsewhere never replaces the completed form; its soft deletion still applies.
  Json draft = remoteIntake(QStringLiteral("i1"), QStringLiteral("2030-01-01T00:00:00.000Z"), "draft");
  draft["chief_complaint"] = "Draft text";
  pull(draft);
  EXPECT_EQ(stored("i1")->status, "completed");
  EXPECT_EQ(stored("i1")->chiefComplaint, "Remote");
  draft["deleted"] = true;
  draft["updated_at"] = "2030-01-02T00:00:00.000Z";
  pull(draft);
  EXPECT_TRUE(stored("i1")->deleted);
  EXPECT_EQ(stored("i1")->chiefComplaint, "Remote");

  Json fresh = Json{{"id", "i2"},
                    {"patient_id", "patient-1"},
                    {"created_at", "2024-04-01T08:00:00.000Z"},
                    {"clinic_id", "clinic-1"},
                    {"created_by", "user-remote"},
                    {"updated_at", "2030-01-01T00:00:00.000Z"}};
  pull(fresh);
  ASSERT_TRUE(stored("i2"));
  EXPECT_EQ(stored("i2")->status, "draft");
  EXPECT_EQ(stored("i2")->conditionsJson, "[]");
  EXPECT_EQ(stored("i2")->createdBy, "user-remote");
  fresh["created_by"] = nullptr;
  fresh["updated_at"] = "2030-02-01T00:00:00.000Z";
  pull(fresh);
  EXPECT_EQ(stored("i2")->createdBy, std::nullopt);  // the key with null clears it
  Json noClinic = remoteIntake(QStringLiteral("i3"), QStringLiteral("2030-01-01T00:00:00.000Z"));
  noClinic.erase("clinic_id");
  pull(noClinic);
  EXPECT_FALSE(stored("i3"));  // never filled with this device's clinic
  Json wrongKind = remoteIntake(QStringLiteral("i4"), QStringLiteral("2030-01-01T00:00:00.000Z"));
  wrongKind["is_smoker"] = "yes";
  EXPECT_ANY_THROW(pull(wrongKind));

  pull(Json{{"id", "i2"}, {"__deleted", true}});
  EXPECT_FALSE(stored("i2"));
}

}  // namespace
}  // namespace qiv::test

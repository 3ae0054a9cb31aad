// Filled forms on the real encrypted store: a signed form is never written
// over (check, row, outbox and audit in one unit), a save writes its empty
// columns too, the rights asked inside the write, the signature's reference,
// the payload, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/utils/sync_date.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/local/tables/form_submissions_table.h"
#include "domain/access/access_refused.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Gives each test a submission repository on the chart fixture's store, engine, session and
// permissions. Tests that do not sign in run as the fixture's own user, user-dentist, and what
// that role may do matters to several of them.
class SubmissionStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because the repository is built from members it provides.
    ChartStoreFixture::SetUp();
    forms_ = std::make_unique<OfflineFormSubmissionRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    closeStore();
    forms_.reset();
    ChartStoreFixture::TearDown();
  }
  // Builds a form from a one-field template. The signer and the signature path are set for drafts
  // too, so a test can see whether they survive; the path follows the id, so s1 gets
  // /app/signatures/s1.png.
  static FormSubmission submission(const QString& id, const QString& status = QStringLiteral("draft"),
                                   DateTime createdAt = DateTime::local(2024, 4, 2, 11, 15)) {
    FormTemplate t;
    t.id = QStringLiteral("builtin:medical");
    t.code = QStringLiteral("medical");
    t.category = FormCategory::admission;
    t.titleEn = QStringLiteral("Medical history");
    FormFieldDef q;
    q.key = QStringLiteral("name");
    q.labelEn = QStringLiteral("Name");
    t.fields = {q};
    FormSubmission s =
        FormSubmission::fromTemplate(t, id, QStringLiteral("patient-1"), Json{{"name", "Sara"}}, createdAt);
    s.status = status;
    s.signerName = QStringLiteral("Sara");
    s.signerRelation = FormSignerRelation::parent;
    s.signaturePath = QStringLiteral("/app/signatures/") + id + QStringLiteral(".png");
    return s;
  }
  // Finds deleted rows as well, since only the id is compared.
  std::optional<FormSubmissionRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<FormSubmissionsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  // The tests take the last element as the most recent write to this table.
  std::vector<Json> pushed() { return queued(QStringLiteral("form_submissions")); }
  void pull(const Json& row) { pullRow(QStringLiteral("form_submissions"), row); }

  std::unique_ptr<OfflineFormSubmissionRepository> forms_;
};

TEST_F(SubmissionStore, ASignedFormRefusesEverySave) {
  // The dentist may not delete a signed form, and s2 needs exactly that below.
  signInAs(UserRole::owner);
  runTask(forms_->saveSubmission(submission("s1"), std::nullopt));
  // Going from draft to completed is the one save over s1 that is allowed; from here on it is
  // signed.
  runTask(forms_->saveSubmission(submission("s1", QStringLiteral("completed")), std::nullopt));
  runTask(forms_->saveSubmission(submission("s2", QStringLiteral("completed")), std::nullopt));
  // s2 ends up signed and soft-deleted, to show that being deleted does not open a signed form to
  // saves again.
  runTask(forms_->deleteSubmission(QStringLiteral("s2")));
  // Two signed forms times two incoming statuses: even saving it as completed once more is
  // refused.
  for (const char* id : {"s1", "s2"}) {
    for (const char* status : {"draft", "completed"}) {
      // Row and counters are taken anew in each round, so a leak is reported for the combination
      // that caused it.
      const auto row = stored(QString::fromLatin1(id));
      const int outbox = outboxCount();
      const int audit = auditCount();
      FormSubmission again = submission(QString::fromLatin1(id), QString::fromLatin1(status));
      again.notes = QStringLiteral("changed");
      const auto error = failureOf(forms_->saveSubmission(again, std::nullopt));
      ASSERT_TRUE(error) << id << " " << status;
      // Rethrown by hand and not through EXPECT_THROW, because the id carried by the exception is
      // checked too.
      try {
        std::rethrow_exception(error);
      } catch (const FormAlreadyCompletedException& e) {
        EXPECT_EQ(e.submissionId(), QString::fromLatin1(id));
      } catch (...) {
        ADD_FAILURE() << "another failure";
      }
      // Compares the whole row, so a changed stamp alone would fail the test.
      EXPECT_EQ(stored(QString::fromLatin1(id)), row);
      EXPECT_EQ(outboxCount(), outbox);
      EXPECT_EQ(auditCount(), audit);
    }
  }
}

TEST_F(SubmissionStore, ASaveWritesItsEmptyColumnsToo) {
  runTask(forms_->saveSubmission(submission("s1"), std::nullopt));
  FormTemplate changed;
  changed.id = QStringLiteral("builtin:medical");
  changed.titleEn = QStringLiteral("Medical history (2024)");
  // Rebased onto a changed template, the draft no longer has its signature.
  runTask(forms_->saveSubmission(submission("s1").rebasedOn(changed, Json::object()), std::nullopt));
  // The first save stored a path here. If a save skipped empty values, the old path would survive
  // and the draft would still point to a signature it no longer has.
  EXPECT_EQ(stored("s1")->signaturePath, std::nullopt);
  EXPECT_EQ(stored("s1")->titleEn, "Medical history (2024)");
  // The rebase drops the picture but keeps who signed.
  EXPECT_EQ(stored("s1")->signerRelation, "parent");
}

TEST_F(SubmissionStore, ThePayloadLeavesOutTheDeviceAndTheAuthor) {
  FormSubmission s = submission("s1");
  runTask(forms_->saveSubmission(s, std::nullopt));
  Json payload = pushed().back();
  QStringList keys;
  for (const auto& [key, _] : payload.items()) keys << QString::fromStdString(key);
  // The order of the keys is compared too. Missing on purpose are signature_path, which only means
  // something on this device, created_by, and signed_locale, which is not set yet.
  EXPECT_EQ(keys, QStringList({"id",       "patient_id", "template_id", "template_code",   "category",
                               "title_en", "title_fa",   "fields_json", "answers_json",    "requires_signature",
                               "status",   "signed_at",  "signer_name", "signer_relation", "signature_url",
                               "notes",    "created_at", "clinic_id",   "updated_at",      "deleted"}));
  // Answers and fields travel as JSON text inside a string, not as nested objects.
  EXPECT_EQ(payload["answers_json"], "{\"name\":\"Sara\"}");
  EXPECT_TRUE(payload["fields_json"].is_string());
  EXPECT_EQ(payload["category"], "admission");
  s.signedLocale = QStringLiteral("fa");
  runTask(forms_->saveSubmission(s, std::nullopt));
  // The key appears only once the form has a value for it.
  EXPECT_EQ(pushed().back()["signed_locale"], "fa");
  // The author is kept in the local row even though the payload leaves it out.
  EXPECT_EQ(stored("s1")->createdBy, "user-dentist");
}

TEST_F(SubmissionStore, RightsAndTheSignaturesReference) {
  runTask(forms_->saveSubmission(submission("s1", QStringLiteral("completed")), std::nullopt));
  // The dentist may not take a signed form off; the owner may, and bring it back.
  auto error = failureOf(forms_->deleteSubmission(QStringLiteral("s1")));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
  // An assistant limited to prov-9, a scope the patient is outside of, so even a draft is refused.
  signInAs(UserRole::assistant, {QStringLiteral("prov-9")});
  error = failureOf(forms_->saveSubmission(submission("s2"), std::nullopt));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
  EXPECT_FALSE(stored("s2"));

  // The upload's bookkeeping asks no right, lands on signed forms holding
  // the picture that went up once their signing has left, and only once.
  const QString path = QStringLiteral("/app/signatures/s1.png");
  runTask(forms_->saveSignatureUrl(QStringLiteral("s1"), path, QStringLiteral("sig/s1.png")));
  EXPECT_FALSE(stored("s1")->signatureUrl) << "the signing still waits to be sent";
  sql(QStringLiteral("DELETE FROM outbox_entries"));  // the signing landed
  // Counted right after the outbox was emptied; the two calls that follow, one with a blank
  // reference and one for another picture, must not add to it.
  const size_t before = pushed().size();
  runTask(forms_->saveSignatureUrl(QStringLiteral("s1"), path, QStringLiteral("   ")));
  runTask(forms_->saveSignatureUrl(QStringLiteral("s1"), QStringLiteral("/app/signatures/other.png"),
                                   QStringLiteral("sig/other.png")));
  EXPECT_EQ(pushed().size(), before);
  // The assistant refused above is still signed in, so this write succeeding shows that no right
  // is asked.
  runTask(forms_->saveSignatureUrl(QStringLiteral("s1"), path, QStringLiteral("sig/s1.png")));
  // Emptied again so that a waiting entry cannot be what stops the next call; only the reference
  // already stored can.
  sql(QStringLiteral("DELETE FROM outbox_entries"));
  runTask(forms_->saveSignatureUrl(QStringLiteral("s1"), path, QStringLiteral("sig/other.png")));
  EXPECT_EQ(stored("s1")->signatureUrl, "sig/s1.png");
  EXPECT_EQ(stored("s1")->signaturePath, path);
  // Equal to the earlier count because the outbox was emptied after the write that succeeded and
  // the second reference queued nothing.
  EXPECT_EQ(pushed().size(), before);

  signInAs(UserRole::owner);
  runTask(forms_->deleteSubmission(QStringLiteral("s1")));
  EXPECT_TRUE(stored("s1")->deleted);
  // A deletion travels as an ordinary row with its deleted flag set, and the restore below clears
  // that flag without touching the status.
  EXPECT_EQ(pushed().back()["deleted"], true);
  EXPECT_TRUE(runTask(forms_->getSubmissionsForPatient(QStringLiteral("patient-1"))).isEmpty());
  runTask(forms_->restoreSubmission(QStringLiteral("s1")));
  EXPECT_FALSE(stored("s1")->deleted);
  EXPECT_EQ(stored("s1")->status, "completed");
}

TEST_F(SubmissionStore, TheWatchedListIsLiveAndNewestFirst) {
  auto watch = forms_->watchSubmissionsForPatient(QStringLiteral("patient-1"));
  // The watch holds no value until its first read arrives, so it must not be dereferenced before
  // this wait.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_TRUE(watch->value()->isEmpty());
  // The older form is saved first, so an unsorted list would show it first and fail the check
  // below.
  runTask(
      forms_->saveSubmission(submission("old", QStringLiteral("draft"), DateTime::local(2024, 1, 1)), std::nullopt));
  runTask(
      forms_->saveSubmission(submission("new", QStringLiteral("draft"), DateTime::local(2024, 6, 1)), std::nullopt));
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 2; }));
  EXPECT_EQ(watch->value()->first().id, "new");
  // Writes values the repository would not produce, straight into the row, to see how a read copes
  // with them.
  sql(
      QStringLiteral("UPDATE form_submissions SET signer_relation = 'cousin', category = 'nope', fields_json = 'x' "
                     "WHERE id = 'old'"));
  const auto read = runTask(forms_->getSubmissionsForPatient(QStringLiteral("patient-1")));
  // A value that cannot be read falls back and does not fail the list: cousin becomes self, nope
  // becomes custom, and the broken fields text becomes no fields. The damaged form is last because
  // it is the older one.
  EXPECT_EQ(read.last().signerRelation, FormSignerRelation::self);
  EXPECT_EQ(read.last().category, FormCategory::custom);
  EXPECT_TRUE(read.last().fields.isEmpty());
}

// Carries no signature path, no creator and no category, so tests can see what a pull does with
// columns it does not mention.
Json remoteForm(const QString& id, const QString& updatedAt, const char* status = "completed") {
  return Json{{"id", id.toStdString()},
              {"patient_id", "patient-1"},
              {"template_id", "builtin:medical"},
              {"template_code", "medical"},
              {"title_en", "Remote"},
              {"status", status},
              {"signed_locale", "fa"},
              {"created_at", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt.toStdString()}};
}

TEST_F(SubmissionStore, PulledRows) {
  runTask(forms_->saveSubmission(submission("s1"), std::nullopt));
  // The stamp of this device's own save, from which the pulled stamps below are counted back.
  const DateTime local = stored("s1")->updatedAt;
  Json noStamp = remoteForm(QStringLiteral("s1"), SyncDate::toIso(local));
  noStamp.erase("updated_at");
  pull(noStamp);
  EXPECT_EQ(stored("s1")->titleEn, "Medical history");  // no stamp: skipped
  // Stamped before this device's own save: that stamp orders nothing.
  pull(remoteForm(QStringLiteral("s1"), SyncDate::toIso(local.subtract(std::chrono::hours(1)))));
  // The pulled copy is completed, so from here on s1 is a signed form.
  EXPECT_EQ(stored("s1")->titleEn, "Remote");
  EXPECT_EQ(stored("s1")->signedLocale, "fa");
  // The pulled row has neither of these keys, so the local picture and author stay.
  EXPECT_EQ(stored("s1")->signaturePath, "/app/signatures/s1.png");
  EXPECT_EQ(stored("s1")->createdBy, "user-dentist");
  // Two hours back is older than the copy just taken, stamped one hour back. That copy's stamp is
  // what counts now, while the local save's stamp did not hold the first copy off.
  Json late = remoteForm(QStringLiteral("s1"), SyncDate::toIso(local.subtract(std::chrono::hours(2))));
  late["title_en"] = "Late copy";
  pull(late);
  EXPECT_EQ(stored("s1")->titleEn, "Remote");  // older than the copy taken: kept out

  Json later = remoteForm(QStringLiteral("s1"), QStringLiteral("2030-01-01T00:00:00.000Z"));
  later.erase("signed_locale");
  later["title_en"] = "Later";
  pull(later);
  EXPECT_EQ(stored("s1")->signedLocale, "fa");  // no key: the local language stays
  later["signed_locale"] = nullptr;
  // A day later than the stored row, so the stamp cannot be what keeps the change out.
  later["updated_at"] = "2030-01-02T00:00:00.000Z";
  pull(later);
  EXPECT_EQ(stored("s1")->signedLocale, std::nullopt);  // the key with null clears it

  // Newer than everything stored, so only the rule for signed forms can keep it out; its title is
  // dropped along with its status.
  Json draft = remoteForm(QStringLiteral("s1"), QStringLiteral("2030-02-01T00:00:00.000Z"), "draft");
  draft["title_en"] = "Draft";
  pull(draft);
  EXPECT_EQ(stored("s1")->status, "completed");  // a signed form is never un-signed by a pull
  EXPECT_EQ(stored("s1")->titleEn, "Later");

  // Only the ids, the clinic and the two times. The checks below show the defaults for everything
  // else, among them that a signature is required and that the form is a draft.
  Json bare{{"id", "s2"},
            {"patient_id", "patient-1"},
            {"template_id", "t"},
            {"template_code", "t"},
            {"created_at", "2024-04-01T08:00:00.000Z"},
            {"clinic_id", "clinic-1"},
            {"updated_at", "2030-01-01T00:00:00.000Z"}};
  pull(bare);
  ASSERT_TRUE(stored("s2"));
  EXPECT_EQ(stored("s2")->category, "custom");
  EXPECT_EQ(stored("s2")->fieldsJson, "[]");
  EXPECT_EQ(stored("s2")->answersJson, "{}");
  EXPECT_TRUE(stored("s2")->requiresSignature);
  EXPECT_EQ(stored("s2")->status, "draft");
  // This marker removes the row outright, unlike the deleted flag, which keeps it and can be taken
  // back.
  pull(Json{{"id", "s2"}, {"__deleted", true}});
  EXPECT_FALSE(stored("s2"));
}

// A signed form taken off on another device goes here too, whether the
// pulled row still says it is signed or comes back as a draft (whose other
// columns never replace the signed form); brought back, it returns.
TEST_F(SubmissionStore, APulledDeletionOfASignedFormIsApplied) {
  const struct {
    const char* status;
  } cases[] = {{"completed"}, {"draft"}};
  // Counts on across both cases: the first uses minutes 01 and 02, the second 03 and 04.
  int minute = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Starts the second case without a row, as the form pulled next is stamped 00:00, before the
    // stamps of the first case.
    sql(QStringLiteral("DELETE FROM form_submissions"));
    pull(remoteForm(QStringLiteral("s1"), QStringLiteral("2030-01-01T00:00:00.000Z")));
    ASSERT_TRUE(stored("s1"));
    ASSERT_EQ(stored("s1")->status, "completed");
    ASSERT_FALSE(stored("s1")->deleted);
    // Each call moves one minute on, so every pulled row is newer than the one before; the first
    // gives 2030-01-01T00:01:00.000Z.
    const auto at = [&minute] { return QStringLiteral("2030-01-01T00:%1:00.000Z").arg(++minute, 2, 10, QChar(u'0')); };
    Json removed = remoteForm(QStringLiteral("s1"), at(), c.status);
    removed["deleted"] = true;
    // A changed title shows whether more than the deletion was taken from the row.
    removed["title_en"] = "Other";
    pull(removed);
    EXPECT_TRUE(stored("s1")->deleted) << "the deletion was dropped";
    EXPECT_EQ(stored("s1")->status, "completed");
    if (QByteArray(c.status) == "draft") EXPECT_EQ(stored("s1")->titleEn, "Remote") << "a draft's columns applied";
    const auto live = runTask(forms_->getSubmissionsForPatient(QStringLiteral("patient-1")));
    EXPECT_TRUE(std::none_of(live.begin(), live.end(), [](const FormSubmission& f) { return f.id == u"s1"; }));
    Json back = remoteForm(QStringLiteral("s1"), at(), c.status);
    // Clearing the flag works from a draft as well, and the status must still read completed
    // afterwards.
    back["deleted"] = false;
    pull(back);
    EXPECT_FALSE(stored("s1")->deleted);
    EXPECT_EQ(stored("s1")->status, "completed");
  }
}

}  // namespace
}  // namespace qiv::test

// The pending intakes pulled from the server, and the clinic's form templates:
// their lists, saves and pulled rows.

#include "support/chart_store_fixture.h"

#include "data/forms/offline_form_template_repository.h"
#include "data/forms/offline_pending_intake_repository.h"
#include "data/local/tables/form_templates_table.h"
#include "data/local/tables/pending_intakes_table.h"
#include "domain/access/access_refused.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Runs the pending-intake and template repositories over one local store and checks them in three
// places: the lists they return, the rows in the tables and the payloads queued for the server.
// Server changes come in through pullRow, local ones through the repositories' own writes, and
// signInAs changes the role between the refused and the allowed half of an access check. A watched
// list catches up some time after a write, so tests wait for it with waitUntil, while
// getPendingForPatient is simply asked again.
class PendingAndTemplates : public ChartStoreFixture {
 protected:
  // Both repositories are built over the base fixture's store, engine and permissions, so the base
  // set-up has to run first.
  void SetUp() override {
    ChartStoreFixture::SetUp();
    pending_ = std::make_unique<OfflinePendingIntakeRepository>(*db_, *engine_, permissions_.get());
    templates_ = std::make_unique<OfflineFormTemplateRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The store is closed while the repositories still exist, then they are released, and the base
  // goes last because they were built over its members.
  void TearDown() override {
    closeStore();
    pending_.reset();
    templates_.reset();
    ChartStoreFixture::TearDown();
  }
  // conditions_json mixes a string with a number to show how the list reads each. The attached and
  // deleted flags are left out, so the row counts as open unless a test adds them. updated_at is
  // the same for each row, so a test about stale rows must change it.
  static Json pendingRow(const char* id, const char* submittedAt) {
    return Json{{"id", id},
                {"patient_id", "patient-1"},
                {"chief_complaint", "Pain"},
                {"conditions_json", "[\"asthma\", 7]"},
                {"submitted_at", submittedAt},
                {"clinic_id", "clinic-1"},
                {"updated_at", "2024-05-01T10:00:00.000Z"}};
  }
  // Reads the table directly, so it also finds rows marked deleted, which the watched list leaves
  // out. An unknown id gives an empty optional.
  std::optional<FormTemplateRow> storedTemplate(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<FormTemplatesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  std::unique_ptr<OfflinePendingIntakeRepository> pending_;
  std::unique_ptr<OfflineFormTemplateRepository> templates_;
};

TEST_F(PendingAndTemplates, PendingIntakesListOpenOnesNewestFirst) {
  auto watch = pending_->watchPendingForPatient(QStringLiteral("patient-1"));
  // The watch has no value until its first read is done; an empty list is a value, so the two are
  // checked apart.
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_TRUE(watch->value()->isEmpty());
  // The older one is pulled first, so newest-first has to come from submitted_at and not from the
  // order of arrival.
  pullRow(QStringLiteral("pending_intakes"), pendingRow("older", "2024-04-01T08:00:00.000Z"));
  pullRow(QStringLiteral("pending_intakes"), pendingRow("newer", "2024-04-20T08:00:00.000Z"));
  // This row and the deleted one below were submitted after "newer", so either would head the list
  // if it were not filtered out.
  Json attached = pendingRow("attached", "2024-04-25T08:00:00.000Z");
  attached["attached"] = true;
  pullRow(QStringLiteral("pending_intakes"), attached);
  Json deleted = pendingRow("deleted", "2024-04-26T08:00:00.000Z");
  deleted["deleted"] = true;
  pullRow(QStringLiteral("pending_intakes"), deleted);
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 2; }));
  const auto listed = runTask(pending_->getPendingForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 2);
  EXPECT_EQ(listed[0].id, "newer");
  // The number 7 in the stored JSON is read as the text "7", not dropped.
  EXPECT_EQ(listed[0].conditions, QList<QString>({"asthma", "7"}));

  // Without its sending time or an own stamp it is skipped, never dated now.
  for (const char* time : {"submitted_at", "updated_at"}) {
    // Each pass removes one of the two times and keeps the other. The id is new, so a row that got
    // in would raise the count to three.
    Json row = pendingRow("undated", "2024-04-30T08:00:00.000Z");
    row.erase(time);
    pullRow(QStringLiteral("pending_intakes"), row);
  }
  EXPECT_EQ(runTask(pending_->getPendingForPatient(QStringLiteral("patient-1"))).size(), 2);
  // An older pulled row is ignored; a deletion notice removes it.
  Json old = pendingRow("newer", "2024-04-20T08:00:00.000Z");
  // Earlier than the stored stamp of 2024-05-01, so the pulled row loses as a whole and the
  // complaint stays "Pain".
  old["updated_at"] = "2020-01-01T00:00:00.000Z";
  old["chief_complaint"] = "Old";
  pullRow(QStringLiteral("pending_intakes"), old);
  EXPECT_EQ(runTask(pending_->getPendingForPatient(QStringLiteral("patient-1")))[0].chiefComplaint, "Pain");
  // A deletion notice carries just the id and the mark, with no stamp to compare, and it still
  // takes effect: "older" alone is left.
  pullRow(QStringLiteral("pending_intakes"), Json{{"id", "newer"}, {"__deleted", true}});
  EXPECT_EQ(runTask(pending_->getPendingForPatient(QStringLiteral("patient-1"))).size(), 1);
}

// The creation time is left unset, so the first save has to supply one.
FormTemplate clinicTemplate() {
  FormTemplate t;
  t.id = QStringLiteral("clinic-1:builtin:medical");
  t.code = QStringLiteral("medical");
  t.category = FormCategory::admission;
  t.titleEn = QStringLiteral("Medical history");
  t.builtIn = true;
  t.sortOrder = 3;
  return t;
}

TEST_F(PendingAndTemplates, TemplatesNeedTheClinicSettingsRightAndSendEveryColumn) {
  auto error = failureOf(templates_->saveTemplate(clinicTemplate()));  // a dentist
  // Must stop the test when nothing failed: rethrowing a null exception pointer is undefined.
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
  EXPECT_FALSE(storedTemplate(QStringLiteral("clinic-1:builtin:medical")));

  signInAs(UserRole::manager);
  runTask(templates_->saveTemplate(clinicTemplate()));
  const auto first = storedTemplate(QStringLiteral("clinic-1:builtin:medical"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->createdAt, first->updatedAt);  // no creation time: the save's
  const Json payload = queued(QStringLiteral("form_templates")).back();
  QStringList keys;
  // The keys are compared as an ordered list, so a column that is added, dropped or moved in the
  // payload fails here.
  for (const auto& [key, _] : payload.items()) keys << QString::fromStdString(key);
  EXPECT_EQ(keys, QStringList({"id", "code", "category", "title_en", "title_fa", "description_en", "description_fa",
                               "fields_json", "recommended", "requires_signature", "built_in", "active", "sort_order",
                               "created_at", "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(payload["sort_order"], 3);
  EXPECT_TRUE(payload["created_at"].get<QString>().endsWith(u'Z'));

  FormTemplate again = OfflineFormTemplateRepository::toEntity(*first);
  again.active = false;
  // Sets the flag in the table without going through the repository, so the next save meets a
  // deleted row under its own id.
  sql(QStringLiteral("UPDATE form_templates SET deleted = 1"));
  runTask(templates_->saveTemplate(again));
  const auto second = storedTemplate(QStringLiteral("clinic-1:builtin:medical"));
  EXPECT_EQ(second->createdAt, first->createdAt);  // its creation time kept
  EXPECT_FALSE(second->deleted);                   // a deleted row comes back
  EXPECT_FALSE(second->active);
}

TEST_F(PendingAndTemplates, PulledTemplatesTakeTheirDefaults) {
  // Holds no title, category, order or flags, so the values checked below are the defaults a
  // pulled row takes: active, signature required, order 0 and category "custom".
  const Json bare{{"id", "t1"},
                  {"code", "own"},
                  {"created_at", "2024-04-01T08:00:00.000Z"},
                  {"clinic_id", "clinic-1"},
                  {"updated_at", "2024-05-01T10:00:00.000Z"}};
  pullRow(QStringLiteral("form_templates"), bare);
  auto row = storedTemplate(QStringLiteral("t1"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->active);
  EXPECT_TRUE(row->requiresSignature);
  EXPECT_EQ(row->sortOrder, 0);
  EXPECT_EQ(row->category, "custom");
  Json older = bare;
  older["updated_at"] = "2020-01-01T00:00:00.000Z";
  older["title_en"] = "Old";
  pullRow(QStringLiteral("form_templates"), older);
  EXPECT_EQ(storedTemplate(QStringLiteral("t1"))->titleEn, "");
  // The stamp equals the stored one and the pulled row is taken: a row loses only when it is
  // strictly older, as the 2020 one above was.
  Json same = bare;
  same["title_en"] = "Same stamp";
  pullRow(QStringLiteral("form_templates"), same);
  EXPECT_EQ(storedTemplate(QStringLiteral("t1"))->titleEn, "Same stamp");
  // The stamp is newer than the stored one, so the row cannot be passed over as stale and its text
  // in a number column has to raise an error.
  Json badOrder = bare;
  badOrder["sort_order"] = "first";
  badOrder["updated_at"] = "2030-01-01T00:00:00.000Z";
  EXPECT_ANY_THROW(pullRow(QStringLiteral("form_templates"), badOrder));
}

TEST_F(PendingAndTemplates, AttachingMarksTheRowAsReadAndSendsItWholeNamingTheMark) {
  pullRow(QStringLiteral("pending_intakes"), pendingRow("p-1", "2024-04-01T08:00:00.000Z"));
  signInAs(UserRole::lab);  // no right to the patient's records
  EXPECT_TRUE(failureOf(pending_->markAttached(QStringLiteral("p-1"))));
  EXPECT_TRUE(queued(QStringLiteral("pending_intakes")).empty());

  signInAs(UserRole::owner);
  // An id the store does not hold is no error; the call ends without queuing anything.
  runTask(pending_->markAttached(QStringLiteral("unknown")));
  EXPECT_TRUE(queued(QStringLiteral("pending_intakes")).empty());
  // Counted after the refused and the unknown call, so the one entry expected below belongs to the
  // mark that took effect.
  const int audits = auditCount();
  runTask(pending_->markAttached(QStringLiteral("p-1")));
  EXPECT_TRUE(runTask(pending_->getPendingForPatient(QStringLiteral("patient-1"))).isEmpty());
  const auto sent = queued(QStringLiteral("pending_intakes"));
  ASSERT_EQ(sent.size(), 1u);
  QStringList keys;
  for (const auto& [key, _] : sent[0].items()) keys << QString::fromStdString(key);
  EXPECT_EQ(keys, QStringList({"id", "patient_id", "chief_complaint", "conditions_json", "medications", "allergies",
                               "is_smoker", "is_pregnant", "notes", "submitted_at", "attached", "clinic_id",
                               "updated_at", "deleted", "changed_columns", "changed_from"}));
  EXPECT_EQ(sent[0]["attached"], true);
  // Over the intake as the server sent it: the mark alone lands.
  EXPECT_EQ(sent[0]["changed_columns"], Json::array({"attached"}));
  // Text rebuilt from the parsed list would hold "7" as a string; sending the stored text keeps
  // the number.
  EXPECT_EQ(sent[0]["conditions_json"], "[\"asthma\", 7]");  // the stored text, unchanged
  EXPECT_EQ(sent[0]["submitted_at"], "2024-04-01T08:00:00.000Z");
  EXPECT_EQ(auditCount(), audits + 1);
  // Already attached: nothing more.
  runTask(pending_->markAttached(QStringLiteral("p-1")));
  EXPECT_EQ(queued(QStringLiteral("pending_intakes")).size(), 1u);

  // An entity made from an empty row, so a field not set below holds its default. The form's id
  // comes from the pending id, p-2 giving intake-p-2, so converting the same intake again names
  // the same form.
  PendingIntake p = OfflinePendingIntakeRepository::toEntity(PendingIntakeRow{});
  p.id = QStringLiteral("p-2");
  p.patientId = QStringLiteral("patient-1");
  p.allergies = QStringLiteral("Latex");
  const IntakeForm made = intakeFormFromPending(p, IntakeForm::idForPending(p.id), DateTime::local(2024, 5, 1));
  EXPECT_EQ(made.id, "intake-p-2");
  EXPECT_EQ(made.status, "completed");
  EXPECT_EQ(made.allergies, "Latex");
  // The form is completed yet unsigned: one set field among these is enough to fail the check.
  EXPECT_FALSE(made.signedAt || made.signerName || made.signaturePath || made.signatureUrl || made.createdBy);
}

// The sort order and the English title are parameters because together they decide a template's
// place in the watched list.
Json templateRow(const char* id, const char* code, int sortOrder, const char* titleEn,
                 const char* updatedAt = "2024-05-01T10:00:00.000Z") {
  return Json{{"id", id},
              {"code", code},
              {"category", "admission"},
              {"title_en", titleEn},
              {"sort_order", sortOrder},
              {"fields_json", "[]"},
              {"created_at", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt}};
}

QStringList templateIdsOf(const QList<FormTemplate>& templates) {
  QStringList ids;
  for (const auto& t : templates) ids << t.id;
  return ids;
}

TEST_F(PendingAndTemplates, TheWatchedListHoldsLiveRowsInOrderReadForgivingly) {
  auto watch = templates_->watchOverrides();
  ASSERT_TRUE(waitUntil([&] { return watch->value().has_value(); }));
  EXPECT_TRUE(watch->value()->isEmpty());

  // The rows arrive out of order on purpose: the list goes by sort_order, then by title. "late"
  // shares the title "Alpha" with "alpha" but has order 5, so it still comes last, after "beta"
  // with order 1.
  pullRow(QStringLiteral("form_templates"), templateRow("late", "own_late", 5, "Alpha"));
  pullRow(QStringLiteral("form_templates"), templateRow("beta", "own_beta", 1, "Beta"));
  pullRow(QStringLiteral("form_templates"), templateRow("alpha", "own_alpha", 1, "Alpha"));
  // An unknown category and unreadable fields must not cost the row its place: it is listed as
  // custom with no fields, just as the blank values below are. Order 0 puts both at the front, at
  // indexes 0 and 1.
  Json odd = templateRow("odd", "own_odd", 0, "Odd");
  odd["category"] = "no-such-group";
  odd["fields_json"] = "not json";
  pullRow(QStringLiteral("form_templates"), odd);
  Json blank = templateRow("blank", "own_blank", 0, "Plain");
  blank["category"] = "";
  blank["fields_json"] = "  ";
  pullRow(QStringLiteral("form_templates"), blank);
  pullRow(QStringLiteral("form_templates"), templateRow("gone", "own_gone", 0, "Gone"));
  sql(QStringLiteral("UPDATE form_templates SET deleted = 1 WHERE id = 'gone'"));

  // Six rows were pulled and one of them marked deleted, which leaves five.
  ASSERT_TRUE(waitUntil([&] { return watch->value()->size() == 5; }));
  const QList<FormTemplate> listed = *watch->value();
  EXPECT_EQ(templateIdsOf(listed), QStringList({"odd", "blank", "alpha", "beta", "late"}));
  EXPECT_EQ(listed[0].category, FormCategory::custom);
  EXPECT_EQ(listed[1].category, FormCategory::custom);
  EXPECT_EQ(listed[2].category, FormCategory::admission);
  EXPECT_TRUE(listed[0].fields.isEmpty());
  EXPECT_TRUE(listed[1].fields.isEmpty());
}

TEST_F(PendingAndTemplates, DeletingATemplateMarksItAndSendsItSo) {
  pullRow(QStringLiteral("form_templates"), templateRow("own", "custom_1", 0, "Own form"));
  auto watch = templates_->watchOverrides();
  // Waits until the row is listed, so the empty list awaited at the end shows a removal and not a
  // watch that has yet to load. The first half of the condition guards the read of a value that
  // may not be there.
  ASSERT_TRUE(waitUntil([&] { return watch->value() && watch->value()->size() == 1; }));

  auto refused = failureOf(templates_->deleteTemplate(QStringLiteral("own")));  // a dentist
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(refused), AccessRefused);
  EXPECT_FALSE(storedTemplate(QStringLiteral("own"))->deleted);
  EXPECT_TRUE(queued(QStringLiteral("form_templates")).empty());

  signInAs(UserRole::manager);
  const int audits = auditCount();
  runTask(templates_->deleteTemplate(QStringLiteral("unknown")));
  EXPECT_TRUE(queued(QStringLiteral("form_templates")).empty());
  runTask(templates_->deleteTemplate(QStringLiteral("own")));
  const auto row = storedTemplate(QStringLiteral("own"));
  ASSERT_TRUE(row);  // kept in the table, stamped anew
  EXPECT_TRUE(row->deleted);
  // The pulled row was stamped 2024-05-01 10:00 UTC; the mark needs a later stamp, since a
  // strictly older one loses when rows are compared.
  EXPECT_GT(row->updatedAt, DateTime::utc(2024, 5, 1, 10));
  const auto sent = queued(QStringLiteral("form_templates"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["deleted"], true);
  // The payload carries the row's other columns along with the mark.
  EXPECT_EQ(sent[0]["title_en"], "Own form");
  EXPECT_EQ(auditCount(), audits + 1);
  ASSERT_TRUE(waitUntil([&] { return watch->value()->isEmpty(); }));
  // A row already deleted is not marked again.
  runTask(templates_->deleteTemplate(QStringLiteral("own")));
  EXPECT_EQ(queued(QStringLiteral("form_templates")).size(), 1u);
}

TEST_F(PendingAndTemplates, RestoringTheLibraryWordingMarksEveryLiveRowOfTheCodeAtOnce) {
  // Two devices changed the same built-in form before they synchronised.
  pullRow(QStringLiteral("form_templates"), templateRow("clinic-1:builtin:photo_release", "photo_release", 0, "One"));
  // Its id does not follow the clinic-1:builtin: pattern of the first row, so the reset has to
  // find it by its code.
  pullRow(QStringLiteral("form_templates"), templateRow("other-device", "photo_release", 0, "Two"));
  pullRow(QStringLiteral("form_templates"), templateRow("keep", "registration", 0, "Kept"));

  auto refused = failureOf(templates_->resetToLibrary(QStringLiteral("photo_release")));  // a dentist
  ASSERT_TRUE(refused);
  // A refused reset must leave both rows as they were, not just one of them.
  EXPECT_FALSE(storedTemplate(QStringLiteral("other-device"))->deleted);
  EXPECT_FALSE(storedTemplate(QStringLiteral("clinic-1:builtin:photo_release"))->deleted);

  signInAs(UserRole::manager);
  // A code that matches no row is no error and queues nothing.
  runTask(templates_->resetToLibrary(QStringLiteral("no_such_code")));
  EXPECT_TRUE(queued(QStringLiteral("form_templates")).empty());
  runTask(templates_->resetToLibrary(QStringLiteral("photo_release")));
  EXPECT_TRUE(storedTemplate(QStringLiteral("clinic-1:builtin:photo_release"))->deleted);
  EXPECT_TRUE(storedTemplate(QStringLiteral("other-device"))->deleted);
  EXPECT_FALSE(storedTemplate(QStringLiteral("keep"))->deleted);
  QStringList sent;
  for (const Json& p : queued(QStringLiteral("form_templates"))) {
    EXPECT_EQ(p["deleted"], true);
    sent << p["id"].get<QString>();
  }
  // The order in which the rows are queued is not part of the check, so the ids are sorted first.
  // The comparison still demands exactly these two, which keeps "keep" out of the outbox.
  sent.sort();
  EXPECT_EQ(sent, QStringList({"clinic-1:builtin:photo_release", "other-device"}));
}

}  // namespace
}  // namespace qiv::test

// The findings store on the real encrypted store: what a write commits, the
// access check inside its unit, failures injected at every step of each
// write, and pulled rows.

#include "support/chart_store_fixture.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/charting/permissions_chart_rights.h"
#include "data/sync/pulled_rows.h"
#include "domain/access/access_refused.h"
#include "domain/charting/chart_presentation.h"
#include "domain/entities/entity_json.h"

#include <algorithm>

namespace qiv::test {
namespace {

using Repo = ChartStoreFixture;

QStringList keysOf(const Json& payload) {
  QStringList keys;
  for (const auto& [key, _] : payload.items()) keys << QString::fromStdString(key);
  return keys;
}

TEST_F(Repo, ASaveCommitsTheRowWithItsAuthorOutboxEntryAndAuditEntry) {
  runTask(repo_->saveRecord(finding("a")));
  auto stored = row("a");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->createdBy, "user-dentist");
  EXPECT_EQ(stored->clinicId, "clinic-1");
  EXPECT_FALSE(stored->deleted);
  EXPECT_EQ(outboxCount(), 2);  // the row and its audit entry
  EXPECT_EQ(auditCount(), 1);
  const auto payload = queued().at(0);
  EXPECT_EQ(keysOf(payload),
            QStringList({"id", "patient_id", "tooth_number", "surface_id", "condition_code", "status", "date_recorded",
                         "notes", "created_by", "clinic_id", "updated_at", "deleted", "removed_at", "established_at"}));
  EXPECT_EQ(jsonString(payload, "created_by"), "user-dentist");  // the author travels with the row
  EXPECT_TRUE(payload["notes"].is_null());

  // Saved again by someone else without an author: the stored author stays.
  session_.userId = QStringLiteral("user-other");
  auto edited = finding("a");
  edited.notes = QStringLiteral("distal margin");
  runTask(repo_->saveRecord(edited));
  EXPECT_EQ(row("a")->createdBy, "user-dentist");
  EXPECT_EQ(row("a")->notes, "distal margin");
  // Notes taken away are stored as none, not kept.
  runTask(repo_->saveRecord(finding("a")));
  EXPECT_EQ(row("a")->notes, std::nullopt);
  runTask(repo_->saveRecord(finding("b")));
  EXPECT_EQ(row("b")->createdBy, "user-other");
}

TEST_F(Repo, DeletingTwiceQueuesOnceAndASaveBringsTheRowBack) {
  runTask(repo_->saveRecord(finding("a")));
  runTask(repo_->deleteRecord(QStringLiteral("a")));
  runTask(repo_->deleteRecord(QStringLiteral("a")));
  runTask(repo_->deleteRecord(QStringLiteral("missing")));
  auto payloads = queued();
  ASSERT_EQ(payloads.size(), 2u);
  EXPECT_TRUE(payloads[1]["deleted"].get<bool>());
  EXPECT_EQ(jsonOptInstant(payloads[1], "removed_at"), deviceNow_);
  EXPECT_EQ(row("a")->removedAt, deviceNow_);

  auto history = runTask(repo_->getRecordHistoryForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].removedAt, deviceNow_);
  EXPECT_TRUE(runTask(repo_->getRecordsForPatient(QStringLiteral("patient-1"))).empty());

  runTask(repo_->saveRecord(finding("a")));
  EXPECT_FALSE(row("a")->deleted);
  EXPECT_EQ(row("a")->removedAt, std::nullopt);
  payloads = queued();
  EXPECT_FALSE(payloads.back()["deleted"].get<bool>());
  EXPECT_TRUE(payloads.back()["removed_at"].is_null());
}

TEST_F(Repo, AStatusChangeAndARetirementAreEachOneUnit) {
  runTask(repo_->saveRecord(finding("old", 36, "O", "COMPOSITE")));
  runTask(repo_->saveRecord(finding("caries", 36, "O", "CARIES")));
  const int before = outboxCount();
  auto next = finding("new", 36, "O", "COMPOSITE", "COMPLETED");
  next.dateRecorded = DateTime::local(2024, 4, 2, 11, 18);
  const ClinicalRecord written = runTask(repo_->replaceRecord(next, finding("old", 36, "O", "COMPOSITE")));
  // The new row is named by the row it replaces and the moment, which the old
  // row's removal keeps.
  EXPECT_EQ(written.id, ToothChartReconciler::findingIdAfter(QStringLiteral("old"), next.dateRecorded));
  EXPECT_EQ(written.status, "COMPLETED");
  EXPECT_FALSE(row(written.id)->deleted);
  EXPECT_TRUE(row("old")->deleted);
  EXPECT_EQ(row("old")->removedAt, next.dateRecorded);
  EXPECT_EQ(outboxCount(), before + 4);  // two findings, two audit entries

  // A change made from the replaced row's copy is refused: its status moved
  // on meanwhile. Nothing is written.
  const auto rowsBefore = rows();
  const auto refused = failureOf(
      repo_->replaceRecord(finding("again", 36, "O", "COMPOSITE", "WATCH"), finding("old", 36, "O", "COMPOSITE")));
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(refused), ChangedElsewhereRefused);
  EXPECT_EQ(rows(), rowsBefore);
  EXPECT_EQ(outboxCount(), before + 4);

  const DateTime at = DateTime::local(2024, 4, 2, 11, 20);
  const auto retired = runTask(repo_->retireRecords({"caries", "old", "missing"}, at));
  EXPECT_EQ(retired, std::vector<QString>{QStringLiteral("caries")});
  EXPECT_EQ(row("caries")->removedAt, at);

  // Put back together: live again, each with its author and its outbox entry.
  session_.userId = QStringLiteral("user-other");
  const int beforeBack = outboxCount();
  runTask(repo_->saveRecords({finding("caries", 36, "O", "CARIES"), finding("old", 36, "O", "COMPOSITE")}));
  EXPECT_FALSE(row("caries")->deleted);
  EXPECT_EQ(row("caries")->removedAt, std::nullopt);
  EXPECT_FALSE(row("old")->deleted);
  EXPECT_EQ(row("old")->createdBy, "user-dentist");
  EXPECT_EQ(outboxCount(), beforeBack + 4);
  runTask(repo_->saveRecords({}));
  EXPECT_EQ(outboxCount(), beforeBack + 4);
}

TEST_F(Repo, AFailureAtAnyStepOfAWriteLeavesNothingOfIt) {
  struct Step {
    const char* name;
    const char* trigger;
  };
  const Step steps[] = {
      {"insert finding", "BEFORE INSERT ON clinical_records"},
      {"update finding", "BEFORE UPDATE ON clinical_records"},
      {"outbox entry", "BEFORE INSERT ON outbox_entries"},
      {"audit entry", "BEFORE INSERT ON audit_log"},
  };
  struct Write {
    const char* name;
    std::function<QCoro::Task<>()> run;
    QStringList failsAt;  // the steps this write goes through
  };
  const std::vector<Write> writes = {
      // A single change may land without its audit entry (the sync engine's
      // rule: a trail that cannot be written never refuses the change).
      {"save new", [this] { return repo_->saveRecord(finding("fresh")); }, {"insert finding", "outbox entry"}},
      {"save existing",
       [this] { return repo_->saveRecord(finding("live", 36, "O", "CARIES", "WATCH")); },
       {"update finding", "outbox entry"}},
      {"delete", [this] { return repo_->deleteRecord(QStringLiteral("live")); }, {"update finding", "outbox entry"}},
      {"status change",
       [this] {
         return [](ClinicalRecordRepository& r, ClinicalRecord next, ClinicalRecord opened) -> QCoro::Task<> {
           co_await r.replaceRecord(next, opened);
         }(*repo_, finding("next", 36, "O", "CARIES", "COMPLETED"), finding("live"));
       },
       {"insert finding", "update finding", "outbox entry", "audit entry"}},
      {"put back together",
       [this] {
         auto live = finding("live", 36, "O", "CARIES", "WATCH");
         auto other = finding("other", 11, "M", "CARIES", "WATCH");
         return repo_->saveRecords({live, other});
       },
       {"update finding", "outbox entry", "audit entry"}},
      {"retire",
       [this] {
         return [](ClinicalRecordRepository& r) -> QCoro::Task<> {
           co_await r.retireRecords({QStringLiteral("live"), QStringLiteral("other")}, DateTime::local(2024, 4, 3));
         }(*repo_);
       },
       {"update finding", "outbox entry", "audit entry"}},
  };
  runTask(repo_->saveRecord(finding("live")));
  runTask(repo_->saveRecord(finding("other", 11, "M")));
  for (const auto& write : writes) {
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(write.name) + " / " + step.name);
      const auto rowsBefore = rows();
      const int outboxBefore = outboxCount(), auditBefore = auditCount();
      sql(QStringLiteral("CREATE TEMP TRIGGER injected %1 BEGIN SELECT RAISE(ABORT, 'injected failure'); END;")
              .arg(QLatin1String(step.trigger)));
      const auto error = failureOf(write.run());
      sql(QStringLiteral("DROP TRIGGER injected;"));
      if (!write.failsAt.contains(QLatin1String(step.name))) {
        EXPECT_FALSE(error);
        if (QLatin1String(step.name) == QLatin1String("audit entry")) EXPECT_EQ(auditCount(), auditBefore);
        // Put the store back for the next step.
        sql(QStringLiteral("DELETE FROM clinical_records WHERE id NOT IN ('live', 'other');"));
        sql(QStringLiteral("UPDATE clinical_records SET deleted = 0, removed_at = NULL, status = 'PLANNED';"));
        continue;
      }
      EXPECT_TRUE(error);
      EXPECT_EQ(rows(), rowsBefore);
      EXPECT_EQ(outboxCount(), outboxBefore);
      EXPECT_EQ(auditCount(), auditBefore);
    }
  }
}

TEST_F(Repo, TheChartRightAndTheDentistScopeGuardEveryWrite) {
  signInAs(UserRole::receptionist);
  auto error = failureOf(repo_->saveRecord(finding("a")));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), ChartWriteRefused);
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(outboxCount(), 0);

  // An assistant scoped to one dentist charts that dentist's patients only.
  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  error = failureOf(repo_->saveRecord(finding("a")));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), DoctorScopeRefused);
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  runTask(repo_->saveRecord(finding("a")));
  EXPECT_TRUE(row("a"));

  // A scope that cannot be read refuses, to be tried again.
  sql(QStringLiteral("ALTER TABLE appointments RENAME TO appointments_away;"));
  const int before = outboxCount();
  error = failureOf(repo_->deleteRecord(QStringLiteral("a")));
  sql(QStringLiteral("ALTER TABLE appointments_away RENAME TO appointments;"));
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const AccessRefused& refused) {
    EXPECT_TRUE(refused.retryable());
  } catch (...) {
    ADD_FAILURE() << "not a retryable refusal";
  }
  EXPECT_FALSE(row("a")->deleted);
  EXPECT_EQ(outboxCount(), before);
}

// Applies a pulled row the way the sync engine does: inside a transaction on the database thread.
void pull(Database& db, SyncEngine& engine, Json pulled) {
  runTask(db.transaction([&engine, pulled](Connection& c) {
    engine.handlerFor(QStringLiteral("clinical_records"))->applyRow(c, pulled);
  }));
}

Json remote(const char* id, const char* updatedAt) {
  return Json{{"id", id},
              {"patient_id", "patient-1"},
              {"tooth_number", 16.0},
              {"surface_id", "M"},
              {"condition_code", "CARIES"},
              {"status", "PLANNED"},
              {"date_recorded", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt},
              {"deleted", false}};
}

TEST_F(Repo, PulledRows) {
  runTask(repo_->saveRecord(finding("a")));
  const DateTime local = row("a")->updatedAt;
  // While its change waits in the outbox, the local row goes out first and wins.
  const bool applied = runTask(db_->transaction([this](Connection& c) {
    return applyUnlessPending(c, *engine_->handlerFor(QStringLiteral("clinical_records")),
                              remote("a", "2030-01-01T00:00:00.000Z"));
  }));
  EXPECT_FALSE(applied);
  EXPECT_EQ(row("a")->surfaceId, "O");
  sql(QStringLiteral("DELETE FROM outbox_entries;"));
  auto older = remote("a", "2020-01-01T00:00:00.000Z");
  pull(*db_, *engine_, older);
  EXPECT_EQ(row("a")->surfaceId, "O");  // the local change is newer

  auto same = remote("a", SyncDate::toIso(local).toUtf8().constData());
  pull(*db_, *engine_, same);
  EXPECT_EQ(row("a")->surfaceId, "M");  // equal stamps apply
  EXPECT_EQ(row("a")->toothNumber, 16);
  EXPECT_EQ(row("a")->createdBy, "user-dentist");  // no author named: the local one stays
  same["created_by"] = "user-remote";
  pull(*db_, *engine_, same);
  EXPECT_EQ(row("a")->createdBy, "user-remote");

  // A removal without its moment keeps the local one; a live row clears it.
  runTask(repo_->deleteRecord(QStringLiteral("a")));
  auto removed = remote("a", "2030-01-01T00:00:00.000Z");
  removed["deleted"] = true;
  pull(*db_, *engine_, removed);
  EXPECT_TRUE(row("a")->deleted);
  EXPECT_EQ(row("a")->removedAt, deviceNow_);
  pull(*db_, *engine_, remote("a", "2030-01-02T00:00:00.000Z"));
  EXPECT_FALSE(row("a")->deleted);
  EXPECT_EQ(row("a")->removedAt, std::nullopt);

  // Missing surface and status: a whole-tooth existing finding; removed without a moment: its stamp.
  Json bare = {{"id", "b"},
               {"patient_id", "patient-1"},
               {"condition_code", "CROWN"},
               {"date_recorded", "2024-04-02T08:00:00.000Z"},
               {"clinic_id", "clinic-1"},
               {"updated_at", "2024-04-03T10:00:00.000Z"},
               {"deleted", true}};
  pull(*db_, *engine_, bare);
  EXPECT_EQ(row("b")->surfaceId, "WHOLE");
  EXPECT_EQ(row("b")->status, "EXISTING");
  const auto history = runTask(repo_->getRecordHistoryForPatient(QStringLiteral("patient-1")));
  const auto it = std::find_if(history.begin(), history.end(), [](const auto& h) { return h.record.id == "b"; });
  ASSERT_NE(it, history.end());
  EXPECT_EQ(it->removedAt, row("b")->updatedAt);

  // A removal in the change feed deletes the row outright.
  pull(*db_, *engine_, Json{{"id", "b"}, {"__deleted", true}});
  EXPECT_FALSE(row("b"));
  EXPECT_TRUE(failureOf(db_->transaction([this](Connection& c) {
    engine_->handlerFor(QStringLiteral("clinical_records"))->applyRow(c, Json{{"patient_id", "x"}});
  })));
}

// A pulled finding whose date or tooth cannot be read is skipped with a log
// line: never dated by this device's clock, never a tooth cast out of range.
TEST_F(Repo, PulledFindingsWithoutADateOrWithAnUnreadableToothAreSkipped) {
  struct SkipCase {
    const char* name;
    const char* key;
    Json value;  // null: the key is left out
    const char* logged;
  };
  const SkipCase cases[] = {
      {"no date", "date_recorded", nullptr, "without a readable date_recorded"},
      {"unreadable date", "date_recorded", "yesterday", "without a readable date_recorded"},
      {"tooth past the integers", "tooth_number", 1e30, "unreadable tooth_number"},
      {"tooth below the integers", "tooth_number", -1e300, "unreadable tooth_number"},
  };
  int n = 0;
  for (const SkipCase& c : cases) {
    const std::string id = "skip-" + std::to_string(n++);
    Json pulled = remote(id.c_str(), "2024-04-01T09:00:00.000Z");
    if (c.value.is_null()) pulled.erase(c.key);
    else pulled[c.key] = c.value;
    pull(*db_, *engine_, pulled);
    EXPECT_FALSE(row(QString::fromStdString(id))) << c.name;
    EXPECT_TRUE(AppLogger::recentLines().last().contains(QString::fromStdString(id))) << c.name;
    EXPECT_TRUE(AppLogger::recentLines().last().contains(QLatin1String(c.logged))) << c.name;
  }
  pull(*db_, *engine_, remote("kept", "2024-04-01T09:00:00.000Z"));
  ASSERT_TRUE(row(QStringLiteral("kept")));
  EXPECT_EQ(row(QStringLiteral("kept"))->dateRecorded.millisecondsSinceEpoch(),
            DateTime::utc(2024, 4, 1, 8).millisecondsSinceEpoch());
}

TEST_F(Repo, WatchesFollowTheTable) {
  auto live = repo_->watchRecordsForPatient(QStringLiteral("patient-1"));
  auto history = repo_->watchRecordHistoryForPatient(QStringLiteral("patient-1"));
  ASSERT_TRUE(waitUntil([&] { return live->value() && history->value(); }));
  EXPECT_TRUE(live->value()->rows.empty());
  runTask(repo_->saveRecord(finding("a")));
  auto elsewhere = finding("other-patient");
  elsewhere.patientId = QStringLiteral("patient-2");
  runTask(repo_->saveRecord(elsewhere));
  ASSERT_TRUE(waitUntil([&] { return live->value()->rows.size() == 1; }));
  runTask(repo_->deleteRecord(QStringLiteral("a")));
  ASSERT_TRUE(waitUntil([&] { return live->value()->rows.empty(); }));
  ASSERT_TRUE(waitUntil([&] { return history->value()->rows.size() == 1 && history->value()->rows[0].removedAt; }));
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The chart's questions answered by the access rules: the right, whether it
// is narrowed, and the scope of one patient (undecided when it cannot be read).
TEST_F(Repo, ChartRightsFromTheAccessRules) {
  PermissionsChartRights rights(*db_, *permissions_);
  EXPECT_TRUE(rights.canWriteCharts());
  EXPECT_FALSE(rights.narrowedByDoctorScope());
  EXPECT_EQ(runTask(rights.scopeOf(QStringLiteral("patient-1"))), ChartScope::inScope);

  signInAs(UserRole::receptionist);
  EXPECT_FALSE(rights.canWriteCharts());

  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  EXPECT_TRUE(rights.canWriteCharts());
  EXPECT_TRUE(rights.narrowedByDoctorScope());
  EXPECT_EQ(runTask(rights.scopeOf(QStringLiteral("patient-1"))), ChartScope::outOfScope);
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  EXPECT_EQ(runTask(rights.scopeOf(QStringLiteral("patient-1"))), ChartScope::inScope);
  sql(QStringLiteral("ALTER TABLE appointments RENAME TO appointments_away;"));
  EXPECT_EQ(runTask(rights.scopeOf(QStringLiteral("patient-1"))), ChartScope::undecided);
  sql(QStringLiteral("ALTER TABLE appointments_away RENAME TO appointments;"));
}

// The guard other writers ask for one patient: the right, then the scope, and
// a scope that cannot be decided refuses for now instead of letting the write through.
TEST_F(Repo, TheWriteGuardForOnePatient) {
  PermissionsChartRights rights(*db_, *permissions_);
  auto blocker = [&rights] { return runTask(chartWriteBlockerForPatient(rights, QStringLiteral("patient-1"))); };
  EXPECT_FALSE(blocker());

  signInAs(UserRole::receptionist);
  const auto refused = blocker();
  ASSERT_TRUE(refused);
  EXPECT_THROW(std::rethrow_exception(*refused), ChartWriteRefused);

  signInAs(UserRole::assistant, {QStringLiteral("dr-1")});
  const auto outOfScope = blocker();
  ASSERT_TRUE(outOfScope);
  EXPECT_THROW(std::rethrow_exception(*outOfScope), DoctorScopeRefused);
  sql(
      QStringLiteral("INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, provider_id, "
                     "clinic_id, created_at, updated_at) VALUES ('ap', 'patient-1', 0, 1800, 'op1', 'dr-1', "
                     "'clinic-1', 0, 0);"));
  EXPECT_FALSE(blocker());
  sql(QStringLiteral("ALTER TABLE appointments RENAME TO appointments_away;"));
  const auto undecided = blocker();
  sql(QStringLiteral("ALTER TABLE appointments_away RENAME TO appointments;"));
  ASSERT_TRUE(undecided);
  try {
    std::rethrow_exception(*undecided);
  } catch (const AccessRefused& refused) {
    EXPECT_TRUE(refused.retryable());
  } catch (...) {
    ADD_FAILURE() << "not a retryable refusal";
  }
}

}  // namespace
}  // namespace qiv::test

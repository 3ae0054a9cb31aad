/*
 * Runs the doctor scope check against a real store: appointments tie patients to providers, and a
 * scoped assistant may write only for patients tied to a linked one. Rows go in through small
 * helpers, then a guarded write is tried and its refusal reason is read back. Some tests drop the
 * appointments table on purpose, which tells a check that reads nothing from one that has to read
 * and fails.
 */
#include "data/access/doctor_scope.h"
#include "core/utils/app_logger.h"
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/session/clinic_session.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

using C = Capability;

// The scope on the real encrypted store: a scoped assistant linked to the
// dentist "d1", a dentist, and a receptionist.
class DoctorScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString path = dir_.filePath("app.db");
    // The path is captured by value because it is a local of SetUp, and the database may ask for
    // its setup after SetUp has returned.
    db_ = std::make_unique<AppDatabase>([path]() -> QCoro::Task<ConnectionSetup> { co_return {path, testStoreKey()}; });
    session_.clinicId = QStringLiteral("c1");
    session_.status = MemberStatus::active;
    session_.scopeKnown = true;
    beAssistant();
  }
  void beAssistant() {
    session_.role = UserRole::assistant;
    session_.hasDoctorLinks = true;
    session_.assignedDoctorIds = {QStringLiteral("d1")};
  }
  // Clears the doctor links too, so beRole(UserRole::assistant) gives an unscoped assistant,
  // unlike beAssistant().
  void beRole(UserRole role) {
    session_.role = role;
    session_.hasDoctorLinks = false;
    session_.assignedDoctorIds = {};
  }
  void appointment(const QString& id, const QString& patient, std::optional<QString> provider,
                   const QString& clinic = "c1", bool deleted = false) {
    const DateTime at = DateTime::local(2024, 5, 1, 10, 0, 0);
    auto change = AppointmentsCompanion::insert(id, patient, at, at, "Chair 1", clinic, at, at);
    if (provider) change.providerId = *provider;
    change.deleted = deleted;
    onStore(*db_, [change](Connection& c) { c.insert(change); });
  }
  // An outbox entry marks a row as not yet pushed; the pushed-only checks leave out an appointment
  // that has one.
  void queued(const QString& table, const QString& rowId) {
    onStore(*db_, [=](Connection& c) {
      c.execute(QStringLiteral("INSERT INTO outbox_entries (remote_table, row_id, operation, created_at) "
                               "VALUES (?, ?, 'upsert', 0)"),
                {table, rowId});
    });
  }
  void dropAppointments() {
    onStore(*db_, [](Connection& c) { c.execute(QStringLiteral("DROP TABLE appointments")); });
  }
  // The check as a repository runs it: inside its unit, before its write.
  void write(const QString& patient, C capability = C::clinicalChartWrite) {
    // The check is taken before the unit starts and carries the rights of that moment. require()
    // throws inside the unit, ahead of the insert, so a refusal ends the unit with no row written.
    const WriteCheck check = permissions_.writeCheck();
    runTask(db_->transaction([=](Connection& c) {
      check.require(c, capability, patient);
      c.execute(QStringLiteral("INSERT INTO outbox_entries (remote_table, row_id, operation, created_at) "
                               "VALUES ('notes', ?, 'upsert', 0)"),
                {patient});
    }));
  }
  // An empty result means the write went through and left its row in the outbox, which writes()
  // counts later. Each refusal is also checked to be retryable exactly when the scope was
  // undecided.
  std::optional<AccessRefusal> refusalOf(const QString& patient, C capability = C::clinicalChartWrite) {
    try {
      write(patient, capability);
      return std::nullopt;
    } catch (const AccessRefused& e) {
      EXPECT_EQ(e.capability(), capability);
      EXPECT_EQ(e.retryable(), e.reason() == AccessRefusal::scopeUndecided);
      return e.reason();
    }
  }
  qint64 writes() {
    return onStore(*db_, [](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries WHERE remote_table = 'notes'")).toInteger();
    });
  }
  // Asks about the scope alone, with no write. An empty result means the scope raises no
  // objection; an undecided scope throws instead of returning.
  std::optional<DoctorScopeRefused> refusal(const QString& patient) {
    return runTask(clinicalScopeRefusal(*db_, permissions_, patient));
  }

  // Declared before db_ so that it is destroyed after it: the database is gone before its
  // directory is removed.
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
  ClinicSession session_;
  Permissions permissions_{session_};
};

TEST_F(DoctorScopeTest, PatientsOfLinkedDentistsOnly) {
  // This patient also has an appointment with d9 below; one tie to a linked dentist is enough.
  appointment("a1", "inside", QStringLiteral("  d1 "));
  appointment("a2", "inside", QStringLiteral("d9"));
  appointment("a3", "other", QStringLiteral("d9"));
  appointment("a4", "deleted", QStringLiteral("d1"), "c1", true);
  appointment("a5", "elsewhere", QStringLiteral("d1"), "c2");
  appointment("a6", "noProvider", std::nullopt);

  EXPECT_FALSE(refusalOf("inside")) << "provider ids are trimmed";
  EXPECT_FALSE(refusalOf("deleted")) << "a soft-deleted appointment still ties the patient";
  EXPECT_FALSE(refusalOf("inside", C::imagingWrite));
  for (const char* patient : {"other", "nobody", "elsewhere", "noProvider"})
    EXPECT_EQ(refusalOf(patient), AccessRefusal::outsideScope) << patient;
  EXPECT_EQ(refusalOf(QString()), AccessRefusal::outsideScope) << "a scoped write names its patient";
  // The three are "inside", "deleted" and "inside" again for imaging. The five refused attempts
  // add none.
  EXPECT_EQ(writes(), 3) << "a refused write leaves nothing behind";

  EXPECT_FALSE(refusal("inside"));
  EXPECT_TRUE(refusal("other"));
  EXPECT_EQ(QString::fromUtf8(refusal("nobody")->what()),
            QStringLiteral("DoctorScopeRefused: outside the doctor scope"));

  // The links are still set, and this patient was admitted above, so the unknown scope alone
  // causes the refusal.
  session_.scopeKnown = false;
  EXPECT_EQ(refusalOf("inside"), AccessRefusal::scopeUndecided) << "a scope not yet read places no patient";
}

TEST_F(DoctorScopeTest, PendingAppointmentsCountOnlyWhenNotAskedForPushedOnes) {
  appointment("a1", "p1", QStringLiteral("d1"));
  appointment("a2", "p1", QStringLiteral("d7"));
  // Only a1 ties p1 to d1. Once it is pending, a pushed-only check sees just a2 with d7, and the
  // patient falls outside the scope.
  queued("appointments", "a1");
  queued("patients", "a2");  // another table's row of the same id does not hide it
  const MemberRights rights = permissions_.rights();
  const auto inScope = [&](bool pushedOnly) {
    return onStore(*db_, [=](Connection& c) {
      return patientInDoctorScope(c, rights, C::clinicalChartWrite, "p1", {.pushedOnly = pushedOnly});
    });
  };
  EXPECT_TRUE(inScope(false));
  EXPECT_FALSE(inScope(true));
  const auto providers =
      onStore(*db_, [](Connection& c) { return patientAppointmentProviders(c, "c1", "p1", /*pushedOnly=*/true); });
  EXPECT_EQ(providers, QStringList{QStringLiteral("d7")});
}

TEST_F(DoctorScopeTest, UnscopedMembersAndMissingRightsReadNothing) {
  appointment("a1", "p1", QStringLiteral("d9"));
  dropAppointments();  // any read would now fail

  beRole(UserRole::dentist);
  EXPECT_FALSE(refusalOf("p1"));
  EXPECT_FALSE(refusal("p1"));
  EXPECT_TRUE(runTask(patientInDoctorScope(*db_, permissions_, C::imagingWrite, "p1")));

  beRole(UserRole::assistant);  // no links at all
  EXPECT_TRUE(runTask(patientInDoctorScope(*db_, permissions_, C::imagingWrite, "p1")));

  beRole(UserRole::receptionist);
  // The capability is checked before the scope. Were the order reversed, the dropped table would
  // turn this into scopeUndecided.
  EXPECT_EQ(refusalOf("p1"), AccessRefusal::notHeld);
  EXPECT_FALSE(refusal("p1")) << "the capability check of the write refuses, not the scope";
  EXPECT_FALSE(runTask(patientInDoctorScope(*db_, permissions_, C::clinicalChartWrite, "p1")));
}

TEST_F(DoctorScopeTest, AScopeThatCannotBeReadRefusesAsRetryable) {
  // Clears earlier log lines, so the count below covers this test alone.
  AppLogger::resetForTesting();
  dropAppointments();
  EXPECT_EQ(refusalOf("p1"), AccessRefusal::scopeUndecided);
  try {
    // Has to throw: returning an empty value would read as permission, and returning a scope
    // refusal would claim an answer that was not found.
    refusal("p1");
    ADD_FAILURE() << "the refusal check let an undecided write through";
  } catch (const AccessRefused& e) {
    EXPECT_TRUE(e.retryable());
  }
  EXPECT_EQ(writes(), 0);
  const QStringList lines = AppLogger::recentLines().filter(QStringLiteral("scope check failed: "));
  // One line comes from the guarded write and one from the refusal check.
  EXPECT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines.value(0).contains(QStringLiteral("DoctorScope")));
  EXPECT_THROW(onStore(*db_, [](Connection& c) { return patientAppointmentProviders(c, "c1", "p1"); }), SqliteException)
      << "the reader itself lets the failure through";
}

TEST(DoctorScopeIncludesTest, AsksUnlimitedFirstThenEachTrimmedId) {
  // Records every question put to the provider test, so the order and the early stop can be
  // checked as well as the result.
  QList<std::optional<QString>> asked;
  const ProviderTest onlyD2 = [&](const std::optional<QString>& id) {
    asked.append(id);
    return id == QStringLiteral("d2");
  };
  EXPECT_TRUE(doctorScopeIncludes(
      onlyD2, {QStringLiteral(" "), QStringLiteral("d1"), QStringLiteral(" d2\t"), QStringLiteral("d3")}));
  // The empty id asks whether the member is unlimited. The blank entry is skipped, " d2\t" is
  // trimmed and matches, and d3 is not asked because the answer is already known.
  EXPECT_EQ(asked, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("d1"), QStringLiteral("d2")}));
  // With no ids only the unlimited question remains, so the result rests on how the provider test
  // answers an empty id.
  EXPECT_FALSE(doctorScopeIncludes(onlyD2, {}));
  EXPECT_TRUE(doctorScopeIncludes([](const auto&) { return true; }, {}));
}

}  // namespace
}  // namespace qiv::test

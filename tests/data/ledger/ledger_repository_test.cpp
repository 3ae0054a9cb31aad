// Patients' accounts on the real encrypted store: what a write commits
// (row, outbox and audit entry as one unit), the ledger right and the owner's
// void checked inside the unit, an entry kept on its patient, exact balances
// and pulled rows.

#include "support/chart_store_fixture.h"
#include "support/money_literals.h"

#include "core/utils/sync_date.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/local/tables/ledger_entries_table.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "domain/ledger/ledger_entry_check.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

class LedgerStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    ledger_ = std::make_unique<OfflineLedgerRepository>(*db_, *engine_, session_, *permissions_);
  }
  void TearDown() override {
    ledger_.reset();
    ChartStoreFixture::TearDown();
  }
  static LedgerEntry entry(const QString& id, const QString& type, Money amount,
                           const QString& patient = QStringLiteral("patient-1")) {
    LedgerEntry e;
    e.id = id;
    e.patientId = patient;
    e.type = type;
    e.amount = amount;
    e.date = DateTime::utc(2024, 4, 2, 11, 15);
    e.description = QStringLiteral("Crown #16");
    e.providerId = QStringLiteral("dr-1");
    return e;
  }
  std::optional<LedgerEntryRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<LedgerEntriesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("ledger_entries")); }
  void pull(const Json& row) { pullRow(QStringLiteral("ledger_entries"), row); }
  template <typename Refusal>
  void refusedLeavesNothing(QCoro::Task<> write) {
    const int outbox = outboxCount();
    const int audit = auditCount();
    auto error = failureOf(std::move(write));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), Refusal);
    EXPECT_EQ(outboxCount(), outbox);
    EXPECT_EQ(auditCount(), audit);
  }

  std::unique_ptr<OfflineLedgerRepository> ledger_;
};

TEST_F(LedgerStore, AnAddCommitsRowOutboxAndAuditAndKeepsTheFirstAuthor) {
  runTask(ledger_->addLedgerEntry(entry("e1", "Charge", 100.10_money)));
  auto row = stored("e1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(row->clinicId, "clinic-1");
  EXPECT_EQ(row->amount, 100.10);
  EXPECT_EQ(outboxCount(), 2);  // the row's upsert and its audit entry
  EXPECT_EQ(auditCount(), 1);
  const Json payload = pushed().at(0);
  QStringList keys;
  for (const auto& [key, value] : payload.items()) keys << QString::fromStdString(key);
  EXPECT_EQ(keys, (QStringList{"id", "patient_id", "type", "amount", "date", "description", "provider_id", "clinic_id",
                               "updated_at", "deleted", "procedure_code"}));
  EXPECT_EQ(payload["amount"].get<double>(), 100.10);

  // Another member writes the same id over: the author stays; a cleared provider is cleared.
  session_.userId = QStringLiteral("user-other");
  LedgerEntry edited = entry("e1", "Charge", 120_money);
  edited.providerId = std::nullopt;
  runTask(ledger_->addLedgerEntry(edited));
  row = stored("e1");
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(row->amount, 120);
  EXPECT_EQ(row->providerId, std::nullopt);
  runTask(ledger_->addLedgerEntry(entry("e2", "Payment", 50.05_money)));
  EXPECT_EQ(stored("e2")->createdBy, "user-other");
  const auto listed = runTask(ledger_->getLedgerForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].amount, 120_money);
  EXPECT_EQ(runTask(ledger_->getPatientBalance(QStringLiteral("patient-1"))), 69.95_money);
}

TEST_F(LedgerStore, BalancesAreExactSums) {
  // Two hundred tenths and two hundred payments of 0.07: exactly 6.
  for (int i = 0; i < 200; ++i) {
    runTask(ledger_->addLedgerEntry(entry(QStringLiteral("c%1").arg(i), "Charge", 0.1_money)));
    runTask(ledger_->addLedgerEntry(entry(QStringLiteral("p%1").arg(i), "Payment", 0.07_money)));
  }
  EXPECT_EQ(runTask(ledger_->getPatientBalance(QStringLiteral("patient-1"))), 6_money);
  EXPECT_EQ(runTask(ledger_->patientBalance(QStringLiteral("patient-1"))), 6_money);
  EXPECT_EQ(runTask(ledger_->awaitingInsurance(QStringLiteral("patient-1"))), 0_money)
      << "without a claim repository nothing is awaited";
}

TEST_F(LedgerStore, RefusedWritesLeaveNothingBehind) {
  refusedLeavesNothing<InvalidLedgerEntry>(ledger_->addLedgerEntry(entry("bad", "Charge", -0.01_money)));
  refusedLeavesNothing<InvalidLedgerEntry>(ledger_->addLedgerEntry(entry("bad", "Adjustment", -50_money)));
  refusedLeavesNothing<InvalidLedgerEntry>(ledger_->addLedgerEntry(entry("bad", "Refund", 5_money)));
  EXPECT_FALSE(stored("bad"));
  runTask(ledger_->addLedgerEntry(entry("rev-bad", "Adjustment", -50_money)));
  runTask(ledger_->addLedgerEntry(entry("r1", "Payment", -20_money)));
  runTask(ledger_->addLedgerEntry(entry("z", "Charge", 0_money)));

  // An id never moves an entry to another patient.
  refusedLeavesNothing<LedgerPatientMismatch>(
      ledger_->addLedgerEntry(entry("r1", "Payment", -20_money, QStringLiteral("patient-2"))));
  EXPECT_EQ(stored("r1")->patientId, "patient-1");

  // A member without the ledger right writes nothing.
  signInAs(UserRole::lab);
  refusedLeavesNothing<AccessRefused>(ledger_->addLedgerEntry(entry("e9", "Payment", 10_money)));
  EXPECT_FALSE(stored("e9"));
}

TEST_F(LedgerStore, VoidsNeedAnOwnerOrManager) {
  runTask(ledger_->addLedgerEntry(entry("e1", "Payment", 80_money)));
  signInAs(UserRole::receptionist);
  refusedLeavesNothing<LedgerVoidNeedsAdmin>(ledger_->deleteLedgerEntry(QStringLiteral("e1")));
  EXPECT_FALSE(stored("e1")->deleted);

  // The clinic's owner may, whatever the role.
  session_.isOwner = true;
  session_.bumpRevision();
  runTask(ledger_->deleteLedgerEntry(QStringLiteral("e1")));
  EXPECT_TRUE(stored("e1")->deleted);
  const Json voided = pushed().back();
  EXPECT_TRUE(voided["deleted"].get<bool>());
  EXPECT_EQ(voided["amount"].get<double>(), 80);  // the whole row travels
  EXPECT_TRUE(runTask(ledger_->getLedgerForPatient(QStringLiteral("patient-1"))).empty());

  // A second void, and a void of a missing id, do nothing, even for a member who may not void.
  session_.isOwner = false;
  session_.bumpRevision();
  const int outbox = outboxCount();
  runTask(ledger_->deleteLedgerEntry(QStringLiteral("e1")));
  runTask(ledger_->deleteLedgerEntry(QStringLiteral("missing")));
  EXPECT_EQ(outboxCount(), outbox);

  // Adding it again makes it live with its author.
  session_.userId = QStringLiteral("user-other");
  runTask(ledger_->addLedgerEntry(entry("e1", "Payment", 80_money)));
  EXPECT_FALSE(stored("e1")->deleted);
  EXPECT_EQ(stored("e1")->createdBy, "user-dentist");
}

Json remoteRow(const QString& updatedAt) {
  return Json{{"id", "e1"},
              {"patient_id", "patient-1"},
              {"type", "Payment"},
              {"amount", 42.5},
              {"date", "2024-04-01T08:00:00.000Z"},
              {"clinic_id", "clinic-1"},
              {"updated_at", updatedAt.toStdString()},
              {"deleted", false}};
}

TEST_F(LedgerStore, PulledRows) {
  runTask(ledger_->addLedgerEntry(entry("e1", "Charge", 100_money)));
  const DateTime localStamp = stored("e1")->updatedAt;
  const QString local = SyncDate::toIso(localStamp);

  for (const char* lacking : {"updated_at", "date"}) {
    Json row = remoteRow(local);
    row.erase(lacking);
    pull(row);
    EXPECT_EQ(stored("e1")->type, "Charge") << "a row without " << lacking << " is skipped";
  }

  // Stamped before this device's own write: that stamp orders nothing.
  pull(remoteRow(SyncDate::toIso(localStamp.subtract(std::chrono::hours(1)))));
  EXPECT_EQ(stored("e1")->type, "Payment");
  EXPECT_EQ(stored("e1")->amount, 42.5);
  EXPECT_EQ(stored("e1")->description, "");
  EXPECT_EQ(stored("e1")->createdBy, "user-dentist");  // no author named: the local one stays
  Json late = remoteRow(SyncDate::toIso(localStamp.subtract(std::chrono::hours(2))));
  late["amount"] = 7;
  pull(late);
  EXPECT_EQ(stored("e1")->amount, 42.5);  // older than the copy taken: kept out
  Json authored = remoteRow(QStringLiteral("2030-01-01T00:00:00.000Z"));
  authored["created_by"] = "user-remote";
  authored.erase("type");
  pull(authored);
  EXPECT_EQ(stored("e1")->createdBy, "user-remote");
  EXPECT_EQ(stored("e1")->type, "Charge") << "a row without a type is a charge";

  // Rows written elsewhere are kept as they come, an older debit adjustment or an unknown type too.
  Json odd = remoteRow(local);
  odd["id"] = "e2";
  odd["type"] = "Refund";
  odd["amount"] = -12;
  pull(odd);
  EXPECT_EQ(stored("e2")->type, "Refund");

  pull(Json{{"id", "e2"}, {"__deleted", true}});
  EXPECT_FALSE(stored("e2"));
}

// What a patient's ledger lists is each stored entry as it was written, newest
// first, in the read and in the watch alike: every kind of type (one written
// elsewhere too), a provider and an author present or not, a fraction of a
// Rial; another patient's entries and a deleted one stay out.
TEST_F(LedgerStore, TheLedgerListsEachLiveEntryAsStoredNewestFirst) {
  const struct {
    const char* id;
    const char* patient;
    const char* type;
    double amount;
    int day;
    const char* description;
    const char* provider;
    const char* author;
    bool deleted;
  } rows[] = {
      {"c-1", "patient-1", "Charge", 1200.5, 3, "Crown #16", "dr-1", "user-dentist", false},
      {"p-1", "patient-1", "Payment", 300.0625, 5, "Cash", nullptr, "user-desk", false},
      {"rev-c-1", "patient-1", "Adjustment", 1200.5, 7, "", nullptr, nullptr, false},
      {"r-1", "patient-1", "Refund", -12, 1, "Returned", "dr-2", nullptr, false},
      {"gone", "patient-1", "Charge", 99, 9, "Deleted", nullptr, nullptr, true},
      {"other", "patient-2", "Charge", 50, 4, "Another patient", nullptr, nullptr, false},
  };
  std::vector<LedgerEntry> expected;
  onStore(*db_, [&rows](Connection& c) {
    for (const auto& r : rows) {
      const DateTime at = DateTime::utc(2024, 4, r.day, 9, 30);
      auto row = LedgerEntriesCompanion::insert(QString::fromLatin1(r.id), QString::fromLatin1(r.patient),
                                                QString::fromLatin1(r.type), r.amount, at,
                                                QString::fromLatin1(r.description), QStringLiteral("clinic-1"), at);
      if (r.provider) row.providerId = QString::fromLatin1(r.provider);
      if (r.author) row.createdBy = QString::fromLatin1(r.author);
      row.deleted = r.deleted;
      c.insert(row);
    }
    return 0;
  });
  for (const auto& r : rows) {
    if (r.deleted || QLatin1String(r.patient) != QLatin1String("patient-1")) continue;
    LedgerEntry e;
    e.id = QString::fromLatin1(r.id);
    e.patientId = QString::fromLatin1(r.patient);
    e.type = QString::fromLatin1(r.type);
    e.amount = Money::fromReal(r.amount);
    // As the store gives instants back: whole seconds on the device's clock.
    e.date = DateTime::fromMicrosecondsSinceEpoch(DateTime::utc(2024, 4, r.day, 9, 30).microsecondsSinceEpoch(), false);
    e.description = QString::fromLatin1(r.description);
    if (r.provider) e.providerId = QString::fromLatin1(r.provider);
    if (r.author) e.createdBy = QString::fromLatin1(r.author);
    expected.push_back(e);
  }
  std::sort(expected.begin(), expected.end(),
            [](const LedgerEntry& a, const LedgerEntry& b) { return b.date.isBefore(a.date); });

  const auto listed = runTask(ledger_->getLedgerForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(listed[i], expected[i]) << expected[i].id.toStdString();
  auto watch = ledger_->watchLedgerForPatient(QStringLiteral("patient-1"));
  ASSERT_TRUE(waitUntil([&watch] { return watch->value().has_value(); }));
  EXPECT_EQ(*watch->value(), QList<LedgerEntry>(expected.begin(), expected.end()));
}

TEST_F(LedgerStore, AWatchFollowsTheLedger) {
  auto watch = ledger_->watchLedgerForPatient(QStringLiteral("patient-1"));
  const auto sizeIs = [&watch](qsizetype n) { return watch->value() && watch->value()->size() == n; };
  ASSERT_TRUE(waitUntil([&] { return sizeIs(0); }));
  runTask(ledger_->addLedgerEntry(entry("e1", "Charge", 10_money)));
  ASSERT_TRUE(waitUntil([&] { return sizeIs(1); }));
  pull(Json{{"id", "e1"}, {"__deleted", true}});
  ASSERT_TRUE(waitUntil([&] { return sizeIs(0); }));
}

}  // namespace
}  // namespace qiv::test

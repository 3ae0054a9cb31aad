// Payment requests on the real encrypted store: whole and partial payloads,
// the author kept, voids, references in use, rights and pulled rows.

#include "support/chart_store_fixture.h"
#include "support/money_literals.h"

#include "core/utils/sync_date.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/local/tables/payment_requests_table.h"
#include "domain/access/access_refused.h"
#include "domain/entities/entity_json.h"
#include "domain/ledger/ledger_entry_check.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Drives OfflinePaymentRequestRepository through the fixture's store and checks each write from
// several sides. A test calls save, remove or markEmailed, then stored() reads the raw table row,
// pushed() gives the queued payloads of this table, and getById, getForPatient or referencesInUse
// show what the repository itself reports. pull() goes the other way and feeds in a row as if it
// had been received. The repository works on the fixture's session, so changing session_ or
// calling signInAs between two writes makes the second one come from another member.
class RequestStore : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    requests_ = std::make_unique<OfflinePaymentRequestRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The repository was built from the fixture's store and engine, so it is released before the
  // base class tears down.
  void TearDown() override {
    requests_.reset();
    ChartStoreFixture::TearDown();
  }
  // The reference follows from the id: "ab12" gives "PR-AB12". Requests with different ids
  // therefore hold different references, which the reference test counts on.
  static PaymentRequest request(const QString& id, const QString& patient = QStringLiteral("patient-1")) {
    PaymentRequest r;
    r.id = id;
    r.patientId = patient;
    r.amount = 250.75_money;
    r.reference = QStringLiteral("PR-") + id.toUpper();
    r.note = QStringLiteral("Crown");
    r.createdAt = DateTime::utc(2024, 4, 2, 11, 15);
    return r;
  }
  // The query filters by id only, so a voided row is still returned with its deleted flag set; an
  // empty result means that no row exists at all.
  std::optional<PaymentRequestRow> stored(const QString& id) {
    return onStore(
        *db_, [id](Connection& c) { return c.selectOne<PaymentRequestsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  std::vector<Json> pushed() { return queued(QStringLiteral("payment_requests")); }
  // Keys come out in the payload's own order and the result is compared as a list, so a moved key
  // fails a test just as a missing one does.
  static QStringList keysOf(const Json& payload) {
    QStringList keys;
    for (const auto& [key, value] : payload.items()) keys << QString::fromStdString(key);
    return keys;
  }
  void pull(const Json& row) { pullRow(QStringLiteral("payment_requests"), row); }

  std::unique_ptr<OfflinePaymentRequestRepository> requests_;
};

TEST_F(RequestStore, SavesKeepOneRowAndTheFirstAuthor) {
  runTask(requests_->save(request("ab12")));
  // The second save comes from another member, so the author check below can tell a kept author
  // from one overwritten by the latest writer.
  session_.userId = QStringLiteral("user-other");
  PaymentRequest paid = request("ab12");
  paid.status = QStringLiteral("paid");
  paid.ledgerEntryId = QStringLiteral("pr-ab12");
  paid.paidAt = DateTime::utc(2024, 4, 3);
  runTask(requests_->save(paid));
  const auto row = stored("ab12");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->createdBy, "user-dentist");
  EXPECT_EQ(row->status, "paid");
  // 250.75 has an exact binary form, so comparing the stored real with == is sound here.
  EXPECT_EQ(row->amount, 250.75);
  EXPECT_EQ(outboxCount(), 4);  // two upserts, each with its audit entry
  // This is the first save, where request() set no ledger entry, email or payment time, yet those
  // keys are present. The author is not among them.
  EXPECT_EQ(keysOf(pushed().at(0)),
            (QStringList{"id", "patient_id", "amount", "reference", "note", "status", "ledger_entry_id", "created_at",
                         "emailed_at", "paid_at", "clinic_id", "updated_at", "deleted"}));
  const auto read = runTask(requests_->getById(QStringLiteral("ab12")));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->amount, 250.75_money);
  EXPECT_EQ(read->ledgerEntryId, "pr-ab12");
}

TEST_F(RequestStore, VoidsKeepTheReferenceInUse) {
  runTask(requests_->save(request("ab12")));
  runTask(requests_->save(request("cd34")));
  runTask(requests_->remove(QStringLiteral("ab12")));
  // The row still exists after the void; reads by id and by patient leave it out.
  EXPECT_FALSE(runTask(requests_->getById(QStringLiteral("ab12"))));
  const auto listed = runTask(requests_->getForPatient(QStringLiteral("patient-1")));
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].id, "cd34");
  // One request is listed but two references are in use: the voided PR-AB12 still counts.
  EXPECT_EQ(runTask(requests_->referencesInUse()), (QSet<QString>{"PR-AB12", "PR-CD34"}));
  // A void queues only the keys that identify the row plus what changed, unlike a save, which
  // queues the whole request.
  EXPECT_EQ(keysOf(pushed().back()),
            (QStringList{"id", "patient_id", "clinic_id", "updated_at", "deleted", "changed_columns", "changed_from"}));
  EXPECT_EQ(pushed().back()["changed_columns"], Json::array({"deleted"}));

  // A second void marks it again and queues the void again.
  const size_t before = pushed().size();
  runTask(requests_->remove(QStringLiteral("ab12")));
  EXPECT_EQ(pushed().size(), before + 1);
  // An unknown id is no error and queues nothing.
  runTask(requests_->remove(QStringLiteral("missing")));
  EXPECT_EQ(pushed().size(), before + 1);
  // Saved again, it is live again.
  runTask(requests_->save(request("ab12")));
  EXPECT_TRUE(runTask(requests_->getById(QStringLiteral("ab12"))));
}

TEST_F(RequestStore, AnEmailMarkQueuesFiveKeys) {
  runTask(requests_->save(request("ab12")));
  const DateTime at = DateTime::utc(2024, 5, 1, 10);
  runTask(requests_->markEmailed(QStringLiteral("ab12"), at));
  // The mark was given in UTC and the store reads instants back as local time, so the expected
  // value is converted first.
  EXPECT_EQ(stored("ab12")->emailedAt, at.toLocal());
  const Json mark = pushed().back();
  EXPECT_EQ(keysOf(mark), (QStringList{"id", "patient_id", "clinic_id", "emailed_at", "updated_at", "changed_columns",
                                       "changed_from"}));
  EXPECT_EQ(mark["changed_columns"], Json::array({"emailed_at"}));
  EXPECT_EQ(jsonString(mark, "emailed_at"), SyncDate::toIso(at));
  runTask(requests_->remove(QStringLiteral("ab12")));
  const size_t before = pushed().size();
  runTask(requests_->markEmailed(QStringLiteral("ab12"), at));
  EXPECT_EQ(pushed().size(), before) << "a voided request is not marked";
}

TEST_F(RequestStore, RightsAndPatientsAreCheckedInsideTheWrite) {
  runTask(requests_->save(request("ab12")));
  // Taken once after the valid save and compared at the end, so one count covers all three refused
  // writes.
  const int outbox = outboxCount();
  auto error = failureOf(requests_->save(request("ab12", QStringLiteral("patient-2"))));
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), LedgerPatientMismatch);
  EXPECT_EQ(stored("ab12")->patientId, "patient-1");
  signInAs(UserRole::lab);
  // The unary plus turns each lambda into a plain function pointer. Without it the two would have
  // different types and the braced list could not be deduced.
  for (auto* write : {+[](OfflinePaymentRequestRepository& r) { return r.save(request("zz99")); },
                      +[](OfflinePaymentRequestRepository& r) { return r.remove(QStringLiteral("ab12")); }}) {
    error = failureOf(write(*requests_));
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), AccessRefused);
  }
  EXPECT_EQ(outboxCount(), outbox);
  EXPECT_FALSE(stored("zz99"));
  EXPECT_FALSE(stored("ab12")->deleted);
}

TEST_F(RequestStore, PulledRowsTakeTheirDefaults) {
  // Status, note, author and the deleted flag are left out on purpose; the first three are checked
  // for what stands in for them.
  pull(Json{{"id", "r1"},
            {"patient_id", "patient-1"},
            {"amount", 75.15},
            {"reference", "PR-ABC123"},
            {"created_at", "2024-04-01T08:00:00.000Z"},
            {"clinic_id", "clinic-1"},
            {"updated_at", "2024-04-01T08:00:00.000Z"}});
  auto row = stored("r1");
  ASSERT_TRUE(row);
  EXPECT_EQ(row->status, "pending");
  EXPECT_EQ(row->note, "");
  EXPECT_EQ(row->createdBy, std::nullopt);
  pull(Json{{"id", "r2"},
            {"patient_id", "patient-1"},
            {"amount", 1},
            {"reference", "PR-000002"},
            {"clinic_id", "clinic-1"},
            {"updated_at", "2024-04-01T08:00:00.000Z"}});
  EXPECT_FALSE(stored("r2")) << "a row without created_at is skipped";
}

}  // namespace
}  // namespace qiv::test

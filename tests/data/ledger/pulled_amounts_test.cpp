// Money fields of pulled rows on the real encrypted store, for every table
// that holds the clinic's amounts: a value that is no amount skips the row
// (the stored amount stays), an absent one keeps the stored amount, and only
// a null clears a field that may be empty.

#include "support/chart_store_fixture.h"

#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "support/store_unit.h"

namespace qiv::test {
namespace {

// Runs one table of cases, kFields, through the pull path of each table that holds an amount. For
// a case, pull() copies its row, adds a stamp and perhaps a value for the amount, and hands it to
// pullRow; stored() then reads the amount and the stamp back as text. The two are read together
// because they answer different questions: a changed stamp shows that the row was applied, while
// the amount shows what became of the field. Stamps rise from step to step, so a row is not left
// out merely for being older.
struct AmountField {
  const char* table;
  // Serves both as the key in the pulled JSON and as the column name in the query.
  const char* key;
  // Chooses the expected result of a null: true means the column becomes null, false means the row
  // is skipped.
  bool mayBeCleared;
  Json row;  // a valid row of the table, without the field and the stamp
};

// The three insurance_claims cases use ids k1, k2 and k3, so each works on a row of its own. The
// two that test an optional field also carry total_amount, since a claim's required amount is not
// what they are about.
const AmountField kFields[] = {
    {"ledger_entries",
     "amount",
     false,
     {{"id", "e1"},
      {"patient_id", "patient-1"},
      {"type", "Charge"},
      {"date", "2024-04-01T08:00:00.000Z"},
      {"clinic_id", "clinic-1"}}},
    {"payment_requests",
     "amount",
     false,
     {{"id", "r1"},
      {"patient_id", "patient-1"},
      {"reference", "PR-ABC123"},
      {"created_at", "2024-04-01T08:00:00Z"},
      {"clinic_id", "clinic-1"}}},
    {"treatment_plans",
     "total_estimate",
     false,
     {{"id", "p1"},
      {"patient_id", "patient-1"},
      {"plan_date", "2024-04-01T00:00:00Z"},
      {"created_at", "2024-04-01T00:00:00Z"},
      {"clinic_id", "clinic-1"}}},
    {"treatment_plan_items",
     "fee",
     false,
     {{"id", "l1"},
      {"plan_id", "p1"},
      {"procedure_code", "D2740"},
      {"description", "Crown"},
      {"clinic_id", "clinic-1"}}},
    {"insurance_claims",
     "total_amount",
     false,
     {{"id", "k1"},
      {"patient_id", "patient-1"},
      {"claim_date", "2024-04-01T08:00:00Z"},
      {"procedures_list", "[]"},
      {"clinic_id", "clinic-1"}}},
    {"insurance_claims",
     "insurer_share",
     true,
     {{"id", "k2"},
      {"patient_id", "patient-1"},
      {"claim_date", "2024-04-01T08:00:00Z"},
      {"procedures_list", "[]"},
      {"total_amount", 250},
      {"clinic_id", "clinic-1"}}},
    {"insurance_claims",
     "referral_ceiling",
     true,
     {{"id", "k3"},
      {"patient_id", "patient-1"},
      {"claim_date", "2024-04-01T08:00:00Z"},
      {"procedures_list", "[]"},
      {"total_amount", 250},
      {"clinic_id", "clinic-1"}}},
    {"patient_coverages",
     "annual_ceiling",
     true,
     {{"id", "v1"}, {"patient_id", "patient-1"}, {"payer_id", "dana"}, {"clinic_id", "clinic-1"}}},
    {"payer_contracts",
     "default_annual_ceiling",
     true,
     {{"id", "c1"}, {"payer_id", "dana"}, {"clinic_id", "clinic-1"}}},
};

class PulledAmounts : public ChartStoreFixture {
 protected:
  void SetUp() override {
    ChartStoreFixture::SetUp();
    ledger_ = std::make_unique<OfflineLedgerRepository>(*db_, *engine_, session_, *permissions_);
    requests_ = std::make_unique<OfflinePaymentRequestRepository>(*db_, *engine_, session_, *permissions_);
    plans_ = std::make_unique<OfflineTreatmentPlanRepository>(*db_, *engine_, session_, *permissions_);
    // The claim repository receives a plain pointer to the ledger repository, so ledger_ has to
    // exist first.
    claims_ = std::make_unique<OfflineClaimRepository>(*db_, *engine_, session_, *permissions_, ledger_.get());
    coverages_ = std::make_unique<OfflinePatientCoverageRepository>(*db_, *engine_, session_, *permissions_);
    contracts_ = std::make_unique<OfflinePayerContractRepository>(*db_, *engine_, session_, *permissions_);
  }
  // The store is closed first, then the repositories go in the reverse order of their making, so
  // claims_ is gone before the ledger_ it was given a pointer to.
  void TearDown() override {
    closeStore();
    contracts_.reset();
    coverages_.reset();
    claims_.reset();
    plans_.reset();
    requests_.reset();
    ledger_.reset();
    ChartStoreFixture::TearDown();
  }
  // The stored field and stamp of the row, as text ("" when the row is not stored).
  std::pair<QString, QString> stored(const AmountField& f) {
    const QString id = QString::fromStdString(f.row["id"].get<std::string>());
    // Table and column names cannot be bound as parameters, so they are placed in the text from
    // kFields; the id is bound.
    const QString sql =
        QStringLiteral("SELECT %1, updated_at FROM %2 WHERE id = ?").arg(QLatin1String(f.key), QLatin1String(f.table));
    return onStore(*db_, [sql, id](Connection& c) {
      // Stays a pair of empty strings when the query finds no row, which keeps a missing row apart
      // from a stored null, written as "null".
      std::pair<QString, QString> out;
      c.query(sql, {id}, [&out](const ResultRow& r) {
        out = {r.value(0).isNull() ? QStringLiteral("null") : QString::number(r.value(0).toReal()),
               r.value(1).toText()};
      });
      return out;
    });
  }
  // The value has three cases: nullopt leaves the key out, Json(nullptr) sends an explicit null,
  // and anything else is sent as it is.
  void pull(const AmountField& f, const char* stamp, std::optional<Json> value) {
    Json row = f.row;
    row["updated_at"] = stamp;
    if (value) row[f.key] = *value;
    pullRow(QString::fromLatin1(f.table), row);
  }

  std::unique_ptr<OfflineLedgerRepository> ledger_;
  std::unique_ptr<OfflinePaymentRequestRepository> requests_;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans_;
  std::unique_ptr<OfflineClaimRepository> claims_;
  std::unique_ptr<OfflinePatientCoverageRepository> coverages_;
  std::unique_ptr<OfflinePayerContractRepository> contracts_;
};

TEST_F(PulledAmounts, AnUnreadableAmountSkipsTheRowAndAnAbsentOneKeepsTheStoredAmount) {
  for (const AmountField& f : kFields) {
    SCOPED_TRACE(std::string(f.table) + "." + f.key);
    pull(f, "2024-05-01T10:00:00Z", Json(250));
    const auto first = stored(f);
    ASSERT_EQ(first.first, QStringLiteral("250"));

    // Present but no amount money holds: the row is skipped whole.
    for (const Json& bad : {Json("250"), Json("abc"), Json(true), Json(1e300), Json::array()}) {
      // The stamp is a day later than the first pull, so comparing the whole pair also catches a
      // row that was applied with its old amount. The text "250" is refused although it reads as a
      // number, and 1e300 is a number but too large for money.
      pull(f, "2024-05-02T10:00:00Z", bad);
      EXPECT_EQ(stored(f), first) << bad.dump();
    }
    // Null: a field that may be empty is cleared; a required amount is no amount.
    pull(f, "2024-05-03T10:00:00Z", Json(nullptr));
    if (f.mayBeCleared) {
      EXPECT_EQ(stored(f).first, QStringLiteral("null"));
      // Puts 250 back with a later stamp, so the absent-key step below starts from the same amount
      // for both kinds of field.
      pull(f, "2024-05-03T11:00:00Z", Json(250));
    } else {
      // Amount and stamp are both unchanged, so the null made the whole row be skipped, not just
      // the field.
      EXPECT_EQ(stored(f), first);
    }
    // Absent: the rest of the row applies, the stored amount stays.
    const auto before = stored(f);
    pull(f, "2024-05-04T10:00:00Z", std::nullopt);
    const auto after = stored(f);
    EXPECT_EQ(after.first, QStringLiteral("250"));
    EXPECT_NE(after.second, before.second) << "the row was applied";
  }
}

TEST_F(PulledAmounts, ANewLedgerRowWithoutItsAmountIsSkipped) {
  for (const AmountField& f : kFields) {
    // Leaves the ledger_entries and payment_requests cases. The string_view makes this compare
    // characters; two const char pointers would compare addresses.
    if (std::string_view(f.key) != "amount") continue;
    SCOPED_TRACE(f.table);
    pull(f, "2024-05-01T10:00:00Z", std::nullopt);
    // pull() always sends a stamp, so an empty one here means that no row was stored.
    EXPECT_EQ(stored(f).second, QString()) << "no 0 stands in for the amount";
  }
}

}  // namespace
}  // namespace qiv::test

// Two desks of a clinic and the local backend, each with its own encrypted
// store, change the lines of one claim: online (desk 2's editor opened
// before desk 1 saved, and saves after it pulled) or offline (each on its
// own copy, then both sync). The lines merge by what each one is, and the
// total stored on the server and on both desks is the sum of the merged
// lines; where a line both desks changed is told, keeping either list keeps
// that list's own total. The insurer's and the patient's shares follow the
// lines the same way: each line carries its part of the split, and the
// claim's shares are those of the lines that stand, merged or kept.

#include "data/insurance/offline_claim_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/sync/both_changed.h"
#include "domain/insurance/claim_builder.h"
#include "domain/insurance/insurance_estimator.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class ClaimDesk : public PatientDevice {
 public:
  ClaimDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, nullptr);
  }
  ~ClaimDesk() override {
    stop();
    claims.reset();
  }

  InsuranceClaim claim(const QString& id) {
    const auto row =
        run([id](Connection& c) { return c.selectOne<InsuranceClaimsTable>(QStringLiteral("WHERE id = ?"), {id}); });
    return row ? OfflineClaimRepository::toEntity(*row) : InsuranceClaim{};
  }

  std::unique_ptr<OfflineClaimRepository> claims;
};

using MergedListsTwoDevicesTest = SyncedDeviceFixture<ClaimDesk>;

Json line(const char* code, std::optional<int> tooth, int fee) {
  Json j{{"code", code}, {"description", code}, {"fee", fee}};
  if (tooth) j["tooth"] = *tooth;
  return j;
}

QString linesText(std::initializer_list<Json> lines) {
  Json list = Json::array();
  for (const Json& l : lines) list.push_back(l);
  return toJsonText(list);
}

double sumOf(const QString& lines) {
  double total = 0;
  const Json parsed = tryParseJson(lines).value_or(Json::array());
  for (const Json& l : parsed) total += l.value("fee", 0.0);
  return total;
}

struct ClaimLinesCase {
  const char* name;
  bool online;
  QString first;   // desk 1's lines
  QString second;  // desk 2's lines
  QString merged;  // the lines that stand; empty: told, desk 2 chooses
  bool keepMine = false;
};

TEST_F(MergedListsTwoDevicesTest, AClaimsTotalIsTheSumOfItsMergedLinesOnTheServerAndBothDesks) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  runTask(device_->patients->savePatient(
      Patient{.id = QStringLiteral("p-1"), .firstName = QStringLiteral("Sara"), .lastName = QStringLiteral("Zand")},
      false));
  const Json f16 = line("D2391", 16, 400000), f26 = line("D2391", 26, 400000);
  const Json scaling = line("D1110", std::nullopt, 700000), crown = line("D2740", 36, 900000);
  Json f16More = f16, f16Most = f16;
  f16More["fee"] = 450000;
  f16Most["fee"] = 500000;
  const QString opened = linesText({f16, f26, scaling});
  const std::vector<ClaimLinesCase> cases{
      {"offline: one desk takes the scaling off, the other adds a crown", false, linesText({f16, f26}),
       linesText({f16, f26, scaling, crown}), linesText({f16, f26, crown})},
      {"online: the same, desk 2's editor open from before", true, linesText({f16, f26}),
       linesText({f16, f26, scaling, crown}), linesText({f16, f26, crown})},
      {"offline: #16 and #26 of one code and fee, each desk takes one off", false, linesText({f16, scaling}),
       linesText({f26, scaling}), linesText({scaling})},
      {"online: the same", true, linesText({f16, scaling}), linesText({f26, scaling}), linesText({scaling})},
      {"offline: #16's fee on both desks, desk 2 keeps its own", false, linesText({f16More, f26, scaling}),
       linesText({f16Most, f26, scaling, crown}), QString(), true},
      {"offline: #16's fee on both desks, desk 2 keeps desk 1's", false, linesText({f16More, f26, scaling}),
       linesText({f16Most, f26, scaling, crown}), QString(), false},
  };
  int n = 0;
  for (const ClaimLinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    InsuranceClaim claim;
    claim.id = QStringLiteral("claim-%1").arg(++n);
    claim.patientId = QStringLiteral("p-1");
    claim.claimDate = DateTime::utc(2027, 1, 2, 9, 0, 0);
    claim.status = QStringLiteral("draft");
    claim.proceduresList = opened;
    claim.totalAmount = sumOf(opened);
    runTask(device_->claims->saveClaim(claim));
    device_->sync();
    b->sync();
    // Each desk's claim builder: its lines, and their total.
    const auto edit = [](ClaimDesk& d, const InsuranceClaim& from, const QString& lines) {
      InsuranceClaim edited = from;
      edited.proceduresList = lines;
      edited.totalAmount = sumOf(lines);
      runTask(d.claims->saveClaimEdit(edited, from));
    };
    const InsuranceClaim openedOnB = b->claim(claim.id);
    edit(*device_, device_->claim(claim.id), c.first);
    if (c.online) {
      device_->sync();
      b->sync();
    }
    edit(*b, openedOnB, c.second);
    device_->sync();
    b->sync();

    QString stands = c.merged;
    const std::vector<both_changed::WaitingValue> waiting = runTask(b->engine->bothChangedValues());
    if (c.merged.isEmpty()) {
      // One question, about the lines: the total is never a value of its own to choose.
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_EQ(waiting.front().column, QStringLiteral("procedures_list"));
      runTask(b->engine->keepBothChanged(waiting.front().id, c.keepMine));
      stands = c.keepMine ? c.second : c.first;
      b->sync();
    } else {
      EXPECT_TRUE(waiting.empty()) << waiting.front().column.toStdString();
    }
    device_->sync();
    const std::optional<Json> server = standIn_->row(QStringLiteral("insurance_claims"), claim.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(*tryParseJson(server->value("procedures_list", Json()).get<QString>()), *tryParseJson(stands));
    EXPECT_EQ(server->value("total_amount", Json()), Json(sumOf(stands))) << server->dump();
    for (ClaimDesk* desk : {device_.get(), b.get()}) {
      SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
      const InsuranceClaim held = desk->claim(claim.id);
      EXPECT_EQ(*tryParseJson(held.proceduresList), *tryParseJson(stands));
      EXPECT_EQ(held.totalAmount, sumOf(stands));
      EXPECT_EQ(desk->outboxCount(), 0);
    }
  }
}

// The claim's lines and split as the claim builder saves them under a
// contract whose patient pays 30 %: each line with its part of the split.
InsuranceClaim withSplitOf(InsuranceClaim claim, const QString& lines) {
  const QList<ClaimLine> decoded = ClaimBuilder::decodeLines(lines);
  QList<EstimateLine> fees;
  for (const ClaimLine& l : decoded) fees.append({l.procedure.code, l.procedure.fee});
  const std::optional<InsuranceEstimate> split = estimateClaim(fees, ContractTerms{30, {}});
  if (!split) throw std::runtime_error("no split of the lines");
  claim.proceduresList = ClaimBuilder::encodeLines(decoded, split->lines);
  claim.totalAmount = sumOf(lines);
  claim.insurerShare = split->insurerTotal.toReal();
  claim.patientShare = split->patientTotal.toReal();
  return claim;
}

struct ClaimSharesCase {
  const char* name;
  bool online;
  QString first;   // desk 1's lines
  QString second;  // desk 2's lines
  QString stands;  // the lines that stand
  // Told (a line both desks changed): desk 2 keeps its own, or desk 1's.
  std::optional<bool> keepMine;
  double insurer;
  double patient;
};

TEST_F(MergedListsTwoDevicesTest, AClaimsSharesAreThoseOfTheLinesThatStandAfterAMergeKeepMineOrKeepTheirs) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  runTask(device_->patients->savePatient(
      Patient{.id = QStringLiteral("p-1"), .firstName = QStringLiteral("Sara"), .lastName = QStringLiteral("Zand")},
      false));
  const Json f16 = line("D2391", 16, 400000), f26 = line("D2391", 26, 400000);
  const Json scaling = line("D1110", std::nullopt, 700000), crown = line("D2740", 36, 900000);
  Json f16More = f16, f16Most = f16;
  f16More["fee"] = 450000;
  f16Most["fee"] = 500000;
  const QString opened = linesText({f16, f26, scaling});
  // Desk 1 takes the scaling off (its split 560,000 + 240,000), desk 2 adds a
  // crown (1,680,000 + 720,000): 1,700,000 stands, split as its lines are.
  const std::vector<ClaimSharesCase> cases{
      {"offline: one desk takes the scaling off, the other adds a crown", false, linesText({f16, f26}),
       linesText({f16, f26, scaling, crown}), linesText({f16, f26, crown}), std::nullopt, 1190000, 510000},
      {"online: the same, desk 2's claim builder open from before", true, linesText({f16, f26}),
       linesText({f16, f26, scaling, crown}), linesText({f16, f26, crown}), std::nullopt, 1190000, 510000},
      {"offline: #16's fee on both desks, desk 2 keeps its own", false, linesText({f16More, f26, scaling}),
       linesText({f16Most, f26, scaling, crown}), linesText({f16Most, f26, scaling, crown}), true, 1750000, 750000},
      {"offline: #16's fee on both desks, desk 2 keeps desk 1's", false, linesText({f16More, f26, scaling}),
       linesText({f16Most, f26, scaling, crown}), linesText({f16More, f26, scaling}), false, 1085000, 465000},
  };
  int n = 0;
  for (const ClaimSharesCase& c : cases) {
    SCOPED_TRACE(c.name);
    InsuranceClaim claim;
    claim.id = QStringLiteral("split-claim-%1").arg(++n);
    claim.patientId = QStringLiteral("p-1");
    claim.claimDate = DateTime::utc(2027, 1, 2, 9, 0, 0);
    claim.status = QStringLiteral("draft");
    runTask(device_->claims->saveClaim(withSplitOf(claim, opened)));
    device_->sync();
    b->sync();
    const auto edit = [](ClaimDesk& d, const InsuranceClaim& from, const QString& lines) {
      runTask(d.claims->saveClaimEdit(withSplitOf(from, lines), from));
    };
    const InsuranceClaim openedOnB = b->claim(claim.id);
    edit(*device_, device_->claim(claim.id), c.first);
    if (c.online) {
      device_->sync();
      b->sync();
    }
    edit(*b, openedOnB, c.second);
    device_->sync();
    b->sync();
    const std::vector<both_changed::WaitingValue> waiting = runTask(b->engine->bothChangedValues());
    if (c.keepMine) {
      // One question, about the lines: neither share is a value of its own to choose.
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_EQ(waiting.front().column, QStringLiteral("procedures_list"));
      runTask(b->engine->keepBothChanged(waiting.front().id, *c.keepMine));
      b->sync();
    } else {
      EXPECT_TRUE(waiting.empty()) << waiting.front().column.toStdString();
    }
    device_->sync();
    const InsuranceClaim stands = withSplitOf(claim, c.stands);
    ASSERT_EQ(*stands.insurerShare, c.insurer);
    ASSERT_EQ(*stands.patientShare, c.patient);
    const std::optional<Json> server = standIn_->row(QStringLiteral("insurance_claims"), claim.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(*tryParseJson(server->value("procedures_list", Json()).get<QString>()),
              *tryParseJson(stands.proceduresList));
    EXPECT_EQ(server->value("total_amount", Json()), Json(stands.totalAmount)) << server->dump();
    EXPECT_EQ(server->value("insurer_share", Json()), Json(c.insurer)) << server->dump();
    EXPECT_EQ(server->value("patient_share", Json()), Json(c.patient)) << server->dump();
    for (ClaimDesk* desk : {device_.get(), b.get()}) {
      SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
      const InsuranceClaim held = desk->claim(claim.id);
      EXPECT_EQ(*tryParseJson(held.proceduresList), *tryParseJson(stands.proceduresList));
      EXPECT_EQ(held.totalAmount, stands.totalAmount);
      EXPECT_EQ(held.insurerShare, std::optional<double>(c.insurer));
      EXPECT_EQ(held.patientShare, std::optional<double>(c.patient));
      EXPECT_EQ(desk->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test

// Two desks of a clinic over the local backend, each with its own encrypted
// store, offline on one record's list of items (a claim's lines, a
// prescription's medicines). Desk 1 changes an item and undoes it in a
// second save (takes a line off and puts it back, changes a dose and changes
// it back); desk 2 changes the list too, and syncs first, so desk 1's first
// change is refused as changed on both sides. The two changes together undo
// each other, yet each is what desk 1's member did: they merge one after
// another over the server's list, item by item, as each would alone. An item
// put back after the other desk took it off stands on the server and on both
// desks; an item changed where the other desk took it off is asked about,
// and stands as the member chooses. Nothing is lost untold.

#include "data/insurance/offline_claim_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/insurance_claims_table.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "data/sync/both_changed.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient.h"
#include "domain/entities/prescription.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace qiv::test {
namespace {

class ItemListsDesk : public PatientDevice {
 public:
  ItemListsDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, nullptr);
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
  }
  ~ItemListsDesk() override {
    stop();
    prescriptions.reset();
    claims.reset();
  }

  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
};

double feesOf(const QString& lines) {
  double total = 0;
  for (const Json& l : tryParseJson(lines).value_or(Json::array())) total += l.value("fee", 0.0);
  return total;
}

// One record with a list of items, as its editor saves it: each save made
// over the row as the desk stores it then.
struct ItemList {
  const char* table;
  const char* column;
  std::function<void(ItemListsDesk&, const QString& id, const QString& items)> make;
  std::function<void(ItemListsDesk&, const QString& id, const QString& items)> save;
  std::function<QString(ItemListsDesk&, const QString& id)> held;
};

InsuranceClaim storedClaim(ItemListsDesk& d, const QString& id) {
  const auto row =
      d.run([id](Connection& c) { return c.selectOne<InsuranceClaimsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  if (!row) throw std::runtime_error("no claim");
  return OfflineClaimRepository::toEntity(*row);
}

const ItemList kClaimLines{"insurance_claims", "procedures_list",
                           [](ItemListsDesk& d, const QString& id, const QString& lines) {
                             InsuranceClaim claim;
                             claim.id = id;
                             claim.patientId = QStringLiteral("p-1");
                             claim.claimDate = DateTime::utc(2027, 1, 2, 9, 0, 0);
                             claim.status = QStringLiteral("draft");
                             claim.proceduresList = lines;
                             claim.totalAmount = feesOf(lines);
                             runTask(d.claims->saveClaim(claim));
                           },
                           [](ItemListsDesk& d, const QString& id, const QString& lines) {
                             const InsuranceClaim opened = storedClaim(d, id);
                             InsuranceClaim edited = opened;
                             edited.proceduresList = lines;
                             edited.totalAmount = feesOf(lines);
                             runTask(d.claims->saveClaimEdit(edited, opened));
                           },
                           [](ItemListsDesk& d, const QString& id) { return storedClaim(d, id).proceduresList; }};

Prescription storedRx(ItemListsDesk& d, const QString& id) {
  const std::optional<Prescription> p = runTask(d.prescriptions->getPrescriptionById(id));
  if (!p) throw std::runtime_error("no prescription");
  return *p;
}

const ItemList kMedicines{"prescriptions", "medications_json",
                          [](ItemListsDesk& d, const QString& id, const QString& medicines) {
                            Prescription p;
                            p.id = id;
                            p.patientId = QStringLiteral("p-1");
                            p.date = DateTime::utc(2027, 1, 2, 9, 0, 0);
                            p.medicationsJson = medicines;
                            p.doctorName = QStringLiteral("Dr Owner");
                            p.status = QStringLiteral("draft");
                            runTask(d.prescriptions->savePrescription(p));
                          },
                          [](ItemListsDesk& d, const QString& id, const QString& medicines) {
                            const Prescription opened = storedRx(d, id);
                            Prescription edited = opened;
                            edited.medicationsJson = medicines;
                            runTask(d.prescriptions->savePrescriptionEdit(edited, opened));
                          },
                          [](ItemListsDesk& d, const QString& id) { return storedRx(d, id).medicationsJson; }};

QString claimLines(std::initializer_list<std::tuple<int, int>> teethAndFees) {
  Json lines = Json::array();
  for (const auto& [tooth, fee] : teethAndFees)
    lines.push_back(Json{{"code", "D2391"}, {"description", "Resin, one surface"}, {"fee", fee}, {"tooth", tooth}});
  return toJsonText(lines);
}

QString medicines(std::initializer_list<std::pair<const char*, const char*>> namesAndDoses) {
  QList<Medication> list;
  for (const auto& [name, dose] : namesAndDoses) {
    Medication m;
    m.name = QString::fromUtf8(name);
    m.dose = QString::fromUtf8(dose);
    list.append(m);
  }
  return encodeMedications(list);
}

struct UndoneEditCase {
  const char* name;
  const ItemList* list;
  QString opened;
  // Desk 1's saves, one after another; the last undoes the first.
  std::vector<QString> deskOne;
  QString deskTwo;
  // What stands: merged, or, where the member is asked, what she keeps.
  QString stands;
  // Asked: desk 1's member keeps her list (true) or the server's (false).
  std::optional<bool> keepsMine;
};

void PrintTo(const UndoneEditCase& c, std::ostream* out) { *out << c.name; }

class UndoneItemEditsTwoDevicesTest : public SyncedDeviceFixture<ItemListsDesk>,
                                      public ::testing::WithParamInterface<UndoneEditCase> {};

TEST_P(UndoneItemEditsTwoDevicesTest, AnItemChangedAndChangedBackIsStillThisDesksChangeWhenTheOtherDeskCrossesIt) {
  const UndoneEditCase& c = GetParam();
  const ItemList& list = *c.list;
  const QString id = QStringLiteral("record-1");
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  runTask(device_->patients->savePatient(
      Patient{.id = QStringLiteral("p-1"), .firstName = QStringLiteral("Sara"), .lastName = QStringLiteral("Zand")},
      false));
  list.make(*device_, id, c.opened);
  device_->sync();
  b->sync();
  ASSERT_EQ(b->outboxCount(), 0);

  for (const QString& items : c.deskOne) list.save(*device_, id, items);
  ASSERT_EQ(int(device_->queued(QString::fromLatin1(list.table)).size()), int(c.deskOne.size()));
  list.save(*b, id, c.deskTwo);
  b->sync();
  device_->sync();

  const std::vector<both_changed::WaitingValue> waiting = runTask(device_->engine->bothChangedValues());
  if (c.keepsMine) {
    // One question, about the list, with the member's list as she left it.
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting.front().column, QString::fromLatin1(list.column));
    ASSERT_TRUE(waiting.front().mine.is_string());
    EXPECT_EQ(tryParseJson(waiting.front().mine.get<QString>()), tryParseJson(c.deskOne.back()));
    runTask(device_->engine->keepBothChanged(waiting.front().id, *c.keepsMine));
    device_->sync();
  } else {
    EXPECT_TRUE(waiting.empty()) << waiting.front().mine.dump();
  }
  b->sync();
  device_->sync();

  const Json stands = tryParseJson(c.stands).value_or(Json());
  const std::optional<Json> server = standIn_->row(QString::fromLatin1(list.table), id);
  ASSERT_TRUE(server);
  const Json onServer = server->value(list.column, Json());
  ASSERT_TRUE(onServer.is_string()) << server->dump();
  EXPECT_EQ(tryParseJson(onServer.get<QString>()), stands) << server->dump();
  if (&list == &kClaimLines) EXPECT_EQ(server->value("total_amount", Json()), Json(feesOf(c.stands))) << server->dump();
  for (ItemListsDesk* desk : {device_.get(), b.get()}) {
    SCOPED_TRACE(desk == b.get() ? "desk 2" : "desk 1");
    EXPECT_EQ(tryParseJson(list.held(*desk, id)), stands);
    if (&list == &kClaimLines) EXPECT_EQ(storedClaim(*desk, id).totalAmount, feesOf(c.stands));
    EXPECT_EQ(desk->outboxCount(), 0);
    EXPECT_TRUE(runTask(desk->engine->bothChangedValues()).empty());
  }
}

const QString kTwoLines = claimLines({{16, 400000}, {26, 400000}});
const QString kAmoxIbu = medicines({{"Amoxicillin 500 mg", "1 capsule"}, {"Ibuprofen 400 mg", "1 tablet"}});

INSTANTIATE_TEST_SUITE_P(
    Rows, UndoneItemEditsTwoDevicesTest,
    ::testing::Values(
        // Desk 2's removal of #26 was made over the list before desk 1 put
        // it back: #26 stands; #16, which desk 1 left alone, goes.
        UndoneEditCase{"ClaimLineTakenOffAndPutBackWhileTheOtherDeskTakesBothOff",
                       &kClaimLines,
                       kTwoLines,
                       {claimLines({{16, 400000}}), kTwoLines},
                       claimLines({}),
                       claimLines({{26, 400000}}),
                       std::nullopt},
        // A line changed here and taken off there is asked about, however
        // its change ended: here, the member keeps her lines.
        UndoneEditCase{"ClaimLinesFeeChangedAndChangedBackWhileTheOtherDeskTakesBothOffKeepsMine",
                       &kClaimLines,
                       kTwoLines,
                       {claimLines({{16, 400000}, {26, 450000}}), kTwoLines},
                       claimLines({}),
                       kTwoLines,
                       true},
        // The amoxicillin put back stands beside the ibuprofen as desk 2 changed it.
        UndoneEditCase{"MedicineTakenOffAndPutBackWhileTheOtherDeskTakesItOffAndChangesTheOther",
                       &kMedicines,
                       kAmoxIbu,
                       {medicines({{"Ibuprofen 400 mg", "1 tablet"}}), kAmoxIbu},
                       medicines({{"Ibuprofen 400 mg", "2 tablets"}}),
                       medicines({{"Ibuprofen 400 mg", "2 tablets"}, {"Amoxicillin 500 mg", "1 capsule"}}),
                       std::nullopt},
        UndoneEditCase{"MedicinesDoseChangedAndChangedBackWhileTheOtherDeskTakesItOffKeepsTheirs",
                       &kMedicines,
                       kAmoxIbu,
                       {medicines({{"Amoxicillin 500 mg", "2 capsules"}, {"Ibuprofen 400 mg", "1 tablet"}}), kAmoxIbu},
                       medicines({{"Ibuprofen 400 mg", "1 tablet"}}),
                       medicines({{"Ibuprofen 400 mg", "1 tablet"}}),
                       false}),
    [](const ::testing::TestParamInfo<UndoneEditCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qiv::test

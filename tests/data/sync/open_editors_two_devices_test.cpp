// Two desks of a clinic over the local backend, each with its own encrypted
// store, both with one record's editor open. The first desk changes one
// column and saves; the second, whose editor opened before that change and
// whose store has pulled it since, changes another column and saves from its
// editor's copy. Both changes stand on the server and on both desks: an
// editor sends only what its member changed, never its old copy of the rest.

#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class EditorsDevice : public PatientDevice {
 public:
  EditorsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
  }
  ~EditorsDevice() override {
    stop();
    claims.reset();
    ledger.reset();
    coverages.reset();
  }

  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
};

using OpenEditorsTwoDevicesTest = SyncedDeviceFixture<EditorsDevice>;

// The second desk's editor: opened over the desk's copy now, saved later.
using OpenedEditor = std::function<QCoro::Task<>(EditorsDevice&)>;

struct CrossedEdit {
  const char* table;
  // Makes the record on the first desk under `id`.
  std::function<void(EditorsDevice&, const QString& id)> make;
  // The first desk opens, changes `firstColumn` and saves.
  std::function<QCoro::Task<>(EditorsDevice&, const QString& id)> first;
  // The second desk opens its editor; what it returns changes `secondColumn` and saves.
  std::function<OpenedEditor(EditorsDevice&, const QString& id)> open;
  const char* firstColumn;
  Json firstValue;
  const char* secondColumn;
  Json secondValue;
};

Patient sara(const QString& id) {
  Patient p;
  p.id = id;
  p.firstName = QStringLiteral("Sara");
  p.lastName = QStringLiteral("Zand");
  p.phoneNumber = QStringLiteral("09120000001");
  p.createdAt = DateTime::now().truncatedToSeconds();
  return p;
}

// An editor of one record: `read` finds it on a device, `save` stores the
// member's copy made from the one the editor opened.
template <typename Record>
struct Editor {
  std::function<QCoro::Task<std::optional<Record>>(EditorsDevice&, QString id)> read;
  std::function<QCoro::Task<>(EditorsDevice&, Record edited, Record opened)> save;

  // Opens on `d`, changes and saves at once.
  std::function<QCoro::Task<>(EditorsDevice&, const QString&)> now(std::function<void(Record&)> change) const {
    return [editor = *this, change](EditorsDevice& d, const QString& id) { return editor.openOn(d, id, change)(d); };
  }
  // Opens on `d` now; the answer changes and saves later.
  std::function<OpenedEditor(EditorsDevice&, const QString&)> later(std::function<void(Record&)> change) const {
    return [editor = *this, change](EditorsDevice& d, const QString& id) { return editor.openOn(d, id, change); };
  }
  OpenedEditor openOn(EditorsDevice& d, const QString& id, std::function<void(Record&)> change) const {
    const std::optional<Record> opened = runTask(read(d, id));
    if (!opened) throw std::runtime_error("no record to edit");
    return [save = save, opened = *opened, change](EditorsDevice& at) -> QCoro::Task<> {
      Record edited = opened;
      change(edited);
      co_await save(at, edited, opened);
    };
  }
};

const Editor<Patient> kPatientEditor{[](EditorsDevice& d, QString id) { return d.patients->getPatientById(id); },
                                     [](EditorsDevice& d, Patient edited, Patient opened) -> QCoro::Task<> {
                                       co_await d.patients->savePatientEdit(edited, opened);
                                     }};

QCoro::Task<std::optional<PatientCoverage>> coverageOn(EditorsDevice& d, QString id) {
  for (const PatientCoverage& c : co_await d.coverages->getForPatient(QStringLiteral("p-1")))
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

const Editor<PatientCoverage> kCoverageEditor{&coverageOn,
                                              [](EditorsDevice& d, PatientCoverage edited, PatientCoverage opened) {
                                                return d.coverages->upsertEdit(edited, opened);
                                              }};

QCoro::Task<std::optional<InsuranceClaim>> claimOn(EditorsDevice& d, QString id) {
  for (const InsuranceClaim& c : co_await d.claims->getClaimsForPatient(QStringLiteral("p-1")))
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

const Editor<InsuranceClaim> kClaimEditor{&claimOn, [](EditorsDevice& d, InsuranceClaim edited, InsuranceClaim opened) {
                                            return d.claims->saveClaimEdit(edited, opened);
                                          }};

std::optional<Json> storedRowOf(EditorsDevice& device, const QString& table, const QString& id) {
  return device.run([table, id](Connection& c) {
    std::optional<Json> out;
    c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
            [&out](const ResultRow& r) {
              Json j = Json::object();
              for (int i = 0; i < r.columnCount(); ++i)
                j[r.columnNames().at(i).toStdString()] = r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
              out = std::move(j);
            });
    return out;
  });
}

TEST_F(OpenEditorsTwoDevicesTest, EachDesksChangeStandsWhenTheOtherSavesFromAnEditorOpenedBeforeIt) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const std::vector<CrossedEdit> cases = {
      {"patients", [](EditorsDevice& d, const QString& id) { runTask(d.patients->savePatient(sara(id), false)); },
       kPatientEditor.now([](Patient& p) { p.phoneNumber = QStringLiteral("09127654321"); }),
       kPatientEditor.later([](Patient& p) {
         p.email = QStringLiteral("sara@example.com");
         p.nationalId = QStringLiteral("0012345679");
       }),
       "phone_number", Json("09127654321"), "email", Json("sara@example.com")},
      {"patient_coverages",
       [](EditorsDevice& d, const QString& id) {
         PatientCoverage c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.payerId = QStringLiteral("tamin");
         c.payerNameEn = QStringLiteral("Tamin");
         c.payerNameFa = QStringLiteral("تأمین اجتماعی");
         c.memberId = QStringLiteral("M-1");
         runTask(d.coverages->upsert(c));
       },
       kCoverageEditor.now([](PatientCoverage& c) { c.policyNumber = QStringLiteral("POL-9"); }),
       kCoverageEditor.later([](PatientCoverage& c) { c.notes = QStringLiteral("Renew in spring"); }), "policy_number",
       Json("POL-9"), "notes", Json("Renew in spring")},
      {"insurance_claims",
       [](EditorsDevice& d, const QString& id) {
         InsuranceClaim c;
         c.id = id;
         c.patientId = QStringLiteral("p-1");
         c.claimDate = DateTime::now().truncatedToSeconds();
         c.totalAmount = 2500000;
         c.payerName = QStringLiteral("Tamin");
         runTask(d.claims->saveClaim(c));
       },
       kClaimEditor.now([](InsuranceClaim& c) { c.referralNumber = QStringLiteral("R-77"); }),
       kClaimEditor.later([](InsuranceClaim& c) { c.memberId = QStringLiteral("M-1234"); }), "referral_number",
       Json("R-77"), "member_id", Json("M-1234")},
  };
  runTask(device_->patients->savePatient(sara(QStringLiteral("p-1")), false));
  for (const CrossedEdit& crossed : cases) {
    SCOPED_TRACE(crossed.table);
    const QString table = QString::fromLatin1(crossed.table);
    const QString id = QStringLiteral("row-") + table;
    crossed.make(*device_, id);
    device_->sync();
    b->sync();
    const OpenedEditor second = crossed.open(*b, id);
    runTask(crossed.first(*device_, id));
    device_->sync();
    b->sync();  // the second desk's store holds the first desk's change before its editor saves
    ASSERT_EQ(storedRowOf(*b, table, id)->value(crossed.firstColumn, Json()), crossed.firstValue);
    runTask(second(*b));
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(crossed.firstColumn, Json()), crossed.firstValue) << server->dump();
    EXPECT_EQ(server->value(crossed.secondColumn, Json()), crossed.secondValue) << server->dump();
    for (EditorsDevice* device : {device_.get(), b.get()}) {
      const std::optional<Json> row = storedRowOf(*device, table, id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->value(crossed.firstColumn, Json()), crossed.firstValue) << row->dump();
      EXPECT_EQ(row->value(crossed.secondColumn, Json()), crossed.secondValue) << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

}  // namespace
}  // namespace qiv::test

// Two desks of a clinic over the local backend, each with its own encrypted
// store, both with one record's editor open. The first desk changes one
// column and saves; the second, whose editor opened before that change and
// whose store has pulled it since, changes another column and saves from its
// editor's copy. Both changes stand on the server and on both desks: an
// editor sends only what its member changed, never its old copy of the rest.

#include "core/errors/app_error_kind.h"
#include "data/insurance/offline_claim_repository.h"
#include "data/insurance/offline_patient_coverage_repository.h"
#include "data/ledger/offline_ledger_repository.h"
#include "data/prescriptions/offline_prescription_repository.h"
#include "domain/insurance/claim_builder.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class EditorsDevice : public PatientDevice {
 public:
  EditorsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The session gets its provider flag and both capabilities before the repositories are built
    // on it, and `bumpRevision` follows the last of these changes. Both desks run this, whatever
    // role they were opened with, so one device class can write drafts, claims and coverages as
    // well as sign.
    session.isProvider = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.capabilities.insert(QStringLiteral("rxSign"), true);
    session.bumpRevision();
    coverages = std::make_unique<OfflinePatientCoverageRepository>(*db, *engine, session, *permissions);
    // Must come before `claims`, which is handed the raw `ledger.get()`. Swapped, the claims
    // repository would be given a null ledger.
    ledger = std::make_unique<OfflineLedgerRepository>(*db, *engine, session, *permissions);
    claims = std::make_unique<OfflineClaimRepository>(*db, *engine, session, *permissions, ledger.get());
    prescriptions = std::make_unique<OfflinePrescriptionRepository>(*db, *engine, session);
  }
  ~EditorsDevice() override {
    // `stop` runs while the repositories still exist, and they then go in reverse order of their
    // making: `claims` before the `ledger` it was given a raw pointer to, and all four before the
    // base class takes down the database and engine they were built on.
    stop();
    prescriptions.reset();
    claims.reset();
    ledger.reset();
    coverages.reset();
  }

  std::unique_ptr<OfflinePatientCoverageRepository> coverages;
  std::unique_ptr<OfflineLedgerRepository> ledger;
  std::unique_ptr<OfflineClaimRepository> claims;
  std::unique_ptr<OfflinePrescriptionRepository> prescriptions;
};

using OpenEditorsTwoDevicesTest = SyncedDeviceFixture<EditorsDevice>;

// The second desk's editor: opened over the desk's copy now, saved later.
using OpenedEditor = std::function<QCoro::Task<>(EditorsDevice&)>;

struct CrossedEdit {
  // Serves three purposes: the trace name, the table asked for on the server and in both stores,
  // and the tail of the record's id, as in `row-patients`.
  const char* table;
  // Makes the record on the first desk under `id`.
  std::function<void(EditorsDevice&, const QString& id)> make;
  // The first desk opens, changes `firstColumn` and saves.
  std::function<QCoro::Task<>(EditorsDevice&, const QString& id)> first;
  // The second desk opens its editor; what it returns changes `secondColumn` and saves.
  std::function<OpenedEditor(EditorsDevice&, const QString& id)> open;
  const char* firstColumn;
  // Compared with what `storedRowOf` gives, which turns stored values into text, so it has to be a
  // JSON string even if the column held a number.
  Json firstValue;
  const char* secondColumn;
  Json secondValue;
};

// A minimal patient whose id is the only thing that varies. It serves both as the `p-1` that other
// records belong to and as the record under edit in the patient cases, where the phone number set
// here is the old value.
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
  // Answers an empty optional when the device has no such record. `openOn` turns that into an
  // exception, so a record that never synced stops the test instead of passing as an empty edit.
  std::function<QCoro::Task<std::optional<Record>>(EditorsDevice&, QString id)> read;
  // Takes the opened copy beside the edited one, because the difference between the two is what
  // tells a member's change from a value that is merely old.
  std::function<QCoro::Task<>(EditorsDevice&, Record edited, Record opened)> save;

  // Opens on `d`, changes and saves at once.
  std::function<QCoro::Task<>(EditorsDevice&, const QString&)> now(std::function<void(Record&)> change) const {
    // Captures a copy of the editor, not `this`, so the returned function does not depend on how
    // long the editor lives. The opened editor is called in the same expression, on the device it
    // was opened on, which leaves no gap for another desk's change.
    return [editor = *this, change](EditorsDevice& d, const QString& id) { return editor.openOn(d, id, change)(d); };
  }
  // Opens on `d` now; the answer changes and saves later.
  std::function<OpenedEditor(EditorsDevice&, const QString&)> later(std::function<void(Record&)> change) const {
    // Differs from `now` only in leaving out the final call. The read has already happened when
    // this returns, so whatever the store pulls between then and the call is unknown to the saved
    // copy.
    return [editor = *this, change](EditorsDevice& d, const QString& id) { return editor.openOn(d, id, change); };
  }
  OpenedEditor openOn(EditorsDevice& d, const QString& id, std::function<void(Record&)> change) const {
    // Waits for the read here, not inside the returned coroutine. Moved in there, the record would
    // be read at save time, already holding the other desk's change, and the tests would no longer
    // cover an old editor.
    const std::optional<Record> opened = runTask(read(d, id));
    if (!opened) throw std::runtime_error("no record to edit");
    // The captures are values, and they are read before the coroutine first suspends. This matters
    // for `now`, which drops the closure as soon as the call returns: a capture used after the
    // `co_await` would then be gone, while `edited` lives in the coroutine's own frame.
    return [save = save, opened = *opened, change](EditorsDevice& at) -> QCoro::Task<> {
      // Works on a second copy so that `opened` stays exactly as it was read. Changing `opened`
      // itself would make both arguments of `save` equal, and the edit would look like no change.
      Record edited = opened;
      change(edited);
      co_await save(at, edited, opened);
    };
  }
};

const Editor<Patient> kPatientEditor{[](EditorsDevice& d, QString id) { return d.patients->getPatientById(id); },
                                     [](EditorsDevice& d, Patient edited, Patient opened) -> QCoro::Task<> {
                                       // Awaiting inside a coroutine of its own makes this a plain
                                       // `Task<>`, whatever `savePatientEdit` itself yields.
                                       co_await d.patients->savePatientEdit(edited, opened);
                                     }};

// Looks the coverage up through its patient's list, so it finds only coverages of `p-1`. A case
// that made one for another patient would end in the "no record to edit" exception.
QCoro::Task<std::optional<PatientCoverage>> coverageOn(EditorsDevice& d, QString id) {
  for (const PatientCoverage& c : co_await d.coverages->getForPatient(QStringLiteral("p-1")))
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

const Editor<PatientCoverage> kCoverageEditor{&coverageOn,
                                              [](EditorsDevice& d, PatientCoverage edited, PatientCoverage opened) {
                                                return d.coverages->upsertEdit(edited, opened);
                                              }};

// Bound to `p-1` in the same way as `coverageOn`: the claim has to belong to that patient to be
// found.
QCoro::Task<std::optional<InsuranceClaim>> claimOn(EditorsDevice& d, QString id) {
  for (const InsuranceClaim& c : co_await d.claims->getClaimsForPatient(QStringLiteral("p-1")))
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

const Editor<InsuranceClaim> kClaimEditor{&claimOn, [](EditorsDevice& d, InsuranceClaim edited, InsuranceClaim opened) {
                                            return d.claims->saveClaimEdit(edited, opened);
                                          }};

const Editor<Prescription> kPrescriptionEditor{
    [](EditorsDevice& d, QString id) { return d.prescriptions->getPrescriptionById(id); },
    [](EditorsDevice& d, Prescription edited, Prescription opened) {
      return d.prescriptions->savePrescriptionEdit(edited, opened);
    }};

// One medication with a fixed name, so two results differ in the dose alone and a change of dose
// reads as a change to the same line, not as one line removed and another added.
QString rxLines(const QString& dose) {
  Medication m;
  m.name = QStringLiteral("Amoxicillin 500 mg");
  m.dose = dose;
  return encodeMedications({m});
}

Prescription rxDraft(const QString& id) {
  // Starts as a `draft` with one line at "1 capsule" and leaves `notes` unset. The tests rely on
  // this: a correction to either one is a real change, and the signing test can see by the status
  // whether a signing went through.
  Prescription p;
  p.id = id;
  p.patientId = QStringLiteral("p-1");
  p.date = DateTime::now().truncatedToSeconds();
  p.medicationsJson = rxLines(QStringLiteral("1 capsule"));
  p.doctorName = QStringLiteral("Dr Owner");
  p.status = QStringLiteral("draft");
  return p;
}

std::optional<Json> storedRowOf(EditorsDevice& device, const QString& table, const QString& id) {
  return device.run([table, id](Connection& c) {
    std::optional<Json> out;
    // The table name is joined into the statement because SQL cannot bind an identifier as a
    // parameter; the id is bound. No matching row leaves `out` empty, since the callback then
    // never runs.
    c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
            [&out](const ResultRow& r) {
              Json j = Json::object();
              // Keeps SQL NULL as JSON null and turns other values into strings. An unset column
              // therefore stays distinct from an empty text, but a number comes back as its text.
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
         // Two columns change in one save, though only `email` is compared afterwards. The phone
         // number in this editor's copy is the old one, and must not travel with them.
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
      {"prescriptions",
       [](EditorsDevice& d, const QString& id) { runTask(d.prescriptions->savePrescription(rxDraft(id))); },
       kPrescriptionEditor.now([](Prescription& p) { p.notes = QStringLiteral("after meals"); }),
       kPrescriptionEditor.later([](Prescription& p) { p.doctorName = QStringLiteral("Dr Owner Karimi"); }), "notes",
       Json("after meals"), "doctor_name", Json("Dr Owner Karimi")},
  };
  // The coverages, claims and prescriptions below name `p-1` as their patient, and the first two
  // are read back through it, so it is made before the loop. The first `sync` in the loop carries
  // it to the other desk.
  runTask(device_->patients->savePatient(sara(QStringLiteral("p-1")), false));
  for (const CrossedEdit& crossed : cases) {
    SCOPED_TRACE(crossed.table);
    const QString table = QString::fromLatin1(crossed.table);
    const QString id = QStringLiteral("row-") + table;
    crossed.make(*device_, id);
    device_->sync();
    b->sync();
    // Opened after both desks hold the record and before the first desk edits it. Opened any
    // later, the copy would already contain the first change and prove nothing.
    const OpenedEditor second = crossed.open(*b, id);
    runTask(crossed.first(*device_, id));
    device_->sync();
    b->sync();  // the second desk's store holds the first desk's change before its editor saves
    // Checks the precondition of the case: the change is already in the second desk's store, so
    // the save below starts from a copy older than its own store, not from two desks that have yet
    // to sync.
    ASSERT_EQ(storedRowOf(*b, table, id)->value(crossed.firstColumn, Json()), crossed.firstValue);
    // For the coverage, this copy has no policy number while the store now holds `POL-9`. Saving
    // the whole copy would blank it; saving the difference sends only the notes.
    runTask(second(*b));
    // The second desk syncs first to send its save, and the first desk then fetches it. The other
    // way round, the first desk would be compared before it could know of the change.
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
      // An empty outbox shows the sync finished: equal values alone could also come from a change
      // that is still waiting to be sent.
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// Both desks change the same value: the first desk's save stands, and the
// second desk's editor, opened before it, is refused and told, with the fresh
// value beside its own; nothing of the refused save is queued or written. A
// column that holds a list of items merges where the desks changed different
// items and is refused only for the item both changed.
struct CrossedValue {
  const char* name;
  const char* table;
  std::function<void(EditorsDevice&, const QString& id)> make;
  std::function<QCoro::Task<>(EditorsDevice&, const QString& id)> first;
  std::function<OpenedEditor(EditorsDevice&, const QString& id)> open;
  const char* column;
  // Refused: the first desk's value stands everywhere, and `mine` is the
  // second desk's value the refusal names. Else the merged value stands.
  bool refused;
  // For a column holding a list this is the encoded text of the whole list, compared as a string,
  // so the order of the items counts too.
  Json stands;
  // For a list this is the single item in dispute as a JSON object, not the list's text. It stays
  // null in the cases that merge, where it is not looked at.
  Json mine = Json();
};

QString rxLinesOf(std::initializer_list<std::pair<const char*, const char*>> lines) {
  QList<Medication> list;
  for (const auto& [name, dose] : lines) {
    Medication m;
    m.name = QString::fromUtf8(name);
    m.dose = QString::fromUtf8(dose);
    list.append(m);
  }
  return encodeMedications(list);
}

// The lines share one code and description, so only `source` tells two of them apart when the fee
// differs. That makes `tp-1` at 1,200,000 and `tp-1` at 1,300,000 the same line with a new fee.
QString claimLinesOf(std::initializer_list<std::pair<const char*, double>> lines) {
  QList<ClaimLine> list;
  for (const auto& [source, fee] : lines) {
    ClaimLine line;
    line.procedure.code = QStringLiteral("D2740");
    line.procedure.description = QStringLiteral("Crown");
    line.procedure.fee = fee;
    line.source = QString::fromUtf8(source);
    list.append(line);
  }
  return ClaimBuilder::encodeLines(list);
}

TEST_F(OpenEditorsTwoDevicesTest, AValueBothDesksChangedIsRefusedOnTheLaterEditorAndListsMergeByItem) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const auto makeCoverage = [](EditorsDevice& d, const QString& id) {
    PatientCoverage c;
    c.id = id;
    c.patientId = QStringLiteral("p-1");
    c.payerId = QStringLiteral("tamin");
    c.payerNameEn = QStringLiteral("Tamin");
    c.payerNameFa = QStringLiteral("تأمین اجتماعی");
    c.memberId = QStringLiteral("M-1");
    runTask(d.coverages->upsert(c));
  };
  const auto makeClaim = [](EditorsDevice& d, const QString& id) {
    InsuranceClaim c;
    c.id = id;
    c.patientId = QStringLiteral("p-1");
    c.claimDate = DateTime::now().truncatedToSeconds();
    c.totalAmount = 2500000;
    c.payerName = QStringLiteral("Tamin");
    c.proceduresList = claimLinesOf({{"tp-1", 1200000}});
    runTask(d.claims->saveClaim(c));
  };
  const auto makeRx = [](EditorsDevice& d, const QString& id) {
    Prescription p = rxDraft(id);
    p.medicationsJson = rxLinesOf({{"Amoxicillin 500 mg", "1 capsule"}});
    runTask(d.prescriptions->savePrescription(p));
  };
  const auto makePatient = [](EditorsDevice& d, const QString& id) {
    runTask(d.patients->savePatient(sara(id), false));
  };
  // Shared between the edit that writes it and the value expected to stand, so the two cannot
  // drift apart.
  const QString halfCapsule = rxLinesOf({{"Amoxicillin 500 mg", "half a capsule"}});
  const std::vector<CrossedValue> cases = {
      {"a patient's phone on both desks", "patients", makePatient,
       kPatientEditor.now([](Patient& p) { p.phoneNumber = QStringLiteral("09127654321"); }),
       kPatientEditor.later([](Patient& p) { p.phoneNumber = QStringLiteral("09351112222"); }), "phone_number", true,
       Json("09127654321"), Json("09351112222")},
      {"a coverage's member id on both desks", "patient_coverages", makeCoverage,
       kCoverageEditor.now([](PatientCoverage& c) { c.memberId = QStringLiteral("M-2"); }),
       kCoverageEditor.later([](PatientCoverage& c) { c.memberId = QStringLiteral("M-3"); }), "member_id", true,
       Json("M-2"), Json("M-3")},
      {"a claim's referral number on both desks", "insurance_claims", makeClaim,
       kClaimEditor.now([](InsuranceClaim& c) { c.referralNumber = QStringLiteral("R-77"); }),
       kClaimEditor.later([](InsuranceClaim& c) { c.referralNumber = QStringLiteral("R-78"); }), "referral_number",
       true, Json("R-77"), Json("R-78")},
      {"a draft's notes on both desks", "prescriptions", makeRx,
       kPrescriptionEditor.now([](Prescription& p) { p.notes = QStringLiteral("after meals"); }),
       kPrescriptionEditor.later([](Prescription& p) { p.notes = QStringLiteral("before sleep"); }), "notes", true,
       Json("after meals"), Json("before sleep")},
      {"a dose corrected on one desk, a line added on the other", "prescriptions", makeRx,
       kPrescriptionEditor.now([halfCapsule](Prescription& p) { p.medicationsJson = halfCapsule; }),
       kPrescriptionEditor.later([](Prescription& p) {
         // Still carries the first line at "1 capsule", as it was when opened. Against that copy
         // only the Ibuprofen line is new, so the merge takes "half a capsule" from the other desk
         // and adds this line after it.
         p.medicationsJson = rxLinesOf({{"Amoxicillin 500 mg", "1 capsule"}, {"Ibuprofen 400 mg", "1 tablet"}});
       }),
       "medications_json", false,
       Json(rxLinesOf({{"Amoxicillin 500 mg", "half a capsule"}, {"Ibuprofen 400 mg", "1 tablet"}}).toStdString())},
      {"the same dose corrected on both desks", "prescriptions", makeRx,
       kPrescriptionEditor.now([halfCapsule](Prescription& p) { p.medicationsJson = halfCapsule; }),
       kPrescriptionEditor.later([](Prescription& p) {
         p.medicationsJson = rxLinesOf({{"Amoxicillin 500 mg", "2 capsules"}});
       }),
       "medications_json", true, Json(halfCapsule.toStdString()),
       Json::parse(R"({"name":"Amoxicillin 500 mg","dosage":"","frequency":"","duration":"","dose":"2 capsules"})")},
      {"a claim line's fee on one desk, a line added on the other", "insurance_claims", makeClaim,
       kClaimEditor.now([](InsuranceClaim& c) {
         c.proceduresList = claimLinesOf({{"tp-1", 1300000}});
       }),
       kClaimEditor.later([](InsuranceClaim& c) {
         // `tp-1` is at 1,200,000 in both the opened and the edited copy, so this desk changed
         // only `tp-2`. The other desk's 1,300,000 stands and 900,000 is added beside it.
         c.proceduresList = claimLinesOf({{"tp-1", 1200000}, {"tp-2", 900000}});
       }),
       "procedures_list", false, Json(claimLinesOf({{"tp-1", 1300000}, {"tp-2", 900000}}).toStdString())},
      {"the same claim line's fee on both desks", "insurance_claims", makeClaim,
       kClaimEditor.now([](InsuranceClaim& c) {
         c.proceduresList = claimLinesOf({{"tp-1", 1300000}});
       }),
       kClaimEditor.later([](InsuranceClaim& c) {
         c.proceduresList = claimLinesOf({{"tp-1", 1100000}});
       }),
       "procedures_list", true, Json(claimLinesOf({{"tp-1", 1300000}}).toStdString()),
       Json::parse(claimLinesOf({{"tp-1", 1100000}}).toStdString())[0]},
  };
  runTask(device_->patients->savePatient(sara(QStringLiteral("p-1")), false));
  int n = 0;
  for (const CrossedValue& crossed : cases) {
    SCOPED_TRACE(crossed.name);
    const QString table = QString::fromLatin1(crossed.table);
    const QString id = QStringLiteral("same-%1").arg(++n);
    crossed.make(*device_, id);
    device_->sync();
    b->sync();
    const OpenedEditor second = crossed.open(*b, id);
    runTask(crossed.first(*device_, id));
    device_->sync();
    b->sync();
    if (crossed.refused) {
      try {
        runTask(second(*b));
        // Reached only when the save did not throw. It records the failure and lets the case run
        // on, so the checks below also show which value ended up where.
        ADD_FAILURE() << "the later editor wrote over the other desk's value";
      } catch (const ChangedElsewhereRefused& e) {
        // Asks for the clash by column, so a refusal over some other column fails the assertion
        // that follows instead of passing as the expected one.
        const ColumnClash* clash = e.clashOf(QString::fromLatin1(crossed.column));
        ASSERT_TRUE(clash) << e.text().toStdString();
        EXPECT_EQ(clash->mine, crossed.mine);
        // The fresh value, shown beside the member's: the other desk's.
        if (clash->item.isEmpty()) EXPECT_EQ(clash->theirs, crossed.stands);
        else EXPECT_FALSE(clash->theirs.is_null());
      }
      // Checked before the next sync, which would send anything the refused save had queued and so
      // hide it.
      EXPECT_EQ(b->outboxCount(), 0);
    } else {
      runTask(second(*b));
    }
    b->sync();
    device_->sync();
    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(crossed.column, Json()), crossed.stands) << server->dump();
    for (EditorsDevice* device : {device_.get(), b.get()}) {
      const std::optional<Json> row = storedRowOf(*device, table, id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->value(crossed.column, Json()), crossed.stands) << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// The first desk corrects the draft (its line, or its notes); the second
// signs from an editor opened before the correction. The prescriber signs
// only what was reviewed: the signing is refused and the corrected draft
// stands everywhere, and a signing from the draft as it now stands carries
// the correction.
TEST_F(OpenEditorsTwoDevicesTest, ASigningFromAnEditorOpenedBeforeAnotherDesksCorrectionIsRefused) {
  // The signing desk belongs to a second member with the dentist role, while the corrections come
  // from the owner's desk, so two people are at work on one draft.
  const auto dentist = standIn_->addMember(owner_.clinicId, QStringLiteral("dentist@clinic.test"),
                                           QStringLiteral("dentist-pass-1"), QStringLiteral("dentist"));
  auto b = newDevice(QStringLiteral("surgery"), dentist, UserRole::dentist);
  runTask(device_->patients->savePatient(sara(QStringLiteral("p-1")), false));
  struct Correction {
    const char* name;
    const char* column;
    // Used twice: as the change made on the first desk, and on a local copy to work out the
    // expected value.
    std::function<void(Prescription&)> correct;
    std::function<Json(const Prescription&)> value;
  };
  const QString corrected = rxLines(QStringLiteral("2 capsules"));
  const std::vector<Correction> corrections = {
      {"its line", "medications_json", [corrected](Prescription& p) { p.medicationsJson = corrected; },
       [](const Prescription& p) { return Json(p.medicationsJson.toStdString()); }},
      {"its notes", "notes", [](Prescription& p) { p.notes = QStringLiteral("stop if a rash appears"); },
       [](const Prescription& p) { return Json(p.notes.value_or(QString()).toStdString()); }},
  };
  int n = 0;
  for (const Correction& correction : corrections) {
    SCOPED_TRACE(correction.name);
    const QString id = QStringLiteral("rx-corrected-%1").arg(++n);
    runTask(device_->prescriptions->savePrescription(rxDraft(id)));
    device_->sync();
    b->sync();
    // Read directly instead of through `later`, since the same copy is needed three times: for the
    // signing, as its opened state, and to derive the expected value.
    const std::optional<Prescription> opened = runTask(b->prescriptions->getPrescriptionById(id));
    ASSERT_TRUE(opened);
    runTask(kPrescriptionEditor.now(correction.correct)(*device_, id));
    device_->sync();
    b->sync();
    Prescription want = *opened;
    correction.correct(want);
    const Json correctedValue = correction.value(want);
    // Takes its prescription by value, so the caller's copy stays unsigned and can be passed
    // beside it as the opened one. It changes status, signing time and doctor's name, and touches
    // neither corrected column.
    const auto signedFrom = [](Prescription p) {
      p.status = QStringLiteral("signed");
      p.signedAt = DateTime::now().truncatedToSeconds();
      p.doctorName = QStringLiteral("Dr Owner Karimi");
      return p;
    };
    // No column was changed on both desks here: one changed the line or the notes, the other the
    // signing fields. As a plain edit the two would merge, so the refusal has to come from the
    // draft's having changed since it was opened.
    EXPECT_THROW(runTask(b->prescriptions->savePrescriptionEdit(signedFrom(*opened), *opened)),
                 PrescriptionDraftChangedRefused);
    EXPECT_EQ(b->outboxCount(), 0);
    b->sync();
    const std::optional<Json> server = standIn_->row(QStringLiteral("prescriptions"), id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", Json()), Json("draft")) << server->dump();
    EXPECT_EQ(server->value(correction.column, Json()), correctedValue) << server->dump();
    // A fresh read after the refusal. It shows that the refused signing left this desk's store
    // alone, and it becomes the opened copy for the second attempt, which passes because nothing
    // has changed since.
    const std::optional<Prescription> here = runTask(b->prescriptions->getPrescriptionById(id));
    ASSERT_TRUE(here);
    EXPECT_EQ(here->status, QStringLiteral("draft"));
    EXPECT_EQ(correction.value(*here), correctedValue);

    // Reviewed again, the draft as it stands is signed with its correction.
    runTask(b->prescriptions->savePrescriptionEdit(signedFrom(*here), *here));
    b->sync();
    device_->sync();
    const std::optional<Json> signedRow = standIn_->row(QStringLiteral("prescriptions"), id);
    ASSERT_TRUE(signedRow);
    EXPECT_EQ(signedRow->value("status", Json()), Json("signed")) << signedRow->dump();
    // The signed copy was built from the corrected draft, so the correction has to survive the
    // signing on the server, and below on the desk that made it.
    EXPECT_EQ(signedRow->value(correction.column, Json()), correctedValue) << signedRow->dump();
    const std::optional<Prescription> there = runTask(device_->prescriptions->getPrescriptionById(id));
    ASSERT_TRUE(there);
    EXPECT_EQ(there->status, QStringLiteral("signed"));
    EXPECT_EQ(correction.value(*there), correctedValue);
  }
}

}  // namespace
}  // namespace qiv::test

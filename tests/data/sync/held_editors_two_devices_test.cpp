// Two desks of a clinic and the local backend, each with its own encrypted
// store. Desk 2 opens an editor on a row; desk 1 then changes one field of it
// and syncs; desk 2 pulls that change while its editor stays open, changes
// another field and saves. Both changes stand on the server and on both
// desks: an editor saves only what its member changed against the row as it
// opened it.

#include "core/errors/app_error_kind.h"
#include "core/utils/sync_date.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/charting/offline_clinical_record_repository.h"
#include "data/imaging/offline_radiograph_mount_repository.h"
#include "data/lab_cases/offline_lab_case_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/clinical_records_table.h"
#include "data/plans/offline_treatment_plan_repository.h"
#include "data/reminders/offline_reminder_repository.h"
#include "data/sync/both_changed.h"
#include "domain/charting/chart_presentation.h"
#include "domain/entities/entity_json.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

// One desk: the patient device with the clinic's editing repositories on top. All six repositories
// are built over the device's one store, sync engine, session and permissions, so a save made
// through one of them and a later sync() of the device work on the same data.
class ClinicalEditorsDevice : public PatientDevice {
 public:
  ClinicalEditorsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                        UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The rights are put into the session before the repositories are made from it. The revision
    // is bumped once, after the last change, so code that goes by the revision finds the whole set
    // of rights and not half of it.
    session.isProvider = true;
    session.isOwner = true;
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.capabilities.insert(QStringLiteral("imagingWrite"), true);
    session.bumpRevision();
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    chart = std::make_unique<OfflineClinicalRecordRepository>(*db, *engine, session, *permissions);
    plans = std::make_unique<OfflineTreatmentPlanRepository>(*db, *engine, session, *permissions);
    labs = std::make_unique<OfflineLabCaseRepository>(*db, *engine, session, *permissions);
    mounts = std::make_unique<OfflineRadiographMountRepository>(*db, *engine, session, *permissions);
    reminders = std::make_unique<OfflineReminderRepository>(*db, *engine, session, *permissions, nullptr);
  }
  // The body of this destructor runs before the base class is destroyed, so the store and the
  // engine the repositories were built on still exist here. Syncing is stopped first, then the
  // repositories go in the reverse order of their making. A new repository needs its reset() in
  // this list, at the place that mirrors the constructor.
  ~ClinicalEditorsDevice() override {
    stop();
    reminders.reset();
    mounts.reset();
    labs.reset();
    plans.reset();
    chart.reset();
    appointments.reset();
  }

  // Declared ahead of the repositories: members are constructed in this order and destroyed in the
  // reverse one, so the listeners exist before the appointment repository is given them and
  // outlast it.
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflineClinicalRecordRepository> chart;
  std::unique_ptr<OfflineTreatmentPlanRepository> plans;
  std::unique_ptr<OfflineLabCaseRepository> labs;
  std::unique_ptr<OfflineRadiographMountRepository> mounts;
  std::unique_ptr<OfflineReminderRepository> reminders;
};

using HeldEditorsTwoDevicesTest = SyncedDeviceFixture<ClinicalEditorsDevice>;

// Desk 2's editor, opened on a row: its save of the member's change.
using HeldEditor = std::function<QCoro::Task<>()>;

// One case of the first test. Opening and saving are two separate steps: open() reads the row on
// desk 2 and returns a function, and the save happens when that function is called. The test puts
// desk 1's change and a pull between the two.
struct EditorHeldOpen {
  const char* name;
  const char* table;
  // Makes the row on the desk it is given and returns when the save is done, since the makers run
  // their task to its end. The test still has to sync both desks before desk 2 can open the row.
  std::function<void(ClinicalEditorsDevice&, const QString& id)> make;
  // Desk 1's change of one field.
  std::function<QCoro::Task<>(ClinicalEditorsDevice&, const QString& id)> first;
  // Desk 2 opens its editor on its copy of the row.
  std::function<HeldEditor(ClinicalEditorsDevice&, const QString& id)> open;
  // The wire columns and values each desk's change leaves.
  std::vector<std::pair<const char*, Json>> kept;
};

// The visit as the desk's store holds it, as its editor reads it.
Appointment visitOn(ClinicalEditorsDevice& d, const QString& id) {
  // The row must already be in this desk's store, as the result is read without a check; on desk 2
  // that means a sync after desk 1 made the visit. The query does not look at whether the row was
  // deleted.
  return appointmentFromRow(
      *d.run([id](Connection& c) { return c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id}); }));
}

// The visit editor's save of `change` made to the visit as it opened.
HeldEditor visitEditor(ClinicalEditorsDevice& d, const QString& id, std::function<void(Appointment&)> change) {
  // The copy is taken when the editor is opened, not when it saves. Were this read moved into the
  // lambda below, the editor would see desk 1's change after the pull, and the tests would no
  // longer exercise a stale editor.
  const Appointment opened = visitOn(d, id);
  // A lambda that is a coroutine reads its captures from the lambda object, so that object has to
  // live until the task ends. The callers keep it in a local, or await the task in the same full
  // expression that made the temporary. The desk is held by reference and has to outlive the
  // editor too.
  return [&d, opened, change]() -> QCoro::Task<> {
    Appointment edited = opened;
    change(edited);
    // Both versions are handed over, so the repository can tell the member's change from values
    // that are merely old. With a note written elsewhere meanwhile, edited and opened agree on the
    // old note and differ in the chair alone, so the chair is the change.
    co_await d.appointments->saveAppointmentEdit(edited, opened);
  };
}

// Opens and saves in one go, for a desk whose copy is up to date. The id and the change are taken
// by value, because a coroutine copies such parameters into its own frame and can use them after
// the caller's temporaries are gone; a reference would not give that.
QCoro::Task<> editVisit(ClinicalEditorsDevice& d, QString id, std::function<void(Appointment&)> change) {
  co_await visitEditor(d, id, std::move(change))();
}

// Reads the finding by its row id, whether or not the row has been taken off. After a status
// change the finding lives in another row, so callers pass the id of the row they mean and not
// just the first one they knew.
ClinicalRecord findingOn(ClinicalEditorsDevice& d, const QString& id) {
  return OfflineClinicalRecordRepository::toEntity(
      *d.run([id](Connection& c) { return c.selectOne<ClinicalRecordsTable>(QStringLiteral("WHERE id = ?"), {id}); }));
}

// Works as the visit editor does, for changes made within one row. A changed status goes through
// replaceRecord instead, as in statusEditor.
HeldEditor findingEditor(ClinicalEditorsDevice& d, const QString& id, std::function<void(ClinicalRecord&)> change) {
  const ClinicalRecord opened = findingOn(d, id);
  return [&d, opened, change]() -> QCoro::Task<> {
    ClinicalRecord edited = opened;
    change(edited);
    co_await d.chart->saveRecordEdit(edited, opened);
  };
}

// Reads through the repository's list for patient p-1 and picks out the case, so it finds lab
// cases made for that patient and no other; makeLabCase keeps to this.
LabCase labCaseOn(ClinicalEditorsDevice& d, const QString& id) {
  for (const LabCase& c : runTask(d.labs->getLabCasesForPatient(QStringLiteral("p-1"))))
    if (c.id == id) return c;
  // A missing case is recorded as a failure that does not stop the test, and an empty lab case is
  // returned. The fatal ASSERT macros cannot be used here, since they need a function that returns
  // void.
  ADD_FAILURE() << "no lab case " << id.toStdString();
  return {};
}

// The lab case editor: what the member made of the case as it showed it.
HeldEditor labCaseEditor(ClinicalEditorsDevice& d, const QString& id, std::function<void(LabCase&)> change) {
  const LabCase shown = labCaseOn(d, id);
  return [&d, shown, change]() -> QCoro::Task<> {
    LabCase edited = shown;
    change(edited);
    // This save also reports back whether it went through, and the editor expects that it did. A
    // refusal arrives as an exception instead, which passes out of the task to whoever runs it.
    EXPECT_TRUE(co_await d.labs->saveLabCaseEdit(edited, shown));
  };
}

// The mount is read when the editor opens and kept by value in the returned function, so a pull
// that comes later does not alter what the editor compares against.
HeldEditor mountEditor(ClinicalEditorsDevice& d, const QString& id, std::function<void(RadiographMount&)> change) {
  const std::optional<RadiographMount> held = runTask(d.mounts->getMount(id));
  if (!held) {
    ADD_FAILURE() << "no mount " << id.toStdString();
    // An editor that does nothing stands in for the missing mount. The caller runs whatever it
    // gets back, and calling an empty std::function would throw and hide the failure just
    // recorded.
    return []() -> QCoro::Task<> { co_return; };
  }
  return [&d, opened = *held, change]() -> QCoro::Task<> {
    RadiographMount edited = opened;
    change(edited);
    co_await d.mounts->saveMountEdit(edited, opened);
  };
}

// The row as a desk stores it, every column as text.
std::optional<Json> storedText(ClinicalEditorsDevice& d, const QString& table, const QString& id) {
  // The table name is joined into the SQL because a placeholder can stand for a value but not for
  // an identifier; the names come from the case tables in this file. The result is empty when the
  // desk has no row of that id.
  return d.run([table, id](Connection& c) {
    std::optional<Json> out;
    c.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE id = ?"), {id},
            [&out](const ResultRow& r) {
              // Each column is read as text whatever its type, and a null stays a JSON null. A
              // flag of 0 therefore comes out as the string "0", which is why comparisons with
              // wire values go through storedAs.
              Json j = Json::object();
              for (int i = 0; i < r.columnCount(); ++i)
                j[r.columnNames().at(i).toStdString()] = r.isNull(i) ? Json() : Json(r.value(i).toText().toStdString());
              out = std::move(j);
            });
    return out;
  });
}

// A wire value as a desk's store keeps it, read as text.
bool storedAs(const Json& text, const Json& value) {
  // A wire true is matched by the stored text "1" and a wire false by "0".
  if (value.is_boolean()) return text == Json(value.get<bool>() ? "1" : "0");
  // Numbers are compared by value and not by spelling: a fee of 950.0 on the wire matches a stored
  // "950" as well as "950.0". A null column is not a string and so matches no number.
  if (value.is_number())
    return text.is_string() && QString::fromStdString(text.get<std::string>()).toDouble() == value.get<double>();
  // Strings have to match exactly, and a null matches a null. A column the row lacks also reads as
  // null where the callers ask for it with a null default.
  return text == value;
}

// The rows the cases edit, made on a desk under `id`.
std::function<void(ClinicalEditorsDevice&, const QString&)> visitMaker() {
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  // The counter is shared through a pointer because each case stores its own copy of this
  // function; a counter held by value would start again in every copy. The first visit starts 25
  // hours from now and ends half an hour later, the second starts at 26 hours, and so on. Visits
  // in the same chair therefore never overlap, even once several have been moved to Chair 3.
  return [tomorrow, slot = std::make_shared<int>(0)](ClinicalEditorsDevice& d, const QString& id) {
    Appointment visit;
    visit.id = id;
    visit.patientId = QStringLiteral("p-1");
    visit.startTime = tomorrow.add(std::chrono::hours(++*slot));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Chair 1");
    visit.typeCode = QStringLiteral("checkup");
    visit.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.appointments->saveAppointment(visit));
  };
}

// Each finding made here sits on tooth 36. That is enough where a case looks its row up by id; the
// tests that look a finding up by its tooth make their own, with a tooth for each case.
void makeFinding(ClinicalEditorsDevice& d, const QString& id) {
  ClinicalRecord caries;
  caries.id = id;
  caries.patientId = QStringLiteral("p-1");
  caries.toothNumber = 36;
  caries.surfaceId = QStringLiteral("O");
  caries.conditionCode = QStringLiteral("caries");
  caries.status = QStringLiteral("EXISTING");
  caries.dateRecorded = DateTime::now().truncatedToSeconds();
  runTask(d.chart->saveRecord(caries));
}

// The sent date is local midnight of today, and the return is expected 168 hours, or seven days,
// after it. The case is made for p-1, the patient labCaseOn searches.
void makeLabCase(ClinicalEditorsDevice& d, const QString& id) {
  const QDate sent = QDate::currentDate();
  LabCase crown;
  crown.id = id;
  crown.patientId = QStringLiteral("p-1");
  crown.labName = QStringLiteral("Arya Lab");
  crown.sentDate = DateTime::local(sent.year(), sent.month(), sent.day());
  crown.expectedReturnDate = crown.sentDate.add(std::chrono::hours(24 * 7));
  crown.createdAt = DateTime::now().truncatedToSeconds();
  runTask(d.labs->saveLabCase(crown));
}

// The mount starts with no name and no slots set here, so a name or a film found in it later comes
// from one of the desks' edits. Both of its times are the same moment.
void makeMount(ClinicalEditorsDevice& d, const QString& id) {
  RadiographMount mount;
  mount.id = id;
  mount.patientId = QStringLiteral("p-1");
  mount.templateId = QStringLiteral("bw4");
  mount.createdAt = mount.updatedAt = DateTime::now().truncatedToSeconds();
  runTask(d.mounts->saveMount(mount));
}

// For each case the order is: desk 1 makes the row, both desks sync, desk 2 opens, desk 1 changes
// and sends, desk 2 pulls, desk 2 saves. The three syncs after that carry the result round before
// the server and both stores are compared.
TEST_F(HeldEditorsTwoDevicesTest, ADesksChangeStandsWhenAnEditorOpenedBeforeItSavesAnotherField) {
  // The owner works with films too.
  Json membership = *standIn_->row(QStringLiteral("clinic_members"), owner_.memberId);
  // The right to work with films is set on the server's own member row, beside the one each device
  // puts in its session. The assignment replaces the whole capabilities value with an object of
  // this one key, and it is done before the second desk is made and before any sync in the test.
  membership["capabilities"] = Json{{"imagingWrite", true}};
  standIn_->putRow(QStringLiteral("clinic_members"), membership);
  // The second desk is signed in as the same owner with a store of its own. Both desks have the
  // same rights, so what tells them apart in these tests is the order in which they edit and sync.
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const auto note = [](Appointment& a) { a.notes = QStringLiteral("bring the old films"); };
  const auto chair = [](Appointment& a) { a.operatoryId = QStringLiteral("Chair 3"); };
  // Here the id names the plan line, which is the row the case follows, and the plan gets an id
  // made from it: line row-5 belongs to plan-row-5. The plan and the line are saved in one call.
  const auto makeLine = [](ClinicalEditorsDevice& d, const QString& id) {
    TreatmentPlan plan;
    plan.id = QStringLiteral("plan-") + id;
    plan.patientId = QStringLiteral("p-1");
    plan.planDate = plan.createdAt = DateTime::now().truncatedToSeconds();
    TreatmentPlanItem crown;
    crown.id = id;
    crown.planId = plan.id;
    crown.toothNumber = 16;
    crown.procedureCode = QStringLiteral("D2740");
    crown.description = QStringLiteral("Full-ceramic / zirconia crown");
    crown.fee = Money::fromReal(1200);
    crown.status = QStringLiteral("Planned");
    crown.acceptance = QStringLiteral("Accepted");
    runTask(d.plans->savePlanWithItems(plan, {crown}, {}));
  };
  // One maker serves all the visit cases, so they count their hours on from one another.
  const auto makeVisit = visitMaker();
  const std::vector<EditorHeldOpen> cases = {
      {"a visit's note here, its chair there",
       "appointments",
       makeVisit,
       [note](ClinicalEditorsDevice& d, const QString& id) { return editVisit(d, id, note); },
       [chair](ClinicalEditorsDevice& d, const QString& id) { return visitEditor(d, id, chair); },
       {{"notes", Json("bring the old films")}, {"operatory_id", Json("Chair 3")}}},
      {"a visit's chair here, its type there",
       "appointments",
       makeVisit,
       [chair](ClinicalEditorsDevice& d, const QString& id) { return editVisit(d, id, chair); },
       [](ClinicalEditorsDevice& d, const QString& id) {
         // Desk 2's copy still shows Chair 1 when this is saved. Since its opened copy shows Chair
         // 1 as well, the chair does not count as changed and desk 1's Chair 3 has to stay.
         return visitEditor(d, id, [](Appointment& a) { a.typeCode = QStringLiteral("cleaning"); });
       },
       {{"operatory_id", Json("Chair 3")}, {"type_code", Json("cleaning")}}},
      {"a visit's note here, its arrival there by the visit state alone",
       "appointments",
       makeVisit,
       [note](ClinicalEditorsDevice& d, const QString& id) { return editVisit(d, id, note); },
       [](ClinicalEditorsDevice& d, const QString& id) {
         // The editor sets the visit state and nothing else, yet the case expects the status
         // column to read "Arrived" as well: the save has to bring the second column into line
         // with the first.
         return visitEditor(d, id, [](Appointment& a) { a.visitStatus = QStringLiteral("arrived"); });
       },
       {{"notes", Json("bring the old films")}, {"visit_status", Json("arrived")}, {"status", Json("Arrived")}}},
      {"a finding's note here, its surface there",
       "clinical_records",
       makeFinding,
       [](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         // The finding is read twice, once to be changed and once as the opened version. Nothing
         // is saved between the two reads, so they differ in the note alone.
         ClinicalRecord noted = findingOn(d, id);
         noted.notes = QStringLiteral("watch the distal margin");
         co_await d.chart->saveRecordEdit(noted, findingOn(d, id));
       },
       [](ClinicalEditorsDevice& d, const QString& id) {
         // The case also expects the row not to be deleted: a change that leaves the status alone
         // stays in the finding's row, while a change of status would replace it.
         return findingEditor(d, id, [](ClinicalRecord& r) { r.surfaceId = QStringLiteral("M"); });
       },
       {{"notes", Json("watch the distal margin")}, {"surface_id", Json("M")}, {"deleted", Json(false)}}},
      {"a plan line declined here, its fee there",
       "treatment_plan_items",
       makeLine,
       [](ClinicalEditorsDevice& d, const QString& id) {
         return d.plans->updateItemAcceptance(id, QStringLiteral("Declined"));
       },
       [](ClinicalEditorsDevice& d, const QString& id) -> HeldEditor {
         // This editor needs no opened copy, as the call names the line and the new fee and
         // carries no other column that could be out of date. The id is captured by value because
         // the function is run after open() has returned.
         return [&d, id] { return d.plans->updateItemFee(id, Money::fromReal(950)); };
       },
       {{"acceptance", Json("Declined")}, {"fee", Json(950.0)}}},
      {"a lab case's note here, its lab there",
       "lab_cases",
       makeLabCase,
       [](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         co_await labCaseEditor(d, id, [](LabCase& c) { c.notes = QStringLiteral("shade A2"); })();
       },
       [](ClinicalEditorsDevice& d, const QString& id) {
         return labCaseEditor(d, id, [](LabCase& c) { c.labName = QStringLiteral("Pars Lab"); });
       },
       {{"notes", Json("shade A2")}, {"lab_name", Json("Pars Lab")}}},
      {"a mount renamed here, a film placed there",
       "radiograph_mounts",
       makeMount,
       [](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         co_await mountEditor(d, id, [](RadiographMount& m) { m.name = QStringLiteral("Recall bitewings"); })();
       },
       [](ClinicalEditorsDevice& d, const QString& id) {
         // withSlot returns a changed mount, so the result is assigned back. The case expects the
         // slots as a string that holds JSON text, not as a nested object.
         return mountEditor(d, id, [](RadiographMount& m) { m = m.withSlot(1, QStringLiteral("film-1")); });
       },
       {{"name", Json("Recall bitewings")}, {"slots", Json("{\"1\":\"film-1\"}")}}},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  // The patient is saved before any case runs, because each row the cases make belongs to p-1.
  runTask(device_->patients->savePatient(sara, false));
  int n = 0;
  for (const EditorHeldOpen& held : cases) {
    SCOPED_TRACE(held.name);
    const QString table = QString::fromLatin1(held.table);
    const QString id = QStringLiteral("row-%1").arg(++n);
    held.make(*device_, id);
    device_->sync();
    // After the first sync nothing of this table may still be queued on desk 1. An entry left here
    // means the server did not take the new row, and its last error is shown so that the failures
    // further down can be understood.
    for (const OutboxEntry& e : device_->queuedEntries(table))
      ADD_FAILURE() << e.lastError.value_or(QString()).toStdString();
    b->sync();
    // From here on desk 2 holds the row as it was before desk 1's change.
    const HeldEditor editor = held.open(*b, id);
    runTask(held.first(*device_, id));
    device_->sync();
    b->sync();  // desk 1's change reaches desk 2 while its editor stays open
    runTask(editor());
    // Desk 2 sends its save, desk 1 pulls it, and desk 2 syncs once more to take in whatever desk
    // 1's round brought to the server.
    b->sync();
    device_->sync();
    b->sync();

    const std::optional<Json> server = standIn_->row(table, id);
    // A missing row ends the test here, since the lines below read through the optional.
    ASSERT_TRUE(server);
    for (const auto& [column, value] : held.kept) EXPECT_EQ(server->value(column, Json()), value) << server->dump();
    // Each desk's own store is checked and not just the server, so a change that reached the
    // server but was lost on a desk shows up. The trace names the desk in any failure.
    for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      const std::optional<Json> row = storedText(*device, table, id);
      ASSERT_TRUE(row);
      for (const auto& [column, value] : held.kept)
        EXPECT_TRUE(storedAs(row->value(column, Json()), value)) << column << ": " << row->dump();
      // An empty outbox shows that the desk has nothing left to send, so the values above are the
      // settled ones.
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// Both desks change the same value of a row: the first desk's save stands,
// and desk 2's editor, opened before it, is refused and told with the fresh
// value beside its own, writing nothing. A mount's slots are a list of items:
// different slots filled on the two desks both stand, the same slot is refused.
struct SameValueHeldOpen {
  const char* name;
  const char* table;
  std::function<void(ClinicalEditorsDevice&, const QString& id)> make;
  std::function<QCoro::Task<>(ClinicalEditorsDevice&, const QString& id)> first;
  std::function<HeldEditor(ClinicalEditorsDevice&, const QString& id)> open;
  // The wire column both desks change. It is compared at the end, and where the save is refused it
  // is also the column the refusal has to name.
  const char* column;
  // True where desk 2's save must throw, false where the two changes fit together and the save
  // must go through.
  bool refused;
  Json stands;  // the value on the server and both desks after
};

TEST_F(HeldEditorsTwoDevicesTest, AValueBothDesksChangedIsRefusedOnTheEditorOpenedBefore) {
  Json membership = *standIn_->row(QStringLiteral("clinic_members"), owner_.memberId);
  membership["capabilities"] = Json{{"imagingWrite", true}};
  standIn_->putRow(QStringLiteral("clinic_members"), membership);
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  // Returns the function for desk 1's part of a case. The text is kept as a bare pointer, which
  // holds because the callers pass string literals, and those live as long as the program.
  const auto noted = [](const char* text) {
    return [text](ClinicalEditorsDevice& d, const QString& id) {
      return editVisit(d, id, [text](Appointment& a) { a.notes = QString::fromUtf8(text); });
    };
  };
  const auto place = [](int at, const char* film) {
    return [at, film](RadiographMount& m) { m = m.withSlot(at, QString::fromUtf8(film)); };
  };
  const auto makeVisit = visitMaker();
  const std::vector<SameValueHeldOpen> cases = {
      {"a visit's note on both desks", "appointments", makeVisit, noted("bring the old films"),
       [](ClinicalEditorsDevice& d, const QString& id) {
         return visitEditor(d, id, [](Appointment& a) { a.notes = QStringLiteral("fasting since 8"); });
       },
       "notes", true, Json("bring the old films")},
      {"a finding's note on both desks", "clinical_records", makeFinding,
       [](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         // The editor is opened and run in one expression, so the temporary it lives in lasts
         // until the save is done.
         co_await findingEditor(d, id,
                                [](ClinicalRecord& r) { r.notes = QStringLiteral("watch the distal margin"); })();
       },
       [](ClinicalEditorsDevice& d, const QString& id) {
         return findingEditor(d, id, [](ClinicalRecord& r) { r.notes = QStringLiteral("sealed last visit"); });
       },
       "notes", true, Json("watch the distal margin")},
      {"a lab case's note on both desks", "lab_cases", makeLabCase,
       [](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         co_await labCaseEditor(d, id, [](LabCase& c) { c.notes = QStringLiteral("shade A2"); })();
       },
       [](ClinicalEditorsDevice& d, const QString& id) -> HeldEditor {
         const LabCase shown = labCaseOn(d, id);
         // Written out instead of using labCaseEditor, which expects a successful result from the
         // save. Here the save is to be refused, so its result is not looked at.
         return [&d, shown]() -> QCoro::Task<> {
           LabCase edited = shown;
           edited.notes = QStringLiteral("shade B1");
           co_await d.labs->saveLabCaseEdit(edited, shown);
         };
       },
       "notes", true, Json("shade A2")},
      {"two desks fill different slots of a mount", "radiograph_mounts", makeMount,
       [place](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         // Desk 1 fills slot 1 and desk 2 slot 2, both from an empty mount. The slots are compared
         // item by item: neither desk touched the other's slot, so the save is accepted and both
         // films stand.
         co_await mountEditor(d, id, place(1, "film-1"))();
       },
       [place](ClinicalEditorsDevice& d, const QString& id) { return mountEditor(d, id, place(2, "film-2")); }, "slots",
       false, Json(R"({"1":"film-1","2":"film-2"})")},
      {"two desks fill the same slot of a mount", "radiograph_mounts", makeMount,
       [place](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         // Here both desks fill slot 1, with film-1 and film-2. The clash is within a single item,
         // so desk 2 is refused and the mount keeps film-1 alone.
         co_await mountEditor(d, id, place(1, "film-1"))();
       },
       [place](ClinicalEditorsDevice& d, const QString& id) { return mountEditor(d, id, place(1, "film-2")); }, "slots",
       true, Json(R"({"1":"film-1"})")},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  int n = 0;
  for (const SameValueHeldOpen& held : cases) {
    SCOPED_TRACE(held.name);
    const QString table = QString::fromLatin1(held.table);
    const QString id = QStringLiteral("same-%1").arg(++n);
    held.make(*device_, id);
    device_->sync();
    b->sync();
    const HeldEditor editor = held.open(*b, id);
    runTask(held.first(*device_, id));
    device_->sync();
    // Desk 1's value is in desk 2's store before the editor saves, so the clash can be seen on the
    // desk itself, without asking the server.
    b->sync();
    if (held.refused) {
      try {
        // The refusal is thrown inside the coroutine and comes out of runTask. The line after this
        // one is reached only if nothing was thrown, and that is the failure.
        runTask(editor());
        ADD_FAILURE() << "desk 2's editor wrote over desk 1's value";
      } catch (const ChangedElsewhereRefused& e) {
        EXPECT_TRUE(e.clashOf(QString::fromLatin1(held.column))) << e.text().toStdString();
      }
      // Checked before the next sync, because a change queued by mistake would be sent by that
      // sync and could leave the outbox empty again.
      EXPECT_EQ(b->outboxCount(), 0);
    } else {
      runTask(editor());
    }
    b->sync();
    device_->sync();
    b->sync();
    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(held.column, Json()), held.stands) << server->dump();
    for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      const std::optional<Json> row = storedText(*device, table, id);
      ASSERT_TRUE(row);
      EXPECT_TRUE(storedAs(row->value(held.column, Json()), held.stands)) << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// Both desks change a row while neither reaches the server; desk 1 sends
// first. Desk 2's change of the same value is refused by the server: desk 2
// takes the server's row and keeps its member's value beside it, waiting for
// a choice, and nothing is written over unseen. "Keep mine" sends desk 2's
// value over desk 1's; "keep theirs" lets it go. Different values both stand,
// and so do different items of one list (a mount's slots), merged.
struct ChangedOffline {
  // One case of two edits made without a sync between them. The same edit function serves both
  // desks and is told which column to set and to what, so a case is described by its two columns
  // and two values.
  const char* name;
  const char* table;
  std::function<void(ClinicalEditorsDevice&, const QString& id)> make;
  // Each desk's change of one column, made on its own copy, offline.
  const char* firstColumn;
  // The value as the wire carries it. Every case uses strings; a mount's slots are given as the
  // JSON text of the slots that desk fills.
  Json firstValue;
  const char* secondColumn;
  Json secondValue;
  std::function<QCoro::Task<>(ClinicalEditorsDevice&, const QString& id, const char* column, const Json& value)> edit;
  // The outcome expected. keepMine and keepTheirs mean that one value waits on desk 2 and say how
  // it is answered; bothStand and merged mean that nobody is asked. With merged, the column ends
  // as neither desk's value but as the two joined.
  enum class Then { bothStand, keepMine, keepTheirs, merged } then;
  // What a list of items both desks changed stands as, merged.
  Json merged = nullptr;
};

TEST_F(HeldEditorsTwoDevicesTest, AValueBothDesksChangedOfflineWaitsForAChoiceOnTheDeskThatSentLater) {
  Json membership = *standIn_->row(QStringLiteral("clinic_members"), owner_.memberId);
  membership["capabilities"] = Json{{"imagingWrite", true}};
  standIn_->putRow(QStringLiteral("clinic_members"), membership);
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  using Then = ChangedOffline::Then;
  const auto text = [](const Json& value) { return QString::fromStdString(value.get<std::string>()); };
  const auto patientEdit = [text](ClinicalEditorsDevice& d, const QString& id, const char* column,
                                  const Json& value) -> QCoro::Task<> {
    // The patient is read from the desk's own store through its repository, and the untouched copy
    // goes along with the edited one as in the other editors.
    const std::optional<Patient> opened = co_await d.patients->getPatientById(id);
    Patient edited = *opened;
    // The column is a C string, so it is wrapped before the comparison; == on two char pointers
    // would compare addresses and not text. Any column but "email" is taken to be the phone
    // number, so a case with a third column needs a branch of its own.
    if (std::string_view(column) == "email") edited.email = text(value);
    else edited.phoneNumber = text(value);
    co_await d.patients->savePatientEdit(edited, *opened);
  };
  const auto visitEdit = [text](ClinicalEditorsDevice& d, const QString& id, const char* column, const Json& value) {
    // Capturing the value copies the JSON although the parameter is a reference. That matters
    // because this function is not a coroutine itself: it returns the task, and the change has to
    // carry what it needs.
    return editVisit(d, id, [column, value, text](Appointment& a) {
      if (std::string_view(column) == "notes") a.notes = text(value);
      else a.operatoryId = text(value);
    });
  };
  const auto labEdit = [text](ClinicalEditorsDevice& d, const QString& id, const char* column,
                              const Json& value) -> QCoro::Task<> {
    co_await labCaseEditor(d, id, [column, value, text](LabCase& c) {
      if (std::string_view(column) == "notes") c.notes = text(value);
      else c.labName = text(value);
    })();
  };
  const auto findingEdit = [text](ClinicalEditorsDevice& d, const QString& id, const char* column,
                                  const Json& value) -> QCoro::Task<> {
    co_await findingEditor(d, id, [column, value, text](ClinicalRecord& r) {
      if (std::string_view(column) == "notes") r.notes = text(value);
      else r.surfaceId = text(value);
    })();
  };
  const auto mountEdit = [text](ClinicalEditorsDevice& d, const QString& id, const char* column,
                                const Json& value) -> QCoro::Task<> {
    co_await mountEditor(d, id, [column, value, text](RadiographMount& m) {
      if (std::string_view(column) == "name") {
        m.name = text(value);
        return;
      }
      // The slots the desk fills, as their wire text holds them.
      const Json slots = *tryParseJson(text(value));
      // Just the slots named in the text are set, and the others stay as this desk's copy has
      // them. For {"2":"film-2"} the key "2" becomes slot 2, and slot 1 is left alone.
      for (auto it = slots.begin(); it != slots.end(); ++it)
        m = m.withSlot(std::stoi(it.key()), QString::fromStdString(it.value().get<std::string>()));
    })();
  };
  const auto makeReminder = [](ClinicalEditorsDevice& d, const QString& id) {
    Reminder call;
    call.id = id;
    call.patientId = QStringLiteral("p-1");
    call.title = QStringLiteral("Call about the crown");
    call.dueDate = DateTime::now().add(std::chrono::hours(48)).truncatedToSeconds();
    runTask(d.reminders->saveReminder(call));
  };
  // saveReminder is given the changed reminder with no opened copy beside it, unlike the edit
  // calls above. The reminder is therefore read afresh right before the change, so that it differs
  // from the stored row in one column.
  const auto reminderEdit = [text](ClinicalEditorsDevice& d, const QString& id, const char* column,
                                   const Json& value) -> QCoro::Task<> {
    // The loop takes each reminder by value so that it can be changed before saving. If none has
    // this id nothing is saved, and the value checks at the end of the case fail.
    for (Reminder r : co_await d.reminders->getRemindersForPatient(QStringLiteral("p-1")))
      if (r.id == id) {
        if (std::string_view(column) == "title") r.title = text(value);
        else r.note = text(value);
        co_await d.reminders->saveReminder(r);
      }
  };
  // In these cases the patient is the row under test, made under the case's own id and apart from
  // p-1. It starts with an e-mail, so both desks replace a value that was there already.
  const auto makePatient = [](ClinicalEditorsDevice& d, const QString& id) {
    Patient p;
    p.id = id;
    p.firstName = QStringLiteral("Sara");
    p.lastName = QStringLiteral("Zand");
    p.email = QStringLiteral("sara@old.test");
    p.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.patients->savePatient(p, false));
  };
  const auto makeVisit = visitMaker();
  const std::vector<ChangedOffline> cases = {
      {"Sara's e-mail on both desks, desk 2 keeps its own", "patients", makePatient, "email", "sara@one.test", "email",
       "sara@two.test", patientEdit, Then::keepMine},
      {"Sara's e-mail on both desks, desk 2 keeps desk 1's", "patients", makePatient, "email", "sara@one.test", "email",
       "sara@two.test", patientEdit, Then::keepTheirs},
      {"Sara's e-mail here, her phone there", "patients", makePatient, "email", "sara@one.test", "phone_number",
       "0912 222 2222", patientEdit, Then::bothStand},
      {"the same e-mail typed on both desks", "patients", makePatient, "email", "sara@one.test", "email",
       "sara@one.test", patientEdit, Then::bothStand},
      {"a visit's note on both desks", "appointments", makeVisit, "notes", "bring the old films", "notes",
       "fasting since 8", visitEdit, Then::keepMine},
      {"a visit's note here, its chair there", "appointments", makeVisit, "notes", "bring the old films",
       "operatory_id", "Chair 3", visitEdit, Then::bothStand},
      {"a lab case's note on both desks", "lab_cases", makeLabCase, "notes", "shade A2", "notes", "shade B1", labEdit,
       Then::keepTheirs},
      {"a lab case's note here, its lab there", "lab_cases", makeLabCase, "notes", "shade A2", "lab_name", "Pars Lab",
       labEdit, Then::bothStand},
      {"a finding's note on both desks", "clinical_records", makeFinding, "notes", "watch the distal margin", "notes",
       "sealed last visit", findingEdit, Then::keepMine},
      {"a mount renamed on both desks", "radiograph_mounts", makeMount, "name", "Recall bitewings", "name",
       "Bitewings 2027", mountEdit, Then::keepTheirs},
      {"two desks fill different slots of a mount", "radiograph_mounts", makeMount, "slots", R"({"1":"film-1"})",
       "slots", R"({"2":"film-2"})", mountEdit, Then::merged, R"({"1":"film-1","2":"film-2"})"},
      {"two desks fill the same slot of a mount", "radiograph_mounts", makeMount, "slots", R"({"1":"film-1"})", "slots",
       R"({"1":"film-2"})", mountEdit, Then::keepMine},
      {"a reminder retitled on both desks", "reminders", makeReminder, "title", "Call Sara about the crown", "title",
       "Crown: call Sara", reminderEdit, Then::keepTheirs},
      {"a reminder retitled here, its note there", "reminders", makeReminder, "title", "Call Sara about the crown",
       "note", "She prefers mornings", reminderEdit, Then::bothStand},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  int n = 0;
  for (const ChangedOffline& changed : cases) {
    SCOPED_TRACE(changed.name);
    const QString table = QString::fromLatin1(changed.table);
    const QString id = QStringLiteral("offline-%1").arg(++n);
    // Both desks start from the same synced row. The two changes below are made with no sync()
    // between them, so neither desk has seen the other's when desk 1 sends.
    changed.make(*device_, id);
    device_->sync();
    b->sync();
    // The server is out of reach of both desks: each changes its own copy.
    runTask(changed.edit(*device_, id, changed.firstColumn, changed.firstValue));
    runTask(changed.edit(*b, id, changed.secondColumn, changed.secondValue));
    device_->sync();
    b->sync();

    const bool same = std::string_view(changed.firstColumn) == changed.secondColumn &&
                      changed.firstValue != changed.secondValue && changed.then != Then::merged;
    const std::vector<both_changed::WaitingValue> waiting = runTask(b->engine->bothChangedValues());
    // Desk 1 sent first and met no other change, so nothing waits there.
    EXPECT_TRUE(runTask(device_->engine->bothChangedValues()).empty());
    // The count in the engine's snapshot has to agree with the list of waiting values, in the
    // cases with a question and in those without one.
    EXPECT_EQ(b->engine->snapshot().bothChanged, int(waiting.size()));
    // The expected end state is built in steps: desk 1's value, then desk 2's if nobody is asked,
    // then the merged text over both. For the two slots the second step leaves {"2":"film-2"},
    // which the third replaces with the text holding both films. Choosing keepMine overwrites the
    // entry further down.
    std::map<std::string, Json> stands{{changed.firstColumn, changed.firstValue}};
    if (!same) stands[changed.secondColumn] = changed.secondValue;
    if (changed.then == Then::merged) stands[changed.firstColumn] = changed.merged;
    if (same) {
      // Fatal if the count is wrong, since the first element is read next and an empty vector has
      // none.
      ASSERT_EQ(waiting.size(), 1u);
      const both_changed::WaitingValue& value = waiting.front();
      EXPECT_EQ(value.table, table);
      EXPECT_EQ(value.rowId, id);
      EXPECT_EQ(value.column, QString::fromLatin1(changed.firstColumn));
      EXPECT_EQ(value.mine, changed.secondValue);
      EXPECT_EQ(value.theirs, changed.firstValue);
      // Until the choice, desk 2 holds the server's row, and desk 1's value stands.
      EXPECT_TRUE(storedAs(storedText(*b, table, id)->value(changed.firstColumn, Json()), changed.firstValue));
      // The server must not have taken desk 2's value either: its change is held back until the
      // choice is made.
      EXPECT_EQ(standIn_->row(table, id)->value(changed.firstColumn, Json()), changed.firstValue);
      // True keeps desk 2's own value and false lets it go. The reference into the waiting list
      // stays good afterwards, because the list is this test's own copy and not the engine's.
      runTask(b->engine->keepBothChanged(value.id, changed.then == Then::keepMine));
      // Chosen once: a second press changes nothing.
      runTask(b->engine->keepBothChanged(value.id, changed.then != Then::keepMine));
      EXPECT_TRUE(runTask(b->engine->bothChangedValues()).empty());
      EXPECT_EQ(b->engine->snapshot().bothChanged, 0);
      if (changed.then == Then::keepMine) {
        stands[changed.firstColumn] = changed.secondValue;
        // The choice shows in desk 2's store at once, before any sync has carried it to the
        // server.
        EXPECT_TRUE(storedAs(storedText(*b, table, id)->value(changed.firstColumn, Json()), changed.secondValue));
      }
    } else {
      EXPECT_TRUE(waiting.empty());
    }
    // Desk 2 goes first, because a choice to keep its own value still has to be sent; desk 1 can
    // pull it only after that.
    b->sync();
    device_->sync();
    b->sync();
    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    for (const auto& [column, value] : stands) EXPECT_EQ(server->value(column, Json()), value) << server->dump();
    for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      const std::optional<Json> row = storedText(*device, table, id);
      ASSERT_TRUE(row);
      for (const auto& [column, value] : stands)
        EXPECT_TRUE(storedAs(row->value(column, Json()), value)) << column << ": " << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// A finding's status changed in an editor opened before another desk wrote
// a note on it: the new row carries that note, and the old row goes.
TEST_F(HeldEditorsTwoDevicesTest, AFindingsNewStatusKeepsTheNoteAnotherDeskWrote) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  ClinicalRecord caries;
  caries.id = QStringLiteral("f-old");
  caries.patientId = sara.id;
  caries.toothNumber = 36;
  caries.surfaceId = QStringLiteral("O");
  caries.conditionCode = QStringLiteral("caries");
  caries.status = QStringLiteral("EXISTING");
  caries.dateRecorded = DateTime::now().truncatedToSeconds();
  runTask(device_->chart->saveRecord(caries));
  device_->sync();
  b->sync();
  const ClinicalRecord opened = findingOn(*b, caries.id);

  ClinicalRecord noted = caries;
  noted.notes = QStringLiteral("watch the distal margin");
  // The opened version is the record as desk 1 made it, so the note is the one difference between
  // the two.
  runTask(device_->chart->saveRecordEdit(noted, caries));
  device_->sync();
  b->sync();
  ClinicalRecord next = opened;  // the status change as the chart builds it from its copy
  // The id is cleared because the status change makes a new row, which must not take over the id
  // of the old one. replaceRecord returns the record with its new id, and the checks below look
  // the finding up by it.
  next.id.clear();
  next.status = QStringLiteral("WATCH");
  // Desk 2's opened copy has no note, and neither has the record built from it, so the note does
  // not count as changed here. It has to come from the row in desk 2's store, where the pull above
  // put it.
  next = runTask(b->chart->replaceRecord(next, opened));
  b->sync();
  device_->sync();

  const std::optional<Json> server = standIn_->row(QStringLiteral("clinical_records"), next.id);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->value("notes", Json()), Json("watch the distal margin")) << server->dump();
  // The old row stays on the server, marked as deleted, and is not erased.
  EXPECT_EQ(standIn_->row(QStringLiteral("clinical_records"), caries.id)->value("deleted", Json()), Json(true));
  for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
    SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
    EXPECT_EQ(findingOn(*device, next.id).notes, std::optional<QString>(QStringLiteral("watch the distal margin")));
    EXPECT_EQ(device->outboxCount(), 0);
  }
}

// A finding keeps one row per status, so a status change replaces its row.
// Desk 2's editor, opened before desk 1 wrote, edits the finding as it stands
// now: a change of another column follows the finding to the row desk 1's
// status change made (or carries desk 1's change into the row its own status
// change makes), and both stand; the same column changed on both desks, the
// status included, is refused and told, writing nothing.
struct FindingHeldOpen {
  const char* name;
  std::function<QCoro::Task<>(ClinicalEditorsDevice&, const QString& id)> first;
  std::function<HeldEditor(ClinicalEditorsDevice&, const QString& id)> open;
  const char* refusedColumn;  // none: both changes stand
  // The finding as it stands after, on the server and both desks.
  std::vector<std::pair<const char*, Json>> stands;
};

// The status change the chart makes from the finding as its copy holds it.
HeldEditor statusEditor(ClinicalEditorsDevice& d, const QString& id, const char* status) {
  // As in the other editors the copy is taken on opening, so the status change is built from the
  // finding as it was then.
  const ClinicalRecord opened = findingOn(d, id);
  return [&d, opened, status]() -> QCoro::Task<> {
    ClinicalRecord next = opened;
    next.id.clear();
    next.status = QString::fromLatin1(status);
    // The new row is dated by the moment of the status change, not by the date of the row it
    // replaces, and it takes no establishedAt over from it.
    next.dateRecorded = DateTime::now().toLocal();
    next.establishedAt.reset();
    co_await d.chart->replaceRecord(next, opened);
  };
}

// The one live row a desk's chart holds of the case's tooth.
std::optional<Json> standingFinding(const QList<Json>& rows, int tooth) {
  // Searches by tooth and not by id, since a status change gives the finding a new id. That works
  // because each case has a tooth to itself. A row with no deleted column counts as live, and the
  // result is empty when no live row is found.
  std::optional<Json> out;
  for (const Json& r : rows)
    if (r.value("tooth_number", Json()) == Json(tooth) && r.value("deleted", Json()) != Json(true)) {
      // Two live rows mean that the finding was split: one desk's change made a row while another
      // was still standing. This is recorded as a failure and the later row is returned, so the
      // caller's checks still run.
      if (out) ADD_FAILURE() << "two live rows of tooth " << tooth << ": " << out->dump() << " " << r.dump();
      out = r;
    }
  return out;
}

TEST_F(HeldEditorsTwoDevicesTest, AFindingsStatusChangeAndAnotherDesksEditMeetOnTheFindingAsItStands) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const auto surface = [](const char* to) {
    return [to](ClinicalEditorsDevice& d, const QString& id) {
      return findingEditor(d, id, [to](ClinicalRecord& r) { r.surfaceId = QString::fromLatin1(to); });
    };
  };
  const auto note = [](const char* text) {
    return [text](ClinicalEditorsDevice& d, const QString& id) {
      return findingEditor(d, id, [text](ClinicalRecord& r) { r.notes = QString::fromUtf8(text); });
    };
  };
  const auto status = [](const char* to) {
    return [to](ClinicalEditorsDevice& d, const QString& id) { return statusEditor(d, id, to); };
  };
  // Turns a function that opens an editor into one that opens and saves at once, which is desk 1's
  // part of a case. The same editors can so serve either desk: surface("M") is held open,
  // now(surface("M")) is done on the spot.
  const auto now = [](auto open) {
    return [open](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> { co_await open(d, id)(); };
  };
  const std::vector<FindingHeldOpen> cases = {
      {"its status here, its surface there",
       now(status("IN_PROGRESS")),
       surface("M"),
       nullptr,
       {{"status", Json("IN_PROGRESS")}, {"surface_id", Json("M")}}},
      {"its status here, its note there",
       now(status("WATCH")),
       note("watch the distal margin"),
       nullptr,
       {{"status", Json("WATCH")}, {"notes", Json("watch the distal margin")}}},
      {"its surface here, its status there",
       now(surface("M")),
       status("IN_PROGRESS"),
       nullptr,
       {{"status", Json("IN_PROGRESS")}, {"surface_id", Json("M")}}},
      {"its note here, its status there",
       now(note("watch the distal margin")),
       status("COMPLETED"),
       nullptr,
       {{"status", Json("COMPLETED")}, {"notes", Json("watch the distal margin")}}},
      {"its status on both desks",
       now(status("IN_PROGRESS")),
       status("WATCH"),
       "status",
       {{"status", Json("IN_PROGRESS")}, {"surface_id", Json("O")}}},
      {"its surface on both desks",
       now(surface("M")),
       surface("D"),
       "surface_id",
       {{"status", Json("PLANNED")}, {"surface_id", Json("M")}}},
      {"its status here, then its surface and note there, then its status again here",
       [](ClinicalEditorsDevice& d, const QString& id) -> QCoro::Task<> {
         // The first of desk 1's two moves. Desk 2's editor was opened on the row that this move
         // takes off, so its change has two replacements to follow.
         co_await statusEditor(d, id, "IN_PROGRESS")();
         // Desk 1's own chart goes on from the row its first change made.
         const auto moved = standingFinding(d.run([](Connection& c) {
           QList<Json> out;
           // Tooth 37 belongs to this case by its place in the list: the count starts at 30 and is
           // raised before use, so the seventh case gets 37. Putting a case in before this one
           // means changing the number, here and in the call around it.
           for (const auto& r : c.selectRows<ClinicalRecordsTable>(QStringLiteral("WHERE tooth_number = 37")))
             out.append(r.toWire());
           return out;
         }),
                                            37);
         // The second move starts from the row the first one made. Starting from the original id
         // again would be an edit of a row already taken off.
         co_await statusEditor(d, jsonString(*moved, "id"), "COMPLETED")();
       },
       [](ClinicalEditorsDevice& d, const QString& id) {
         return findingEditor(d, id, [](ClinicalRecord& r) {
           r.surfaceId = QStringLiteral("M");
           r.notes = QStringLiteral("sealed last visit");
         });
       },
       nullptr,
       {{"status", Json("COMPLETED")}, {"surface_id", Json("M")}, {"notes", Json("sealed last visit")}}},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  const QString table = QStringLiteral("clinical_records");
  // Raised at the top of each round, so the cases use teeth 31 to 37, and the id and the tooth of
  // a finding carry the same number.
  int tooth = 30;
  for (const FindingHeldOpen& held : cases) {
    SCOPED_TRACE(held.name);
    const QString id = QStringLiteral("finding-%1").arg(++tooth);
    ClinicalRecord caries;
    caries.id = id;
    caries.patientId = sara.id;
    caries.toothNumber = tooth;
    caries.surfaceId = QStringLiteral("O");
    caries.conditionCode = QStringLiteral("COMPOSITE");
    caries.status = QStringLiteral("PLANNED");
    // Dated a minute back, so that a status change made moments later has a later date even when
    // both are cut to whole seconds.
    caries.dateRecorded = DateTime::now().truncatedToSeconds().add(std::chrono::seconds(-60));
    runTask(device_->chart->saveRecord(caries));
    device_->sync();
    b->sync();
    const HeldEditor editor = held.open(*b, id);
    runTask(held.first(*device_, id));
    device_->sync();
    b->sync();  // desk 1's change reaches desk 2 while its editor stays open
    if (held.refusedColumn) {
      try {
        runTask(editor());
        ADD_FAILURE() << "desk 2's editor wrote over desk 1's value";
      } catch (const ChangedElsewhereRefused& e) {
        EXPECT_TRUE(e.clashOf(QString::fromLatin1(held.refusedColumn))) << e.text().toStdString();
      } catch (const std::exception& e) {
        // Any other exception is recorded against this case and the loop goes on. Let through, it
        // would end the test and leave the cases after it unrun.
        ADD_FAILURE() << "refused for another reason: " << e.what();
      }
      EXPECT_EQ(b->outboxCount(), 0);
    } else {
      try {
        runTask(editor());
      } catch (const std::exception& e) {
        ADD_FAILURE() << "desk 2's change was refused: " << e.what();
      }
    }
    b->sync();
    device_->sync();
    b->sync();

    // The finding is looked up by tooth because the row that stands may not be the one the case
    // began with.
    const auto server = standingFinding(standIn_->rows(table), tooth);
    ASSERT_TRUE(server);
    for (const auto& [column, value] : held.stands) EXPECT_EQ(server->value(column, Json()), value) << server->dump();
    for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      const auto row = standingFinding(device->run([tooth](Connection& c) {
        QList<Json> out;
        for (const auto& r : c.selectRows<ClinicalRecordsTable>(QStringLiteral("WHERE tooth_number = ?"), {tooth}))
          out.append(r.toWire());
        return out;
      }),
                                       tooth);
      ASSERT_TRUE(row);
      // Equal values would not be enough: both desks must hold the very row the server holds, not
      // a second one that looks like it.
      EXPECT_EQ(jsonString(*row, "id"), jsonString(*server, "id"));
      for (const auto& [column, value] : held.stands) EXPECT_EQ(row->value(column, Json()), value) << row->dump();
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// The same finding changed on both desks while neither could send: desk 1
// moves it to Completed (a new row, the old one taken off), desk 2 changes
// its surface, or moves it to Referred with another surface. Desk 2's change
// goes on in the row desk 1's status change made: one finding stands, with
// desk 2's surface where desk 2 changed only that; where both desks chose a
// status, desk 2 is told about what its change changed (the status, and the
// surface that came with it) and its member keeps one.
struct FindingChangedOffline {
  const char* name;
  const char* secondStatus;  // none: desk 2 changes the surface alone
  // The answer given to every value that waits in the case. It has no effect where desk 2 changes
  // the surface alone, because nothing is asked there.
  bool keepMine = false;
  const char* stands;   // the status that stands
  const char* surface;  // and the surface
};

TEST_F(HeldEditorsTwoDevicesTest, AFindingChangedOnTwoDesksOfflineIsToldAboutWhatChangedAndNeverLost) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  // All three start from PLANNED with surface O, and desk 2 sets surface M each time. The surface
  // alone joins desk 1's COMPLETED. Once desk 2 has chosen a status too, its surface goes with the
  // answer: letting go gives COMPLETED and O, keeping gives REFERRED and M.
  const std::vector<FindingChangedOffline> cases{
      {"Completed here, another surface there", nullptr, false, "COMPLETED", "M"},
      {"Completed here, Referred and a surface there, desk 2 keeps desk 1's", "REFERRED", false, "COMPLETED", "O"},
      {"Completed here, Referred and a surface there, desk 2 keeps its own", "REFERRED", true, "REFERRED", "M"},
  };
  const QString table = QStringLiteral("clinical_records");
  int tooth = 40;
  for (const FindingChangedOffline& changed : cases) {
    SCOPED_TRACE(changed.name);
    const QString id = QStringLiteral("offline-finding-%1").arg(++tooth);
    ClinicalRecord caries;
    caries.id = id;
    caries.patientId = sara.id;
    caries.toothNumber = tooth;
    caries.surfaceId = QStringLiteral("O");
    caries.conditionCode = QStringLiteral("COMPOSITE");
    caries.status = QStringLiteral("PLANNED");
    caries.dateRecorded = DateTime::now().truncatedToSeconds().add(std::chrono::seconds(-60));
    runTask(device_->chart->saveRecord(caries));
    device_->sync();
    b->sync();
    // Each desk on its own copy.
    runTask(statusEditor(*device_, id, "COMPLETED")());
    if (changed.secondStatus) {
      // Built by hand, since statusEditor changes the status alone and this case needs the surface
      // changed in the same replacement.
      ClinicalRecord opened = findingOn(*b, id);
      ClinicalRecord next = opened;
      next.id.clear();
      next.status = QString::fromLatin1(changed.secondStatus);
      next.surfaceId = QStringLiteral("M");
      // Desk 2's row is dated a second ahead, so it is later than desk 1's. The later date must
      // not settle the matter by itself: the case still expects desk 2 to be asked.
      next.dateRecorded = DateTime::now().add(std::chrono::seconds(1)).toLocal();
      next.establishedAt.reset();
      runTask(b->chart->replaceRecord(next, opened));
    } else {
      runTask(findingEditor(*b, id, [](ClinicalRecord& r) { r.surfaceId = QStringLiteral("M"); })());
    }
    device_->sync();
    b->sync();

    const std::vector<both_changed::WaitingValue> waiting = runTask(b->engine->bothChangedValues());
    EXPECT_TRUE(runTask(device_->engine->bothChangedValues()).empty());
    if (changed.secondStatus) {
      // Gathered by column, so the check does not depend on the order in which the values are
      // listed. It also fails if anything beyond the status and the surface is asked about, such
      // as the date, which differs between the two rows as well.
      std::map<QString, std::pair<Json, Json>> asked;
      for (const both_changed::WaitingValue& value : waiting) {
        EXPECT_EQ(value.table, table);
        asked[value.column] = {value.mine, value.theirs};
      }
      EXPECT_EQ(asked, (std::map<QString, std::pair<Json, Json>>{
                           {QStringLiteral("status"), {Json(changed.secondStatus), Json("COMPLETED")}},
                           {QStringLiteral("surface_id"), {Json("M"), Json("O")}}}));
      // Each waiting value has an id of its own and is answered by itself, here with the same
      // choice for both.
      for (const both_changed::WaitingValue& value : waiting)
        runTask(b->engine->keepBothChanged(value.id, changed.keepMine));
    } else {
      EXPECT_TRUE(waiting.empty());
    }
    // The first round carries desk 2's answers to the server and on to desk 1. The second lets
    // each desk take in what the other sent in the first, so the stores are compared once they
    // have settled.
    for (int round = 0; round < 2; ++round) {
      b->sync();
      device_->sync();
    }

    const auto server = standingFinding(standIn_->rows(table), tooth);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("status", Json()), Json(changed.stands)) << server->dump();
    EXPECT_EQ(server->value("surface_id", Json()), Json(changed.surface)) << server->dump();
    for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      const auto row = standingFinding(device->run([tooth](Connection& c) {
        QList<Json> out;
        for (const auto& r : c.selectRows<ClinicalRecordsTable>(QStringLiteral("WHERE tooth_number = ?"), {tooth}))
          out.append(r.toWire());
        return out;
      }),
                                       tooth);
      ASSERT_TRUE(row);
      EXPECT_EQ(jsonString(*row, "id"), jsonString(*server, "id"));
      EXPECT_EQ(row->value("status", Json()), Json(changed.stands)) << row->dump();
      EXPECT_EQ(row->value("surface_id", Json()), Json(changed.surface)) << row->dump();
      EXPECT_TRUE(runTask(device->engine->bothChangedValues()).empty());
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// Desk 1 moves a finding's status more than once (each move a new row, the
// one before it taken off), while desk 2 changes its surface over its copy
// of the first row: offline, before desk 1's moves, or online, after they
// reached the server and before desk 2 pulled them. Desk 2's change follows
// the rows that replaced its row to the one that stands now, however many
// moves lie between; where desk 1's last move changed the surface too, desk
// 2 is asked, and the surface its member keeps stands.
struct FindingMovedOnAndOn {
  // One case: how often desk 1 moves the finding, when desk 2's change of the surface to M is
  // saved, and whether the two meet on the surface.
  const char* name;
  std::vector<const char*> moves;  // desk 1's statuses, in order
  const char* lastMoveSurface;     // the surface desk 1's last move sets; none: unchanged
  bool online;                     // desk 2 edits after desk 1's moves reached the server
  // Three states: empty when nothing is to be asked, otherwise the answer, with true for desk 2's
  // own surface and false for desk 1's.
  std::optional<bool> keepMine;    // desk 2 is asked about the surface, and keeps its own or not
  const char* surface;             // the surface that stands
};

TEST_F(HeldEditorsTwoDevicesTest, AFindingsChangeFollowsEveryStatusMoveToTheRowThatStands) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  // Without a surface in desk 1's last move, M stands and nobody is asked. With D set in the last
  // move, M meets D and the answer decides: true leaves M, false leaves D.
  const std::vector<FindingMovedOnAndOn> cases{
      {"two moves, offline", {"COMPLETED", "EXISTING"}, nullptr, false, std::nullopt, "M"},
      {"two moves, online", {"COMPLETED", "EXISTING"}, nullptr, true, std::nullopt, "M"},
      {"three moves, offline", {"IN_PROGRESS", "COMPLETED", "EXISTING"}, nullptr, false, std::nullopt, "M"},
      {"three moves, online", {"IN_PROGRESS", "COMPLETED", "EXISTING"}, nullptr, true, std::nullopt, "M"},
      {"three moves, the last to surface D, offline, desk 2 keeps its own",
       {"IN_PROGRESS", "COMPLETED", "EXISTING"},
       "D",
       false,
       true,
       "M"},
      {"two moves, the last to surface D, online, desk 2 keeps desk 1's",
       {"COMPLETED", "EXISTING"},
       "D",
       true,
       false,
       "D"},
  };
  const QString table = QStringLiteral("clinical_records");
  // Returns all rows of the tooth, those taken off included; standingFinding then picks the live
  // one.
  const auto toothRows = [](ClinicalEditorsDevice& d, int tooth) {
    return d.run([tooth](Connection& c) {
      QList<Json> out;
      for (const auto& r : c.selectRows<ClinicalRecordsTable>(QStringLiteral("WHERE tooth_number = ?"), {tooth}))
        out.append(r.toWire());
      return out;
    });
  };
  int tooth = 20;
  for (const FindingMovedOnAndOn& moved : cases) {
    SCOPED_TRACE(moved.name);
    const QString id = QStringLiteral("moved-finding-%1").arg(++tooth);
    ClinicalRecord caries;
    caries.id = id;
    caries.patientId = sara.id;
    caries.toothNumber = tooth;
    caries.surfaceId = QStringLiteral("O");
    caries.conditionCode = QStringLiteral("COMPOSITE");
    caries.status = QStringLiteral("PLANNED");
    caries.dateRecorded = DateTime::now().truncatedToSeconds().add(std::chrono::seconds(-60));
    runTask(device_->chart->saveRecord(caries));
    device_->sync();
    b->sync();
    // The editor is opened before desk 1's first move in every case, so its opened copy is the
    // original row. Online and offline cases differ in when it saves.
    const HeldEditor surfaceM = findingEditor(*b, id, [](ClinicalRecord& r) { r.surfaceId = QStringLiteral("M"); });
    if (!moved.online) runTask(surfaceM());
    // Desk 1 goes on, each time, from the row its last move made.
    QString standing = id;
    for (size_t i = 0; i < moved.moves.size(); ++i) {
      const ClinicalRecord opened = findingOn(*device_, standing);
      ClinicalRecord next = opened;
      next.id.clear();
      next.status = QString::fromLatin1(moved.moves[i]);
      // The surface goes with the last move alone: of three moves, the one at index 2. The earlier
      // ones copy the surface from the row before.
      if (i + 1 == moved.moves.size() && moved.lastMoveSurface)
        next.surfaceId = QString::fromLatin1(moved.lastMoveSurface);
      next.dateRecorded = DateTime::now().toLocal();
      next.establishedAt.reset();
      // The id is taken on to the next round, where the new row is read and replaced in turn.
      // After the loop it names the row that has to stand on the server and on both desks.
      standing = runTask(device_->chart->replaceRecord(next, opened)).id;
    }
    device_->sync();
    // Desk 2 has not pulled yet, so in its own store the original row still looks live and the
    // save finds nothing wrong. The moves are met in the sync that follows.
    if (moved.online) runTask(surfaceM());
    b->sync();

    const std::vector<both_changed::WaitingValue> waiting = runTask(b->engine->bothChangedValues());
    // This tests whether an answer is set at all, not what it is: an optional holding false still
    // enters the branch.
    if (moved.keepMine) {
      ASSERT_EQ(waiting.size(), 1u);
      EXPECT_EQ(waiting.front().table, table);
      // The question is attached to the row that stands now, not to the row desk 2 edited, which
      // has been taken off by then.
      EXPECT_EQ(waiting.front().rowId, standing);
      EXPECT_EQ(waiting.front().column, QStringLiteral("surface_id"));
      EXPECT_EQ(waiting.front().mine, Json("M"));
      EXPECT_EQ(waiting.front().theirs, Json(moved.lastMoveSurface));
      runTask(b->engine->keepBothChanged(waiting.front().id, *moved.keepMine));
    } else {
      EXPECT_TRUE(waiting.empty());
    }
    for (int round = 0; round < 2; ++round) {
      b->sync();
      device_->sync();
    }

    const auto server = standingFinding(standIn_->rows(table), tooth);
    ASSERT_TRUE(server);
    EXPECT_EQ(jsonString(*server, "id"), standing);
    // Desk 2 never touched the status, so desk 1's last one stands whatever was answered about the
    // surface.
    EXPECT_EQ(server->value("status", Json()), Json(moved.moves.back())) << server->dump();
    EXPECT_EQ(server->value("surface_id", Json()), Json(moved.surface)) << server->dump();
    for (ClinicalEditorsDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device == b.get() ? "desk 2" : "desk 1");
      const auto row = standingFinding(toothRows(*device, tooth), tooth);
      ASSERT_TRUE(row);
      EXPECT_EQ(jsonString(*row, "id"), standing);
      EXPECT_EQ(row->value("status", Json()), Json(moved.moves.back())) << row->dump();
      EXPECT_EQ(row->value("surface_id", Json()), Json(moved.surface)) << row->dump();
      EXPECT_TRUE(runTask(device->engine->bothChangedValues()).empty());
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// Desk 2's change of a finding desk 1 moved on twice or more meets the
// server's removed row and goes on in the row that stands; the rows between,
// which the push passed on its way, are held on desk 2 at once, as the server
// holds them, before any pull: its chart follows the finding hop by hop from
// the row its change was made on to the row that stands.
TEST_F(HeldEditorsTwoDevicesTest, TheRowsBetweenOnAFindingsChainAreHeldOnTheDeskThatCarriedItsChange) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  // A type without a name is enough here, as nothing outside this test uses the cases.
  const struct {
    const char* name;
    std::vector<const char*> moves;
  } cases[] = {{"two moves", {"COMPLETED", "EXISTING"}}, {"three moves", {"IN_PROGRESS", "COMPLETED", "EXISTING"}}};
  const QString table = QStringLiteral("clinical_records");
  // The store keeps whole seconds.
  const auto second = [](const Json& at) {
    // A value that cannot be read as a date gives an empty result, and so a row without a removal
    // time compares equal on both sides: empty against empty.
    const std::optional<DateTime> read = SyncDate::parse(at);
    return read ? std::optional(read->truncatedToSeconds()) : std::nullopt;
  };
  int tooth = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = QStringLiteral("chained-finding-%1").arg(++tooth);
    ClinicalRecord caries;
    caries.id = id;
    caries.patientId = sara.id;
    caries.toothNumber = tooth;
    caries.surfaceId = QStringLiteral("O");
    caries.conditionCode = QStringLiteral("COMPOSITE");
    caries.status = QStringLiteral("PLANNED");
    caries.dateRecorded = DateTime::now().truncatedToSeconds().add(std::chrono::seconds(-60));
    runTask(device_->chart->saveRecord(caries));
    device_->sync();
    b->sync();
    // Desk 2's change is saved on the first row before desk 1 moves the finding, and it stays
    // unsent while the moves are made and synced.
    runTask(findingEditor(*b, id, [](ClinicalRecord& r) { r.surfaceId = QStringLiteral("M"); })());
    QString standing = id;
    for (const char* status : c.moves) {
      const ClinicalRecord opened = findingOn(*device_, standing);
      ClinicalRecord next = opened;
      next.id.clear();
      next.status = QString::fromLatin1(status);
      next.dateRecorded = DateTime::now().toLocal();
      next.establishedAt.reset();
      standing = runTask(device_->chart->replaceRecord(next, opened)).id;
    }
    device_->sync();
    // Desk 2 pushes, and pulls nothing.
    runTask(b->engine->push());

    // Everything desk 2 holds of this tooth straight after the push, by row id, with the rows
    // taken off among them.
    std::map<QString, ClinicalRecordRow> held;
    for (const ClinicalRecordRow& r : b->run([tooth](Connection& conn) {
           return conn.selectRows<ClinicalRecordsTable>(QStringLiteral("WHERE tooth_number = ?"), {tooth});
         }))
      held.emplace(r.id, r);
    int chain = 0;
    // The server's rows are the measure: each one of this tooth must be on desk 2 with the same
    // deleted flag, status and removal time.
    for (const Json& there : standIn_->rows(table)) {
      if (there.value("tooth_number", Json()) != Json(tooth)) continue;
      ++chain;
      const QString rowId = jsonString(there, "id");
      SCOPED_TRACE(rowId.toStdString());
      const auto it = held.find(rowId);
      // Ends the test when the row is missing, because the checks below read through the iterator.
      ASSERT_NE(it, held.end()) << "not held on desk 2";
      EXPECT_EQ(it->second.deleted, jsonFlag(there, "deleted"));
      EXPECT_EQ(it->second.status, jsonString(there, "status"));
      EXPECT_EQ(it->second.removedAt ? std::optional(it->second.removedAt->truncatedToSeconds()) : std::nullopt,
                second(there.value("removed_at", Json())));
    }
    // Each move adds a row to the first one, so two moves make three rows and three moves make
    // four. The count also guards the loop above, which would pass without checking anything if
    // the server had no rows of this tooth.
    EXPECT_EQ(chain, int(c.moves.size()) + 1);
    // Hop by hop from the row desk 2's change was made on to the row that stands.
    QString hop = id;
    // The id of the next row is worked out from the id of the row before and the time that row was
    // removed. A removal time that desk 2 held wrongly would lead to an id it has no row for. Two
    // moves take two hops, from the first row over the middle one to the last.
    for (size_t i = 0; i < c.moves.size(); ++i) {
      const auto it = held.find(hop);
      ASSERT_NE(it, held.end()) << hop.toStdString();
      // A row on the way must be marked as deleted and have its removal time, which the next line
      // reads without a check.
      ASSERT_TRUE(it->second.deleted && it->second.removedAt) << hop.toStdString();
      hop = ToothChartReconciler::findingIdAfter(hop, *it->second.removedAt);
    }
    EXPECT_EQ(hop, standing);
    // Makes sure the row is there before at() is used, which throws on a missing key.
    ASSERT_TRUE(held.count(standing));
    EXPECT_FALSE(held.at(standing).deleted);
    EXPECT_EQ(held.at(standing).surfaceId, QStringLiteral("M")) << "desk 2's change goes on in the row that stands";
    // The checks are over by now; these syncs bring both desks level again before the next case
    // begins.
    b->sync();
    device_->sync();
  }
}

}  // namespace
}  // namespace qiv::test

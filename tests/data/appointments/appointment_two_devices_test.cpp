// Two devices of one clinic and the local backend, each with its own
// encrypted store: a visit moved on one device to another time and chair
// stays where it was moved when the other device, not having pulled the
// move, marks the visit's status. The status write still carries the visit's
// old time and chair (keys the server needs) and names only its own columns
// in "changed_columns". Likewise a visit marked arrived on one device stays
// arrived when the other, from its older copy, saves a note, a new time or
// another chair: each save names the columns it changed, and an editor that
// stood open while the mark was pulled saves only what it changed.

#include "core/utils/sync_date.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/appointments_table.h"
#include "data/patients/offline_patient_status_store.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

namespace qiv::test {
namespace {

class AppointmentDevice : public PatientDevice {
 public:
  AppointmentDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                    UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    statuses = std::make_unique<OfflinePatientStatusStore>(*db, *engine, session, *permissions);
  }
  ~AppointmentDevice() override {
    stop();
    statuses.reset();
    appointments.reset();
  }
  std::optional<AppointmentRow> visit(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<AppointmentsTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }

  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflinePatientStatusStore> statuses;
};

using AppointmentTwoDevicesTest = SyncedDeviceFixture<AppointmentDevice>;

// What the second device changes, having not pulled the first one's move.
struct LateVisitChange {
  const char* name;
  std::function<QCoro::Task<bool>(OfflineAppointmentRepository&, const QString& id)> change;
  const char* column;  // the wire column it changes
  Json value;          // and the value it leaves there
};

TEST_F(AppointmentTwoDevicesTest, AVisitMovedOnOneDeviceStaysMovedWhenAnotherMarksItsStatus) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  const std::vector<LateVisitChange> changes = {
      {"arrived",
       [](OfflineAppointmentRepository& r, const QString& id) {
         return r.setVisitStatus(id, QStringLiteral("arrived"));
       },
       "visit_status", Json("arrived")},
      {"confirmed",
       [](OfflineAppointmentRepository& r, const QString& id) {
         return r.setConfirmationStatus(id, QStringLiteral("confirmed"));
       },
       "confirmation_status", Json("confirmed")},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  int n = 0;
  for (const LateVisitChange& late : changes) {
    SCOPED_TRACE(late.name);
    Appointment visit;
    visit.id = QStringLiteral("a-%1").arg(++n);
    visit.patientId = sara.id;
    visit.startTime = tomorrow.add(std::chrono::hours(n));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Chair 1");
    visit.createdAt = DateTime::now().truncatedToSeconds();
    runTask(device_->appointments->saveAppointment(visit));
    device_->sync();
    b->sync();
    ASSERT_TRUE(b->visit(visit.id));

    Appointment moved =
        visit.moved(visit.startTime.add(std::chrono::hours(3)), visit.endTime.add(std::chrono::hours(3)));
    moved.operatoryId = QStringLiteral("Chair 2");
    runTask(device_->appointments->saveAppointment(moved));
    device_->sync();
    ASSERT_TRUE(runTask(late.change(*b->appointments, visit.id)));
    const Json sent = b->queued(QStringLiteral("appointments")).back();
    ASSERT_EQ(sent.value("operatory_id", Json()), Json("Chair 1")) << "the status write carries the old chair";
    ASSERT_TRUE(sent.contains("changed_columns"));
    b->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("appointments"), visit.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("operatory_id", Json()), Json("Chair 2"));
    const std::optional<DateTime> serverStart =
        SyncDate::parse(std::optional(QString::fromStdString(server->value("start_time", std::string()))));
    ASSERT_TRUE(serverStart);
    EXPECT_EQ(serverStart->secondsSinceEpoch(), moved.startTime.secondsSinceEpoch());
    EXPECT_EQ(server->value(late.column, Json()), late.value);
    for (AppointmentDevice* device : {device_.get(), b.get()}) {
      const auto row = device->visit(visit.id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->operatoryId, QStringLiteral("Chair 2"))
          << "on " << device->session.userId.value_or(QString()).toStdString();
      EXPECT_EQ(row->startTime.secondsSinceEpoch(), moved.startTime.secondsSinceEpoch());
      EXPECT_EQ(row->toWire().value(late.column, Json()), late.value);
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// What the second device saves of a visit from its own copy, which predates
// the first device's arrival mark: one or more saves, queued before it syncs.
struct StaleVisitEdit {
  const char* name;
  std::vector<std::function<void(Appointment&)>> saves;
  std::function<void(const AppointmentRow& row, const Appointment& original)> expectKept;
  // The editor's copy is older than the store: the arrival was pulled while
  // the editor stood open, and the editor saves what it changed of its copy.
  bool pulledWhileOpen = false;
};

TEST_F(AppointmentTwoDevicesTest, AnArrivalMarkedOnOneDeviceSurvivesAnotherDevicesSaveFromAnOlderCopy) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  const auto note = [](Appointment& a) { a.notes = QStringLiteral("bring the old films"); };
  const auto later = [](Appointment& a) {
    a = a.moved(a.startTime.add(std::chrono::hours(2)), a.endTime.add(std::chrono::hours(2)));
  };
  const auto chair = [](Appointment& a) { a.operatoryId = QStringLiteral("Chair 3"); };
  const auto hasNote = [](const AppointmentRow& row, const Appointment&) {
    EXPECT_EQ(row.notes, std::optional<QString>(QStringLiteral("bring the old films")));
  };
  const auto isLater = [](const AppointmentRow& row, const Appointment& original) {
    EXPECT_EQ(row.startTime.secondsSinceEpoch(), original.startTime.add(std::chrono::hours(2)).secondsSinceEpoch());
  };
  const auto inChair3 = [](const AppointmentRow& row, const Appointment&) {
    EXPECT_EQ(row.operatoryId, QStringLiteral("Chair 3"));
  };
  const std::vector<StaleVisitEdit> edits = {
      {"a note", {note}, hasNote},
      {"a new time", {later}, isLater},
      {"another chair", {chair}, inChair3},
      {"a note and then a chair, both queued offline",
       {note, chair},
       [&](const AppointmentRow& row, const Appointment& original) {
         hasNote(row, original);
         inChair3(row, original);
       }},
      {"a note from an editor opened before the arrival was pulled", {note}, hasNote, true},
      {"another chair from an editor opened before the arrival was pulled", {chair}, inChair3, true},
  };
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  int n = 0;
  for (const StaleVisitEdit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Appointment visit;
    visit.id = QStringLiteral("v-%1").arg(++n);
    visit.patientId = sara.id;
    visit.startTime = tomorrow.add(std::chrono::hours(3 * n));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Chair 1");
    visit.createdAt = DateTime::now().truncatedToSeconds();
    runTask(device_->appointments->saveAppointment(visit));
    device_->sync();
    b->sync();
    const auto copy = b->visit(visit.id);
    ASSERT_TRUE(copy);

    ASSERT_TRUE(runTask(device_->appointments->setVisitStatus(visit.id, QStringLiteral("arrived"))));
    device_->sync();
    Appointment edited = appointmentFromRow(*copy);
    if (edit.pulledWhileOpen) {
      b->sync();
      ASSERT_EQ(b->visit(visit.id)->visitStatus, QStringLiteral("arrived"));
    }
    for (const auto& save : edit.saves) {
      const Appointment opened = edited;
      save(edited);
      if (edit.pulledWhileOpen) runTask(b->appointments->saveAppointmentEdit(edited, opened));
      else runTask(b->appointments->saveAppointment(edited));
    }
    b->sync();
    device_->sync();
    b->sync();

    const std::optional<Json> server = standIn_->row(QStringLiteral("appointments"), visit.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("visit_status", Json()), Json("arrived")) << server->dump();
    EXPECT_EQ(server->value("status", Json()), Json("Arrived")) << server->dump();
    for (AppointmentDevice* device : {device_.get(), b.get()}) {
      SCOPED_TRACE(device->session.userId.value_or(QString()).toStdString());
      const auto row = device->visit(visit.id);
      ASSERT_TRUE(row);
      EXPECT_EQ(row->visitStatus, QStringLiteral("arrived"));
      EXPECT_TRUE(row->arrivedAt.has_value());
      edit.expectKept(*row, visit);
      EXPECT_EQ(device->outboxCount(), 0);
    }
  }
}

// An edit keeps when the visit was made, to the microsecond: the server's
// created_at of a visit is never rewritten (nor cut to whole seconds) by a
// later note or move, from this device or another.
TEST_F(AppointmentTwoDevicesTest, AnEditKeepsTheVisitsCreationTime) {
  const auto desk = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                        QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto b = newDevice(QStringLiteral("desk"), desk, UserRole::receptionist);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  Appointment visit;
  visit.id = QStringLiteral("v-made");
  visit.patientId = sara.id;
  visit.startTime = DateTime::now().add(std::chrono::hours(30)).truncatedToSeconds();
  visit.endTime = visit.startTime.add(std::chrono::minutes(30));
  visit.operatoryId = QStringLiteral("Chair 1");
  // A second before it is stored: no row is made later than the server stores it.
  visit.createdAt = DateTime::now().truncatedToSeconds().add(std::chrono::milliseconds(250 - 1000));
  runTask(device_->appointments->saveAppointment(visit));
  device_->sync();
  b->sync();
  const auto made = standIn_->row(QStringLiteral("appointments"), visit.id);
  ASSERT_TRUE(made);
  const Json createdAt = made->value("created_at", Json());
  ASSERT_TRUE(createdAt.is_string() && QString::fromStdString(createdAt.get<std::string>()).contains(u".25"))
      << made->dump();
  for (AppointmentDevice* device : {device_.get(), b.get()}) {
    SCOPED_TRACE(device->session.userId.value_or(QString()).toStdString());
    // Each desk edits the visit as it last stands: a note over one it never
    // saw would be a value both desks changed.
    device->sync();
    const auto copy = device->visit(visit.id);
    ASSERT_TRUE(copy);
    Appointment edited = appointmentFromRow(*copy);
    edited.notes = QStringLiteral("moved by %1").arg(device->session.userId.value_or(QString()));
    runTask(device->appointments->saveAppointment(edited));
    device->sync();
    const auto server = standIn_->row(QStringLiteral("appointments"), visit.id);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value("notes", Json()), Json(edited.notes->toStdString()));
    EXPECT_EQ(server->value("created_at", Json()), createdAt) << server->dump();
    EXPECT_EQ(device->visit(visit.id)->createdAt, copy->createdAt);
  }
}

// Archiving a patient with her visits still to come cancels them as every
// cancellation does: with the reason on each visit's note, and only while a
// visit still has the status the question showed. One checked in on the other
// desk while the question stood stays in, and the outcome names it; the undo
// takes the reason's line off again with the status.
TEST_F(AppointmentTwoDevicesTest, ArchivingCancelsOnlyTheVisitsStillAsTheQuestionShowedThem) {
  auto b = newDevice(QStringLiteral("desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  const DateTime soon = DateTime::now().add(std::chrono::minutes(10)).truncatedToSeconds();
  for (const char* id : {"today", "next-week"}) {
    Appointment visit;
    visit.id = QString::fromLatin1(id);
    visit.patientId = sara.id;
    visit.startTime = visit.id == u"today" ? soon : soon.add(std::chrono::hours(24 * 7));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Chair 1");
    visit.notes = QStringLiteral("Crown fit");
    visit.createdAt = DateTime::now().truncatedToSeconds();
    runTask(device_->appointments->saveAppointment(visit));
  }
  device_->sync();
  b->sync();

  // Desk 1's question shows both visits scheduled; desk 2 checks Sara in meanwhile.
  const StatusChangeRequest asked{sara.id,
                                  PatientStatus::archived,
                                  {{QStringLiteral("today"), QStringLiteral("scheduled")},
                                   {QStringLiteral("next-week"), QStringLiteral("scheduled")}},
                                  {},
                                  std::nullopt,
                                  std::nullopt,
                                  QStringLiteral("Cancelled by the clinic"),
                                  std::nullopt};
  ASSERT_TRUE(runTask(b->appointments->setVisitStatus(QStringLiteral("today"), QStringLiteral("arrived"))));
  b->sync();
  device_->sync();
  const StatusChangeOutcome done = runTask(device_->statuses->changeStatus(asked));
  ASSERT_EQ(done.movedOn.size(), 1);
  EXPECT_EQ(done.movedOn[0].id, QStringLiteral("today"));
  EXPECT_EQ(done.movedOn[0].visitStatus, QStringLiteral("arrived"));
  ASSERT_EQ(done.record.cancelled.size(), 1);
  // What the visit held goes with the cancellation, so an offline change of it on another desk is not written over.
  const Json sent = device_->queued(QStringLiteral("appointments")).back();
  EXPECT_EQ(sent.value("changed_from", Json()).value("visit_status", Json()), Json("scheduled")) << sent.dump();
  EXPECT_EQ(sent.value("changed_from", Json()).value("notes", Json()), Json("Crown fit")) << sent.dump();
  device_->sync();
  b->sync();

  const auto serverVisit = [this](const char* id) {
    const auto row = standIn_->row(QStringLiteral("appointments"), QString::fromLatin1(id));
    return row ? *row : Json();
  };
  EXPECT_EQ(serverVisit("today").value("visit_status", Json()), Json("arrived"));
  EXPECT_EQ(serverVisit("today").value("notes", Json()), Json("Crown fit"));
  EXPECT_EQ(serverVisit("next-week").value("visit_status", Json()), Json("cancelled"));
  EXPECT_EQ(serverVisit("next-week").value("notes", Json()), Json("Crown fit\nCancelled by the clinic"));
  for (AppointmentDevice* device : {device_.get(), b.get()}) {
    EXPECT_EQ(device->visit(QStringLiteral("today"))->visitStatus, QStringLiteral("arrived"));
    EXPECT_EQ(device->visit(QStringLiteral("next-week"))->visitStatus, QStringLiteral("cancelled"));
  }

  runTask(device_->statuses->undoStatusChange(done.record));
  device_->sync();
  b->sync();
  EXPECT_EQ(serverVisit("next-week").value("visit_status", Json()), Json("scheduled"));
  EXPECT_EQ(serverVisit("next-week").value("notes", Json()), Json("Crown fit"));
  EXPECT_EQ(serverVisit("today").value("visit_status", Json()), Json("arrived"));
  for (AppointmentDevice* device : {device_.get(), b.get()}) {
    EXPECT_EQ(device->visit(QStringLiteral("next-week"))->notes, QStringLiteral("Crown fit"));
    EXPECT_EQ(device->outboxCount(), 0);
  }
}

}  // namespace
}  // namespace qiv::test

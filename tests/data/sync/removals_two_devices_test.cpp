// Two desks of a clinic over the local backend, each with its own encrypted
// store. Desk 1 removes a record; desk 2's page read it before, and its
// member makes a small change there and saves, having pulled the removal
// after its page read, or not yet. A save never brings back a row another
// desk removed, nor lands on it unseen: pulled, the save is refused on the
// desk and its page is told; not yet pulled, the server refuses it, desk 2
// takes the removed row back and tells its member until she has read it.
// Either way the undo of the removal gives back the row as its remover left it.
// And what an archive's question could not list is told: a visit booked on
// desk 2 that desk 1 had not pulled when it archived the patient, asking to
// cancel the visits it listed, stays booked, and desk 1 is told until seen,
// naming the visit.

#include "core/errors/app_error_kind.h"
#include "data/appointments/appointment_rows.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/appointments/offline_appointment_type_repository.h"
#include "data/insurance/offline_payer_contract_repository.h"
#include "data/patients/offline_patient_status_store.h"
#include "data/sync/take_backs.h"
#include "data/team/offline_provider_repository.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

#include <algorithm>

namespace qiv::test {
namespace {

class RemovalsDevice : public PatientDevice {
 public:
  RemovalsDevice(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member,
                 UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    providers = std::make_unique<OfflineProviderRepository>(*db, session, *engine, permissions.get());
    contracts = std::make_unique<OfflinePayerContractRepository>(*db, *engine, session, *permissions);
    types = std::make_unique<OfflineAppointmentTypeRepository>(*db, *engine, session, *permissions);
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    statuses = std::make_unique<OfflinePatientStatusStore>(*db, *engine, session, *permissions);
  }
  ~RemovalsDevice() override {
    stop();
    statuses.reset();
    appointments.reset();
    types.reset();
    contracts.reset();
    providers.reset();
  }

  // One column of the stored row, as text ("" when the row or value is absent).
  QString stored(const QString& table, const QString& id, const QString& column) {
    return run([table, id, column](Connection& c) {
      QString out;
      c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
              {id}, [&out](const ResultRow& r) { out = r.value(0).toText(); });
      return out;
    });
  }
  bool told(const QString& table, const QString& id) {
    const std::vector<take_backs::TakenBack> all = run([](Connection& c) { return take_backs::recent(c); });
    return std::any_of(all.begin(), all.end(), [&](const take_backs::TakenBack& t) {
      return t.table == table && t.rowId == id && t.act == u"changed" && t.cause == u"removed_elsewhere" && !t.seen;
    });
  }

  std::unique_ptr<OfflineProviderRepository> providers;
  std::unique_ptr<OfflinePayerContractRepository> contracts;
  std::unique_ptr<OfflineAppointmentTypeRepository> types;
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflinePatientStatusStore> statuses;
};

using RemovalsTwoDevicesTest = SyncedDeviceFixture<RemovalsDevice>;

template <typename Record>
Record removalsRecordOf(const QList<Record>& all, const QString& id) {
  for (const Record& r : all)
    if (r.id == id) return r;
  throw std::runtime_error("no such record on this desk");
}

using Save = std::function<QCoro::Task<>()>;

struct RemovalRoad {
  const char* name;
  const char* table;
  std::function<void(RemovalsDevice&, const QString& id)> make;
  std::function<void(RemovalsDevice&, const QString& id)> remove;
  // The page reads the record now; what it answers saves its member's small change over what it read.
  std::function<Save(RemovalsDevice&, const QString& id)> openAndChange;
  // The removal's undo on desk 1, where its page offers one.
  std::function<void(RemovalsDevice&, const QString& id)> undo;
  // The column the change writes, as stored before it.
  const char* column;
  QString before;
};

// A server value as the desk's store reads it back.
QString textOf(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

std::vector<RemovalRoad> removalRoads() {
  return {
      {"a provider", "providers",
       [](RemovalsDevice& d, const QString& id) {
         runTask(d.providers->saveProvider(Provider{id, QStringLiteral("Dr Karimi"), QStringLiteral("DDS"), {}, true}));
       },
       [](RemovalsDevice& d, const QString& id) { runTask(d.providers->deleteProvider(id)); },
       [](RemovalsDevice& d, const QString& id) -> Save {
         const Provider opened = removalsRecordOf(runTask(d.providers->getProviders()), id);
         Provider edited = opened;
         edited.title = QStringLiteral("Orthodontist");
         return [&d, edited, opened]() -> QCoro::Task<> { co_await d.providers->saveProviderEdit(edited, opened); };
       },
       [](RemovalsDevice& d, const QString& id) { EXPECT_TRUE(runTask(d.providers->restoreProvider(id))); }, "title",
       QStringLiteral("DDS")},
      {"an insurer's contract", "payer_contracts",
       [](RemovalsDevice& d, const QString& id) {
         PayerContract c;
         c.id = id;
         c.payerId = QStringLiteral("tamin");
         c.payerNameEn = QStringLiteral("Social Security");
         c.payerNameFa = QStringLiteral("تأمین اجتماعی");
         c.patientSharePercent = 30;
         runTask(d.contracts->upsert(c));
       },
       [](RemovalsDevice& d, const QString& id) { runTask(d.contracts->softDelete(id)); },
       [](RemovalsDevice& d, const QString& id) -> Save {
         const PayerContract opened = removalsRecordOf(runTask(d.contracts->getAll()), id);
         PayerContract edited = opened;
         edited.notes = QStringLiteral("Referral letter needed");
         return [&d, edited, opened]() -> QCoro::Task<> { co_await d.contracts->upsertEdit(edited, opened); };
       },
       nullptr, "notes", QString()},
      {"a visit type", "appointment_types",
       [](RemovalsDevice& d, const QString& id) {
         AppointmentType t;
         t.id = id;
         t.code = id;
         t.nameEn = QStringLiteral("Whitening");
         t.nameFa = QStringLiteral("سفید کردن");
         t.defaultMinutes = 45;
         runTask(d.types->saveType(t));
       },
       // The clinic's own type of that code taken off.
       [](RemovalsDevice& d, const QString& id) { runTask(d.types->resetToLibrary(id)); },
       [](RemovalsDevice& d, const QString& id) -> Save {
         const AppointmentType opened = removalsRecordOf(runTask(d.types->getOverrides()), id);
         AppointmentType edited = opened;
         edited.defaultMinutes = 60;
         return [&d, edited, opened]() -> QCoro::Task<> { co_await d.types->saveTypeEdit(edited, opened); };
       },
       nullptr, "default_minutes", QStringLiteral("45")},
  };
}

TEST_F(RemovalsTwoDevicesTest, ASaveNeverBringsBackNorLandsOnARowAnotherDeskRemoved) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  int n = 0;
  for (const bool pulled : {true, false}) {
    for (const RemovalRoad& road : removalRoads()) {
      SCOPED_TRACE(std::string(road.name) +
                   (pulled ? ", desk 2 pulled the removal after its page read" : ", desk 2 not yet pulled"));
      const QString table = QString::fromLatin1(road.table);
      const QString column = QString::fromLatin1(road.column);
      const QString id = QStringLiteral("%1-%2").arg(table).arg(++n);
      road.make(*device_, id);
      device_->sync();
      b->sync();
      const Save save = road.openAndChange(*b, id);
      road.remove(*device_, id);
      device_->sync();
      if (pulled) {
        b->sync();
        EXPECT_THROW(runTask(save()), ChangedElsewhereRefused);
        EXPECT_EQ(b->outboxCount(), 0);
      } else {
        runTask(save());
        b->sync();
        EXPECT_TRUE(b->told(table, id)) << "desk 2 is told its change was not kept";
      }
      const std::optional<Json> server = standIn_->row(table, id);
      ASSERT_TRUE(server);
      EXPECT_EQ(server->value("deleted", Json()), Json(true)) << server->dump();
      EXPECT_EQ(textOf(server->value(road.column, Json())), road.before) << server->dump();
      EXPECT_EQ(b->stored(table, id, QStringLiteral("deleted")), QStringLiteral("1"));
      EXPECT_EQ(b->stored(table, id, column), road.before);
      EXPECT_EQ(b->outboxCount(), 0);
      if (!road.undo) continue;
      road.undo(*device_, id);
      device_->sync();
      b->sync();
      const std::optional<Json> back = standIn_->row(table, id);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->value("deleted", Json()), Json(false)) << back->dump();
      EXPECT_EQ(textOf(back->value(road.column, Json())), road.before) << "as its remover left it";
      for (RemovalsDevice* d : {device_.get(), b.get()}) {
        EXPECT_EQ(d->stored(table, id, QStringLiteral("deleted")), QStringLiteral("0"));
        EXPECT_EQ(d->stored(table, id, column), road.before);
        EXPECT_EQ(d->outboxCount(), 0);
      }
    }
  }
}

// A library visit type the clinic edited and then reset to the library shows
// as the library has it; the next edit of it, on either desk, is the
// clinic's edit anew, never refused as a record removed elsewhere.
TEST_F(RemovalsTwoDevicesTest, ALibraryVisitTypeResetToTheLibraryIsEditedAgain) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  AppointmentType library;
  library.id = AppointmentType::builtInId(QStringLiteral("exam"));
  library.code = QStringLiteral("exam");
  library.nameEn = QStringLiteral("Exam");
  library.nameFa = QStringLiteral("معاینه");
  library.builtIn = true;
  library.defaultMinutes = 30;
  const auto editFromLibrary = [&library, this](RemovalsDevice& d, int minutes) {
    AppointmentType shown = library;
    shown.id = AppointmentType::overrideId(owner_.clinicId, library.code);
    AppointmentType edited = shown;
    edited.defaultMinutes = minutes;
    runTask(d.types->saveTypeEdit(edited, shown));
  };
  const QString id = AppointmentType::overrideId(owner_.clinicId, library.code);
  editFromLibrary(*device_, 40);
  device_->sync();
  b->sync();
  runTask(device_->types->resetToLibrary(library.code));
  device_->sync();
  b->sync();
  for (RemovalsDevice* d : {device_.get(), b.get()}) {
    SCOPED_TRACE(d == b.get() ? "desk 2" : "desk 1");
    const int minutes = d == b.get() ? 50 : 45;
    EXPECT_NO_THROW(editFromLibrary(*d, minutes));
    d->sync();
    EXPECT_EQ(standIn_->row(QStringLiteral("appointment_types"), id)->value("default_minutes", Json()), Json(minutes));
    EXPECT_EQ(standIn_->row(QStringLiteral("appointment_types"), id)->value("deleted", Json()), Json(false));
    runTask(d->types->resetToLibrary(library.code));
    d->sync();
    device_->sync();
    b->sync();
  }
}

// Desk 1's archive question lists the visit it holds; desk 2 books another
// and syncs; desk 1 archives the patient (or marks her "not a patient", which
// asks the same), having pulled that booking after its question read the
// visits, or not yet. Asked to cancel what it listed, desk 1
// is told of the visit it never listed, as a change not kept, naming the
// visit, until its member has read it; kept, the visits stand untold.
TEST_F(RemovalsTwoDevicesTest, AVisitAnArchivesOrNotAPatientsQuestionCouldNotListIsToldAfterThePull) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  const DateTime tomorrow = DateTime::now().add(std::chrono::hours(24)).truncatedToSeconds();
  int slot = 0;
  const auto book = [&tomorrow, &slot](RemovalsDevice& d, const QString& id, const QString& patient) {
    Appointment visit;
    visit.id = id;
    visit.patientId = patient;
    visit.startTime = tomorrow.add(std::chrono::hours(++slot));
    visit.endTime = visit.startTime.add(std::chrono::minutes(30));
    visit.operatoryId = QStringLiteral("Chair 1");
    visit.typeCode = QStringLiteral("checkup");
    visit.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.appointments->saveAppointment(visit));
    return visit;
  };
  struct Case {
    const char* name;
    bool pulled;
    bool cancel;
    const char* status = "archived";  // what the patient is marked
  };
  const Case cases[] = {{"desk 1 pulled the booking after its question read the visits, cancelling", true, true},
                        {"desk 1 not yet pulled, cancelling", false, true},
                        {"desk 1 not yet pulled, keeping the visits", false, false},
                        {"not a patient: desk 1 pulled the booking after its question read the visits, cancelling",
                         true, true, "non_patient"},
                        {"not a patient: desk 1 not yet pulled, cancelling", false, true, "non_patient"},
                        {"not a patient: desk 1 not yet pulled, keeping the visits", false, false, "non_patient"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    Patient reza;
    reza.id = QStringLiteral("p-%1").arg(n);
    reza.firstName = QStringLiteral("Reza");
    reza.lastName = QStringLiteral("Navabi %1").arg(n);
    reza.createdAt = DateTime::now().truncatedToSeconds();
    runTask(device_->patients->savePatient(reza, false));
    const Appointment shown = book(*device_, QStringLiteral("shown-%1").arg(n), reza.id);
    device_->sync();
    b->sync();
    // The question lists the one visit desk 1 holds; desk 2 books another meanwhile.
    const Appointment unseen = book(*b, QStringLiteral("unseen-%1").arg(n), reza.id);
    b->sync();
    if (c.pulled) device_->sync();
    StatusChangeRequest archive{reza.id,
                                QString::fromLatin1(c.status),
                                {},
                                {},
                                std::nullopt,
                                std::nullopt,
                                QStringLiteral("Cancelled: patient archived"),
                                QStringList{shown.id}};
    if (c.cancel) archive.visits.append({shown.id, QStringLiteral("scheduled")});
    runTask(device_->statuses->changeStatus(archive));
    device_->sync();
    b->sync();
    device_->sync();

    EXPECT_EQ(standIn_->row(QStringLiteral("appointments"), shown.id)->value("visit_status", Json()),
              Json(c.cancel ? "cancelled" : "scheduled"));
    EXPECT_EQ(standIn_->row(QStringLiteral("appointments"), unseen.id)->value("visit_status", Json()),
              Json("scheduled"))
        << "the visit no question listed is left as it was booked";
    const std::vector<take_backs::TakenBack> told =
        device_->run([](Connection& conn) { return take_backs::recent(conn); });
    std::vector<take_backs::TakenBack> ofVisits;
    for (const take_backs::TakenBack& t : told)
      if (t.table == u"appointments" && (t.rowId == shown.id || t.rowId == unseen.id)) ofVisits.push_back(t);
    if (!c.cancel) {
      EXPECT_TRUE(ofVisits.empty());
      continue;
    }
    ASSERT_EQ(ofVisits.size(), 1u);
    const take_backs::TakenBack& notice = ofVisits.front();
    EXPECT_EQ(notice.rowId, unseen.id);
    EXPECT_EQ(notice.act, QString::fromLatin1(c.status));
    EXPECT_EQ(notice.cause, QStringLiteral("booked_elsewhere"));
    EXPECT_EQ(notice.patient, reza.firstName + u' ' + reza.lastName);
    EXPECT_EQ(notice.visitAt, std::optional(unseen.startTime));
    EXPECT_FALSE(notice.seen);
    EXPECT_GE(device_->run([](Connection& conn) { return take_backs::unseen(conn); }), 1);
    // Read, it stays read: another pull tells it no more.
    device_->run([](Connection& conn) { take_backs::markSeen(conn); });
    device_->sync();
    EXPECT_EQ(device_->run([](Connection& conn) { return take_backs::unseen(conn); }), 0);
  }
}

}  // namespace
}  // namespace qiv::test

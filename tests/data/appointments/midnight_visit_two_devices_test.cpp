// A visit that runs past midnight holds its chair on both days. One desk books
// 23:30 to 00:30 on a chair; another, offline, books the same chair at 00:00
// the next day. Once both have synced through the local backend, each desk
// raises the double booking the app tells clashes by, and the next day's
// schedule holds the late visit from its first minute, in Tehran's zone at a
// set hour.

#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/device_zone.h"
#include "data/alerts/alert_engine.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/session/clinic_config.h"
#include "support/clock_at_wall_time.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

namespace qiv::test {
namespace {

using std::chrono::minutes;

class BookingDesk : public PatientDevice {
 public:
  BookingDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role), timers(Clock::now()) {
    appointments = std::make_unique<OfflineAppointmentRepository>(*db, *engine, session, *permissions, listeners);
    alerts = std::make_unique<OfflineAlertRepository>(*db, *engine, session);
    AlertEngine::Options o;
    o.timers = &timers;
    o.mutedKinds = [] { return QSet<QString>(); };
    o.worksOn = [](int) { return true; };
    o.overdueDays = [] { return 60; };
    alertEngine = std::make_unique<AlertEngine>(*alerts, *db, session, nullptr, std::move(o));
  }
  ~BookingDesk() override {
    stop();
    alertEngine.reset();
    alerts.reset();
    appointments.reset();
  }
  bool raised(const QString& id) {
    runTask(alertEngine->evaluate());
    for (const Alert& a : runTask(alerts->getAlerts()))
      if (a.id == id && !a.resolvedAt) return true;
    return false;
  }

  VirtualTimers timers;
  AppointmentChangeListeners listeners;
  std::unique_ptr<OfflineAppointmentRepository> appointments;
  std::unique_ptr<OfflineAlertRepository> alerts;
  std::unique_ptr<AlertEngine> alertEngine;
};

class MidnightVisitTest : public SyncedDeviceFixture<BookingDesk> {
 protected:
  void SetUp() override {
    ClinicConfig::instance();
    zone_.emplace("Asia/Tehran");
    clock_.emplace(QTime(21, 0));
    SyncedDeviceFixture<BookingDesk>::SetUp();
    clock_->keepsBackend(*standIn_);
  }
  void TearDown() override {
    SyncedDeviceFixture<BookingDesk>::TearDown();
    clock_.reset();
    zone_.reset();
  }
  std::optional<DeviceZone> zone_;
  std::optional<ClockAtWallTime> clock_;
};

Appointment visitAt(const char* id, const QString& patientId, const DateTime& start, int length) {
  Appointment a;
  a.id = QString::fromLatin1(id);
  a.patientId = patientId;
  a.startTime = start;
  a.endTime = start.add(minutes(length));
  a.operatoryId = QStringLiteral("Chair 1");
  a.createdAt = Clock::now().truncatedToSeconds();
  return a;
}

TEST_F(MidnightVisitTest, AVisitPastMidnightClashesWithTheNextDaysFirstVisitOnBothDesksAndHoldsTheChairFromMidnight) {
  const auto reception = standIn_->addMember(owner_.clinicId, QStringLiteral("front@clinic.test"),
                                             QStringLiteral("front-pass-1"), QStringLiteral("receptionist"));
  auto front = newDevice(QStringLiteral("front"), reception, UserRole::receptionist);
  Patient late;
  late.id = QStringLiteral("p-late");
  late.firstName = QStringLiteral("Sara");
  late.lastName = QStringLiteral("Zand");
  late.createdAt = Clock::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(late, false));
  Patient early = late;
  early.id = QStringLiteral("p-early");
  early.firstName = QStringLiteral("Reza");
  runTask(device_->patients->savePatient(early, false));
  device_->sync();
  front->sync();

  const QDate today = ClinicClock::dateAndTimeOf(Clock::now()).first;
  const Appointment lateVisit = visitAt("a-late", late.id, ClinicClock::instantAt(today, QTime(23, 30)), 60);
  const Appointment firstVisit =
      visitAt("b-first", early.id, ClinicClock::instantAt(today.addDays(1), QTime(0, 0)), 30);
  runTask(device_->appointments->saveAppointment(lateVisit));
  device_->sync();
  // The front desk is offline: it books the next day's first slot without the late visit.
  runTask(front->appointments->saveAppointment(firstVisit));
  const QString clash = owner_.clinicId + QStringLiteral(":double_booked:a-late:b-first");
  EXPECT_FALSE(front->raised(clash));

  front->sync();
  device_->sync();
  for (BookingDesk* desk : {device_.get(), front.get()}) {
    SCOPED_TRACE(desk->session.userId.value_or(QString()).toStdString());
    EXPECT_TRUE(desk->raised(clash)) << "the clash is not told";
    // The next day's schedule holds the late visit from midnight.
    QStringList nextDay;
    for (const Appointment& a :
         runTask(desk->appointments->getAppointmentsForDate(ClinicClock::dayOf(firstVisit.startTime))))
      nextDay << a.id;
    EXPECT_EQ(nextDay, (QStringList{QStringLiteral("a-late"), QStringLiteral("b-first")}));
    QStringList thisDay;
    for (const Appointment& a :
         runTask(desk->appointments->getAppointmentsForDate(ClinicClock::dayOf(lateVisit.startTime))))
      thisDay << a.id;
    EXPECT_EQ(thisDay, QStringList{QStringLiteral("a-late")});
  }
}

}  // namespace
}  // namespace qiv::test

#pragma once

// One device of the clinic for the scheduling tests: the real encrypted
// store, the signed-in member's rights and the appointment repositories over
// a sync engine that never sends while a test runs.

#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/sync_date.h"
#include "data/appointments/offline_appointment_repository.h"
#include "data/appointments/offline_appointment_request_repository.h"
#include "data/appointments/offline_appointment_series_repository.h"
#include "data/appointments/offline_appointment_type_repository.h"
#include "data/appointments/waitlist_visit_hook.h"
#include "data/local/connection.h"
#include "data/local/tables/appointment_requests_table.h"
#include "data/local/tables/appointment_series_table.h"
#include "data/local/tables/appointment_types_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/patients_table.h"
#include "domain/access/access_refused.h"
#include "support/backend/run_task.h"
#include "support/clinic_data_schema.h"
#include "support/offline_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace qiv::test {

using namespace std::chrono_literals;

// Records what the listeners hear; one may be told to fail.
class RecordingListener : public AppointmentChangeListener {
 public:
  explicit RecordingListener(QString name, bool fails = false) : name_(std::move(name)), fails_(fails) {}
  QString name() const override { return name_; }
  QCoro::Task<> onChanged(std::optional<Appointment> previous, Appointment current) override {
    changes.push_back({previous, current});
    if (fails_) throw AppException(QStringLiteral("listener down"));
    co_return;
  }
  QCoro::Task<> onDeleted(Appointment appointment) override {
    deleted.push_back(appointment);
    co_return;
  }
  std::vector<std::pair<std::optional<Appointment>, Appointment>> changes;
  std::vector<Appointment> deleted;

 private:
  QString name_;
  bool fails_;
};

// One device of the clinic, offline: a real encrypted store, the signed-in
// member's rights and a sync engine that never sends while a test runs.
class AppointmentRepositoryTest : public OfflineStoreTest {
 protected:
  void SetUp() override {
    openStore();
    listeners_.add(first_);
    listeners_.add(second_);
    repo_ = std::make_unique<OfflineAppointmentRepository>(*db_, *engine_, session_, *permissions_, listeners_,
                                                           [this](QString plan, int number) -> QCoro::Task<> {
                                                             planSteps.push_back({plan, number});
                                                             co_return;
                                                           });
    series_ = std::make_unique<OfflineAppointmentSeriesRepository>(*db_, *engine_, session_, *permissions_);
    requests_ = std::make_unique<OfflineAppointmentRequestRepository>(*db_, *engine_, session_, *permissions_);
    onStore(*db_, [](Connection& c) {
      c.insert(PatientsCompanion::insert("p1", "Sara", "Ahmadi", "c1", DateTime::local(2024, 1, 1),
                                         DateTime::local(2024, 1, 1)));
    });
  }
  void TearDown() override {
    stopEngine();
    // The store closes first: a write a page started and left running is
    // answered while its repository still exists.
    runTask(db_->close());
    repo_.reset();
    series_.reset();
    requests_.reset();
    engine_.reset();
  }
  AppointmentRow row(const QString& id) {
    return *run([id](Connection& c) { return c.selectOne<AppointmentsTable>("WHERE id = ?", {id}); });
  }
  using OfflineStoreTest::queued;
  std::vector<Json> queued() { return queued(QStringLiteral("appointments")); }
  static Appointment visit(const QString& id, const DateTime& start, const QString& status = "Scheduled") {
    Appointment a;
    a.id = id;
    a.patientId = QStringLiteral("p1");
    a.startTime = start;
    a.endTime = start.add(30min);
    a.operatoryId = QStringLiteral("Chair 1");
    a.status = status;
    a.visitStatus = QStringLiteral("scheduled");
    a.createdAt = start;
    return a;
  }
  void save(const Appointment& a) { runTask(repo_->saveAppointment(a)); }

  const DateTime nine = DateTime::local(2024, 5, 6, 9, 0);
  std::shared_ptr<RecordingListener> first_ = std::make_shared<RecordingListener>("ReminderAutomation", true);
  std::shared_ptr<RecordingListener> second_ = std::make_shared<RecordingListener>("WaitlistVisitHook");
  AppointmentChangeListeners listeners_;
  std::unique_ptr<OfflineAppointmentRepository> repo_;
  std::unique_ptr<OfflineAppointmentSeriesRepository> series_;
  std::unique_ptr<OfflineAppointmentRequestRepository> requests_;
  std::vector<std::pair<QString, int>> planSteps;
};

}  // namespace qiv::test

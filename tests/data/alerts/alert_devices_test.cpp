// Two devices of one clinic raising alerts from the same facts, syncing
// through the local backend on 127.0.0.1: one condition is one row on both,
// and a condition that returns after 30 minutes is raised again once.

#include "support/receipt_print_fixture.h"

#include "data/alerts/alert_engine.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/local/connection.h"
#include "support/backend/run_task.h"
#include "support/store_unit.h"
#include "support/sync/virtual_timers.h"

namespace qiv::test {
namespace {

using std::chrono::hours;
using std::chrono::minutes;

// A device's alert store and engine over the fixture's device.
struct AlertSide {
  AlertSide(ReceiptPrintDevice& device, const DateTime& start) : device(device), timers(start) {
    alerts = std::make_unique<OfflineAlertRepository>(*device.db, *device.engine, device.session);
    AlertEngine::Options o;
    o.timers = &timers;
    o.mutedKinds = [] { return QSet<QString>(); };
    o.worksOn = [](int) { return true; };
    o.overdueDays = [] { return 60; };
    engine = std::make_unique<AlertEngine>(*alerts, *device.db, device.session, nullptr, std::move(o));
  }
  ~AlertSide() {
    engine.reset();
    alerts.reset();
  }
  void exec(const QString& statement) {
    onStore(*device.db, [statement](Connection& c) { c.executeScript(statement); });
  }
  QList<Alert> stored() { return runTask(alerts->getAlerts()); }
  Alert alert(const QString& id) {
    for (const Alert& a : stored())
      if (a.id == id) return a;
    ADD_FAILURE() << "no alert " << id.toStdString();
    return {};
  }
  size_t queuedAlerts() { return device.queued(QStringLiteral("alerts")).size(); }

  ReceiptPrintDevice& device;
  VirtualTimers timers;
  std::unique_ptr<OfflineAlertRepository> alerts;
  std::unique_ptr<AlertEngine> engine;
};

class AlertDevices : public ReceiptPrintFixture {
 protected:
  void TearDown() override {
    a_.reset();
    b_.reset();
    second_.reset();
    ReceiptPrintFixture::TearDown();
  }
  // The same visits reach both stores (their own sync is not under test here).
  void onBoth(const QString& statement) {
    a_->exec(statement);
    b_->exec(statement);
  }
  QString visitRow(const QString& id, const QString& status, const DateTime& start) const {
    return QStringLiteral(
               "INSERT INTO appointments (id, patient_id, start_time, end_time, operatory_id, visit_status, "
               "clinic_id, created_at, updated_at) VALUES ('%1', 'p-1', %2, %3, 'chair-1', '%4', '%5', 1, 1)")
        .arg(id)
        .arg(start.secondsSinceEpoch())
        .arg(start.add(minutes(30)).secondsSinceEpoch())
        .arg(status, owner_.clinicId);
  }

  DateTime start_ = DateTime::now().truncatedToSeconds();
  std::unique_ptr<ReceiptPrintDevice> second_;
  std::unique_ptr<AlertSide> a_, b_;
};

TEST_F(AlertDevices, OneConditionIsOneRowOnBothDevicesAndAReturnIsRaisedOnce) {
  second_ = newDevice(QStringLiteral("second"), owner_);
  a_ = std::make_unique<AlertSide>(*device_, start_);
  b_ = std::make_unique<AlertSide>(*second_, start_);
  const QString id = owner_.clinicId + QStringLiteral(":appointment_cancelled:ap-1");
  onBoth(visitRow(QStringLiteral("ap-1"), QStringLiteral("cancelled"), start_.add(hours(72))));

  // Both raise the condition before either has synced: one id, one row.
  runTask(a_->engine->evaluate());
  runTask(b_->engine->evaluate());
  device_->sync();
  second_->sync();
  device_->sync();
  for (AlertSide* side : {a_.get(), b_.get()}) {
    const auto alerts = side->stored();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].id, id);
    EXPECT_FALSE(alerts[0].resolvedAt);
  }
  ASSERT_TRUE(standIn_->row(QStringLiteral("alerts"), id));

  // The chair is booked again: resolved on the first device, pulled by the second.
  onBoth(visitRow(QStringLiteral("ap-2"), QStringLiteral("scheduled"), start_.add(hours(72))));
  runTask(a_->engine->evaluate());
  device_->sync();
  second_->sync();
  runTask(b_->engine->evaluate());
  EXPECT_EQ(b_->queuedAlerts(), 0u);
  ASSERT_TRUE(b_->alert(id).resolvedAt);

  // The booking goes again 31 minutes later: raised anew, once.
  for (AlertSide* side : {a_.get(), b_.get()}) side->timers.advance(minutes(31));
  onBoth(QStringLiteral("DELETE FROM appointments WHERE id = 'ap-2'"));
  runTask(a_->engine->evaluate());
  device_->sync();
  second_->sync();
  runTask(b_->engine->evaluate());
  EXPECT_EQ(b_->queuedAlerts(), 0u);  // the pulled raising stands
  const Alert there = b_->alert(id), here = a_->alert(id);
  EXPECT_FALSE(there.resolvedAt);
  EXPECT_EQ(there.raisedAt, here.raisedAt);
  EXPECT_EQ(here.raisedAt, start_.add(minutes(31)).toLocal());
  EXPECT_EQ(standIn_->rows(QStringLiteral("alerts")).size(), 1);
}

}  // namespace
}  // namespace qiv::test

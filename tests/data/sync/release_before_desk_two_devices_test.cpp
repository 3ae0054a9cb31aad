// Two desks of a clinic over the local backend, in Tehran's zone, one of them
// still on the release before this one: its client names no release, and it
// sends the row it holds whole, stamped by its own clock (minutes off) or by
// none. Desk 2, on this release, changes or removes the row and syncs; desk 1,
// not having pulled that change, sends its whole row from its older copy. The
// server judges such a row by its stamp, as that release's server did, and
// never lets it bring back a removed row with its edit: the other desk's
// change stands on the server and both desks, and desk 1 takes the server's
// row and tells its member.

#include "core/utils/device_zone.h"
#include "data/alerts/offline_patient_alert_repository.h"
#include "data/ledger/offline_payment_request_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/payment_requests_table.h"
#include "data/sync/sync_clock.h"
#include "data/sync/take_backs.h"
#include "domain/ledger/payment_request_rules.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

#include <algorithm>

namespace qiv::test {
namespace {

class ReleaseDesk : public PatientDevice {
 public:
  ReleaseDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role,
              int clientRelease = BackendConfig{}.clientRelease)
      : PatientDevice(storePath, standIn, member, role, clientRelease) {
    requests = std::make_unique<OfflinePaymentRequestRepository>(*db, *engine, session, *permissions);
    alerts = std::make_unique<OfflinePatientAlertRepository>(*db, *engine, session, *permissions);
  }
  ~ReleaseDesk() override {
    stop();
    alerts.reset();
    requests.reset();
  }

  // One column of the stored row, as text ("" when the row or value is absent).
  QString stored(const QString& table, const QString& id, const QString& column) {
    return run([table, id, column](Connection& c) {
      QString out;
      c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
              {id}, [&out](const ResultRow& r) { out = r.isNull(0) ? QString() : r.value(0).toText(); });
      return out;
    });
  }
  bool told(const QString& table, const QString& id) {
    const std::vector<take_backs::TakenBack> all = run([](Connection& c) { return take_backs::recent(c); });
    return std::any_of(all.begin(), all.end(),
                       [&](const take_backs::TakenBack& t) { return t.table == table && t.rowId == id && !t.seen; });
  }
  // What the release before queued for a save: the row as this desk holds
  // it, changed, whole, with its own stamp (or none).
  template <typename Table>
  void queueWhole(const QString& id, std::function<void(typename Table::Row&)> change, bool stamped) {
    auto row = *run([id](Connection& c) { return c.selectOne<Table>(QStringLiteral("WHERE id = ?"), {id}); });
    change(row);
    row.updatedAt = SyncClock::now();
    Json payload = row.toWire();
    if (!stamped) payload.erase("updated_at");
    runTask(engine->enqueueUpsert(QString::fromLatin1(Table::sqlName), id, payload,
                                  [row](Connection& c) { c.insertOrUpdate(row); }));
  }

  std::unique_ptr<OfflinePaymentRequestRepository> requests;
  std::unique_ptr<OfflinePatientAlertRepository> alerts;
};

class ReleaseBeforeDeskTwoDevicesTest : public SyncedDeviceFixture<ReleaseDesk> {
 protected:
  void TearDown() override {
    SyncClock::setOffset(std::nullopt);
    SyncedDeviceFixture<ReleaseDesk>::TearDown();
  }
};

// How the release before's desk stamps its whole row.
enum class Stamp { minutesSlow, minutesFast, none };

struct OlderRoad {
  const char* name;
  const char* table;
  std::function<void(ReleaseDesk&, const QString& id)> make;
  // Desk 2's change, on this release.
  std::function<void(ReleaseDesk&, const QString& id)> other;
  // Desk 1's change of the row as it holds it, queued whole.
  std::function<void(ReleaseDesk&, const QString& id, bool stamped)> stale;
  Stamp stamp;
  // What the server and both desks hold afterwards (as the desks' stores read it).
  std::vector<std::pair<const char*, QString>> stands;
};

// A server value as the desk's store reads it back.
QString olderTextOf(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

std::vector<OlderRoad> olderRoads() {
  const auto makeRequest = [](ReleaseDesk& d, const QString& id) {
    PaymentRequest r;
    r.id = id;
    r.patientId = QStringLiteral("p-1");
    r.amount = Money::fromReal(1500000);
    r.reference = QStringLiteral("PR-") + id.right(6).toUpper();
    r.createdAt = DateTime::now().truncatedToSeconds();
    runTask(d.requests->save(r));
  };
  const auto cancelRequest = [](ReleaseDesk& d, const QString& id) {
    PaymentRequest r = *runTask(d.requests->getById(id));
    r.status = kRequestCancelled;
    runTask(d.requests->save(r));
  };
  const auto markPaid = [](ReleaseDesk& d, const QString& id, bool stamped) {
    d.queueWhole<PaymentRequestsTable>(
        id,
        [](PaymentRequestRow& r) {
          r.status = kRequestPaid;
          r.paidAt = DateTime::now().truncatedToSeconds();
        },
        stamped);
  };
  const auto makeAllergy = [](ReleaseDesk& d, const QString& id) {
    runTask(d.alerts->saveAlert(PatientAlert{id, QStringLiteral("p-1"), QStringLiteral("Allergy: penicillin"),
                                             QStringLiteral("warning"), DateTime::now().truncatedToSeconds()}));
  };
  const auto noteLatex = [](ReleaseDesk& d, const QString& id) {
    for (PatientAlert a : runTask(d.alerts->getAlertsForPatient(QStringLiteral("p-1"))))
      if (a.id == id) {
        a.label = QStringLiteral("Allergy: penicillin, latex");
        runTask(d.alerts->saveAlert(a));
      }
  };
  const auto removeAllergy = [](ReleaseDesk& d, const QString& id) { runTask(d.alerts->deleteAlert(id)); };
  const auto raiseSeverity = [](ReleaseDesk& d, const QString& id, bool stamped) {
    d.queueWhole<PatientAlertsTable>(
        id, [](PatientAlertRow& a) { a.severity = QStringLiteral("critical"); }, stamped);
  };
  return {
      {"a payment request cancelled since, marked paid from a copy four minutes slow",
       "payment_requests",
       makeRequest,
       cancelRequest,
       markPaid,
       Stamp::minutesSlow,
       {{"status", QStringLiteral("cancelled")}, {"paid_at", QString()}}},
      {"a payment request cancelled since, marked paid by a desk that stamps no write",
       "payment_requests",
       makeRequest,
       cancelRequest,
       markPaid,
       Stamp::none,
       {{"status", QStringLiteral("cancelled")}, {"paid_at", QString()}}},
      {"a patient's allergy note changed since, its severity raised from a copy four minutes slow",
       "patient_alerts",
       makeAllergy,
       noteLatex,
       raiseSeverity,
       Stamp::minutesSlow,
       {{"label", QStringLiteral("Allergy: penicillin, latex")}, {"severity", QStringLiteral("warning")}}},
      {"a patient's allergy note changed since, its severity raised by a desk that stamps no write",
       "patient_alerts",
       makeAllergy,
       noteLatex,
       raiseSeverity,
       Stamp::none,
       {{"label", QStringLiteral("Allergy: penicillin, latex")}, {"severity", QStringLiteral("warning")}}},
      // Its clock runs ahead: the stamp alone would let the copy through.
      {"an allergy alert removed since, edited from a copy three minutes fast",
       "patient_alerts",
       makeAllergy,
       removeAllergy,
       raiseSeverity,
       Stamp::minutesFast,
       {{"deleted", QStringLiteral("1")}, {"severity", QStringLiteral("warning")}}},
      {"an allergy alert removed since, edited by a desk that stamps no write",
       "patient_alerts",
       makeAllergy,
       removeAllergy,
       raiseSeverity,
       Stamp::none,
       {{"deleted", QStringLiteral("1")}, {"severity", QStringLiteral("warning")}}},
  };
}

TEST_F(ReleaseBeforeDeskTwoDevicesTest, ItsStaleOrStamplessWholeRowNeverLandsOverAChangeSinceAndItIsTold) {
  DeviceZone tehran("Asia/Tehran");
  // Desk 1 stays on the release before: its writes say no release.
  auto older =
      std::make_unique<ReleaseDesk>(dir_.filePath(QStringLiteral("older.db")), *standIn_, owner_, UserRole::owner, 0);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  runTask(device_->patients->savePatient(sara, false));
  device_->sync();
  int n = 0;
  for (const OlderRoad& road : olderRoads()) {
    SCOPED_TRACE(road.name);
    const QString table = QString::fromLatin1(road.table);
    const QString id = QStringLiteral("%1-%2").arg(table).arg(++n);
    road.make(*device_, id);
    device_->sync();
    older->sync();
    ASSERT_FALSE(older->stored(table, id, QStringLiteral("id")).isEmpty()) << "desk 1 holds the row";
    road.other(*device_, id);
    device_->sync();
    {
      const Micros off =
          road.stamp == Stamp::minutesFast ? -Micros(std::chrono::minutes(3)) : Micros(std::chrono::minutes(4));
      SyncClock::setOffset(road.stamp == Stamp::none ? std::nullopt : std::optional(off));
      road.stale(*older, id, road.stamp != Stamp::none);
      older->sync();
      SyncClock::setOffset(std::nullopt);
    }
    older->sync();
    device_->sync();

    const std::optional<Json> server = standIn_->row(table, id);
    ASSERT_TRUE(server);
    for (const auto& [column, value] : road.stands) {
      EXPECT_EQ(olderTextOf(server->value(column, Json())), value) << column << " on the server: " << server->dump();
      EXPECT_EQ(older->stored(table, id, QString::fromLatin1(column)), value) << column << " on desk 1";
      EXPECT_EQ(device_->stored(table, id, QString::fromLatin1(column)), value) << column << " on desk 2";
    }
    EXPECT_TRUE(older->told(table, id)) << "desk 1 is told its change was not kept";
    EXPECT_EQ(older->outboxCount(), 0);
    EXPECT_EQ(device_->outboxCount(), 0);
  }
}

}  // namespace
}  // namespace qiv::test

// The alert engine's full pass over a large clinic: 50,000 patients, 60,000
// visits over a year around today, 5,000 medical warnings, 1,000 urgent
// requests and 2,000 support threads in the encrypted store (the readers of
// other parts' tables join as they land). Two goals, each against a plain
// read of the same rows the readers select, interleaved in the same run:
// - the first pass, which raises every alert (all inserts, each queued);
// - a steady pass over the unchanged clinic, which must write nothing.
#include "data/alerts/alert_engine.h"
#include "data/alerts/offline_alert_repository.h"
#include "data/local/connection.h"
#include "data/local/tables/alerts_table.h"
#include "data/local/tables/appointment_requests_table.h"
#include "data/local/tables/appointments_table.h"
#include "data/local/tables/patient_alerts_table.h"
#include "data/local/tables/support_messages_table.h"
#include "data/local/tables/support_tickets_table.h"

#include "bench_goal.h"
#include "bench_patients.h"

#include <benchmark/benchmark.h>

namespace qiv::bench {
namespace {

using namespace std::chrono_literals;

constexpr int kPatients = 50000;
constexpr int kVisits = 60000;
constexpr int kWarnings = 5000;
constexpr int kRequests = 1000;
constexpr int kThreads = 2000;

struct AlertClinic {
  BenchDevice device;
  DateTime now = DateTime::now().truncatedToSeconds();
  std::unique_ptr<OfflineAlertRepository> alerts;
  std::unique_ptr<AlertEngine> engine;

  AlertClinic() {
    device.fillRoster(kPatients);
    const QString clinic = device.session.clinicId;
    const DateTime first = now.subtract(std::chrono::hours(24 * 180));
    std::vector<AppointmentsCompanion> visits;
    visits.reserve(kVisits);
    // 165 a day over a year around today, on ten chairs; one in 23 cancelled.
    for (int i = 0; i < kVisits; ++i) {
      const DateTime start = first.add(std::chrono::minutes(int64_t(i) * 8 + (i % 10) * 3));
      auto row = AppointmentsCompanion::insert(QStringLiteral("v%1").arg(i), QStringLiteral("r-%1").arg(i % kPatients),
                                               start, start.add(45min), QStringLiteral("Chair %1").arg(i % 10 + 1),
                                               clinic, start, start);
      if (i % 23 == 0) row.visitStatus = QStringLiteral("cancelled");
      visits.push_back(row);
    }
    std::vector<PatientAlertsCompanion> warnings;
    for (int i = 0; i < kWarnings; ++i)
      warnings.push_back(PatientAlertsCompanion::insert(QStringLiteral("w%1").arg(i),
                                                        QStringLiteral("r-%1").arg(i * 10 % kPatients),
                                                        QStringLiteral("Warning %1").arg(i % 7), now, clinic, now));
    std::vector<AppointmentRequestsCompanion> requests;
    for (int i = 0; i < kRequests; ++i) {
      auto row = AppointmentRequestsCompanion::insert(QStringLiteral("q%1").arg(i), QStringLiteral("r-%1").arg(i * 37),
                                                      now.subtract(std::chrono::minutes(i)), clinic, now);
      row.priority = QStringLiteral("urgent");
      row.reason = QStringLiteral("Pain");
      requests.push_back(row);
    }
    std::vector<SupportTicketsCompanion> tickets;
    std::vector<SupportMessagesCompanion> messages;
    for (int i = 0; i < kThreads; ++i) {
      const DateTime sent = now.subtract(std::chrono::hours(i % 400));
      auto ticket = SupportTicketsCompanion::insert(QStringLiteral("t%1").arg(i), clinic,
                                                    QStringLiteral("Ticket %1").arg(i), sent, sent, sent);
      ticket.number = i + 1;
      tickets.push_back(ticket);
      for (int m = 0; m < 2; ++m) {
        auto message = SupportMessagesCompanion::insert(QStringLiteral("m%1-%2").arg(i).arg(m), clinic,
                                                        QStringLiteral("t%1").arg(i), QStringLiteral("Text"),
                                                        sent.subtract(std::chrono::minutes(1 - m)), sent);
        message.side = m == 1 ? QStringLiteral("team") : QStringLiteral("clinic");
        messages.push_back(message);
      }
    }
    device.run([&](Connection& c) {
      c.transaction([&](Connection& t) {
        for (const auto& r : visits) t.insert(r);
        for (const auto& r : warnings) t.insert(r);
        for (const auto& r : requests) t.insert(r);
        for (const auto& r : tickets) t.insert(r);
        for (const auto& r : messages) t.insert(r);
      });
      return 0;
    });
    alerts = std::make_unique<OfflineAlertRepository>(*device.db, *device.engine, device.session);
    AlertEngine::Options options;
    options.mutedKinds = [] { return QSet<QString>(); };
    options.worksOn = [](int) { return true; };
    options.overdueDays = [] { return 60; };
    engine = std::make_unique<AlertEngine>(*alerts, *device.db, device.session, nullptr, std::move(options));
  }

  void forgetAlerts() {
    device.run([](Connection& c) {
      c.executeScript(QStringLiteral("DELETE FROM alerts; DELETE FROM alert_receipts; DELETE FROM outbox_entries;"));
      return 0;
    });
  }
  int alertCount() {
    return int(device.run([](Connection& c) {
      return c.scalar(QStringLiteral("SELECT COUNT(*) FROM alerts WHERE resolved_at IS NULL")).toInteger();
    }));
  }
  int queuedCount() {
    return int(device.run(
        [](Connection& c) { return c.scalar(QStringLiteral("SELECT COUNT(*) FROM outbox_entries")).toInteger(); }));
  }

  // The rows the readers select, read plainly: what a pass cannot do without.
  void plainRead() {
    const QString clinic = device.session.clinicId;
    const qint64 t = now.secondsSinceEpoch();
    benchmark::DoNotOptimize(device.run([clinic, t](Connection& c) {
      qint64 n = 0;
      n += qint64(c.selectRows<AppointmentsTable>(
                       QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND visit_status = 'cancelled' AND "
                                      "start_time > ? AND start_time < ?"),
                       {clinic, t - 3600, t + 15 * 86400})
                      .size());
      n += qint64(c.selectRows<AppointmentsTable>(
                       QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND start_time >= ? AND start_time < ?"),
                       {clinic, t - 86400, t + 4 * 86400})
                      .size());
      n += qint64(
          c.selectRows<AppointmentRequestsTable>(
               QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND priority = 'urgent' AND status = 'waiting'"),
               {clinic})
              .size());
      n += qint64(
          c.selectRows<PatientAlertsTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ?"), {clinic}).size());
      n += qint64(
          c.selectRows<SupportMessagesTable>(QStringLiteral("WHERE deleted = 0 AND clinic_id = ? AND created_at >= ?"),
                                             {clinic, t - 7 * 86400})
              .size());
      n += qint64(c.selectRows<SupportTicketsTable>(QStringLiteral("WHERE deleted = 0")).size());
      n += qint64(c.selectRows<AlertRowsTable>(QStringLiteral("WHERE deleted = 0")).size());
      return n;
    }));
  }
  void pass() { runTask(engine->evaluate(), std::chrono::minutes(10)); }
};

AlertClinic& clinic() {
  static AlertClinic c;
  return c;
}

// The pass after sign-in on a device with no alerts yet: every alert raised
// and queued in one unit. Goal: under 450 ms (measured 149 ms, 134-178,
// release, cores 0-1, load about 23 on 15 cores: about 3 times that).
void firstPass() {
  AlertClinic& c = clinic();
  // Each timed pass starts from a device with no alerts, made untimed.
  const Paired paired = interleaveSpans(
      5,
      [&] {
        c.forgetAlerts();
        return secondsOf([&] { c.pass(); });
      },
      [&] { c.plainRead(); });
  const int raised = c.alertCount();
  report({QStringLiteral("alert engine first pass, %1 alerts raised").arg(raised), millis(paired.subject),
          millis(paired.baseline), ratioText(paired.ratio), QStringLiteral("< 450 ms on two cores, alerts raised"),
          paired.subject.median < 0.450 && raised > 1000});
}
QIV_BENCH_GOAL(firstPass);

// The pass every table change and every ten minutes run: over an unchanged
// clinic it reads, reconciles and writes nothing. Goal: under 400 ms and at
// most eight times the plain read (the pass also maps every stored alert,
// runs the rules and compares each draft with its alert).
void steadyPass() {
  AlertClinic& c = clinic();
  c.forgetAlerts();
  c.pass();
  const int queued = c.queuedCount();
  const Paired paired = interleave(
      11, [&] { c.pass(); }, [&] { c.plainRead(); });
  const bool wroteNothing = c.queuedCount() == queued;
  report({QStringLiteral("alert engine steady pass, nothing to write"), millis(paired.subject), millis(paired.baseline),
          ratioText(paired.ratio), QStringLiteral("< 400 ms and < 8x the read on two cores, no write"),
          wroteNothing && paired.subject.median < 0.4 && paired.ratio.median < 8.0});
}
QIV_BENCH_GOAL(steadyPass);

}  // namespace
}  // namespace qiv::bench

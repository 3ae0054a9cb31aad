// The communication log as its page reads it: a page of 101 entries (the
// hundred shown and the one that says more exist) out of 100,000, newest
// first, at the top and 50,000 entries deep, with "Failed only" off and on;
// each against a plain indexed read of the same rows in the same run.

#include "bench_goal.h"
#include "bench_patients.h"

#include "data/local/connection.h"
#include "data/messaging/offline_communication_log_repository.h"

namespace qiv::bench {
namespace {

constexpr int kEntries = 100000;
constexpr int kPage = 101;

struct LogDevice {
  BenchDevice device;
  std::unique_ptr<OfflineCommunicationLogRepository> log;

  LogDevice() {
    device.fillRoster(2000);
    log = std::make_unique<OfflineCommunicationLogRepository>(*device.db, *device.engine, device.session,
                                                              *device.permissions);
    const QString clinic = device.session.clinicId;
    const DateTime newest = DateTime::fromMillisecondsSinceEpoch(1734400000000);
    device.run([&](Connection& c) {
      c.transaction([&](Connection& t) {
        for (int i = 0; i < kEntries; ++i) {
          // Two entries a second, so that pages meet equal sent times; one in ten failed.
          auto row = CommunicationLogCompanion::insert(QStringLiteral("log-%1").arg(i, 6, 10, QChar(u'0')),
                                                       QStringLiteral("r-%1").arg(i % 2000), QStringLiteral("sms"),
                                                       newest.subtract(std::chrono::seconds(i / 2)), clinic, newest);
          row.subject = QStringLiteral("Appointment reminder");
          row.body = QStringLiteral("Your visit is tomorrow at 9:30. Reply to this number to change it.");
          row.status = i % 10 == 3 ? QStringLiteral("failed") : QStringLiteral("sent");
          row.createdBy = QStringLiteral("u-owner");
          t.insert(row);
        }
      });
      return 0;
    });
  }

  // The entry a page starts after: the newest-first entry at `depth` (none: the top).
  std::optional<std::pair<DateTime, QString>> cursorAt(int depth) {
    if (depth == 0) return std::nullopt;
    return device.run([depth](Connection& c) {
      std::pair<DateTime, QString> at;
      c.query(QStringLiteral("SELECT sent_at, id FROM communication_log ORDER BY sent_at DESC, id DESC LIMIT 1 "
                             "OFFSET ?"),
              {qint64(depth - 1)}, [&at](const ResultRow& r) {
                at = {DateTime::fromMillisecondsSinceEpoch(r.integer(0) * 1000), r.text(1)};
              });
      return at;
    });
  }
};

LogDevice& logDevice() {
  static LogDevice device;
  return device;
}

void pageOf(int depth, bool failedOnly) {
  LogDevice& d = logDevice();
  const auto cursor = d.cursorAt(depth);
  std::optional<DateTime> before;
  std::optional<QString> beforeId;
  if (cursor) {
    before = cursor->first;
    beforeId = cursor->second;
  }
  qsizetype shown = 0;
  qsizetype plain = 0;
  const Paired paired = interleave(
      25, [&] { shown += runTask(d.log->getRecent(before, beforeId, failedOnly, kPage)).size(); },
      [&] {
        plain += d.device.run([&](Connection& c) {
          QString sql = QStringLiteral("SELECT * FROM communication_log WHERE deleted = 0");
          SqlParams params;
          if (failedOnly) sql += QStringLiteral(" AND status = 'failed'");
          if (before) {
            const qint64 at = before->secondsSinceEpoch();
            sql += QStringLiteral(" AND sent_at <= ? AND (sent_at < ? OR id < ?)");
            params = {at, at, *beforeId};
          }
          sql += QStringLiteral(" ORDER BY sent_at DESC, id DESC LIMIT 101");
          qsizetype rows = 0;
          c.query(sql, params, [&rows](const ResultRow& r) { rows += r.text(0).isEmpty() ? 0 : 1; });
          return rows;
        });
      });
  if (shown != plain) qFatal("the page and the plain read differ: %lld / %lld", qlonglong(shown), qlonglong(plain));
  report({QStringLiteral("communication log page of 101, 100,000 entries, %1%2")
              .arg(depth == 0 ? QStringLiteral("first page") : QStringLiteral("50,000 deep"),
                   failedOnly ? QStringLiteral(", failed only") : QString()),
          millis(paired.subject), millis(paired.baseline), ratioText(paired.ratio),
          // The page also joins each entry's patient for the name and builds the entries.
          QStringLiteral("< 15 ms and < 8x the plain indexed read"),
          paired.subject.median < 0.015 && paired.ratio.median < 8});
}

void firstPage() { pageOf(0, false); }
void firstPageFailedOnly() { pageOf(0, true); }
void deepPage() { pageOf(50000, false); }
void deepPageFailedOnly() { pageOf(50000, true); }
QIV_BENCH_GOAL(firstPage);
QIV_BENCH_GOAL(firstPageFailedOnly);
QIV_BENCH_GOAL(deepPage);
QIV_BENCH_GOAL(deepPageFailedOnly);

}  // namespace
}  // namespace qiv::bench

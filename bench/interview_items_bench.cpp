/*
 * Measures what the table's row reader costs over hand-written SQLite calls when it loads full
 * interview items. makeItems builds the rows, which are inserted once into a temporary store, and
 * then selectRows and rawRead load the whole table in alternating order. Each result is compared
 * with the rows that were written, outside the timed span, so neither side can gain by skipping
 * columns. The verdict is the median of the per-turn rates.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/interview_items_table.h"

#include "bench_goal.h"

#include <sqlite3.h>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

// The interview report and the review queue read a patient's interview items,
// 45 columns each, through the table's row reader: 10,000 of them from the
// app's own encrypted store, against the same statement stepped on the raw
// connection and mapped by hand, in the same run, turn by turn.

namespace qiv::bench {
namespace {

// Builds n rows whose values depend only on i, so every run stores the same data. Twenty items
// share an interview and forty a patient: item 45 belongs to interview-2 and patient-1, has run-2
// because it is odd, and counts as reviewed because 45 divides by 3. Fields not named here keep
// their defaults, which leaves a mix of null and filled columns to read.
std::vector<InterviewItemRow> makeItems(int n) {
  std::vector<InterviewItemRow> rows;
  rows.reserve(size_t(n));
  // A whole second on purpose of the comparison: rawRead rebuilds times from a column of seconds,
  // so a fraction of a second here would not come back and the rows would differ.
  const DateTime at = DateTime::fromMillisecondsSinceEpoch(1734400000000);
  for (int i = 0; i < n; ++i) {
    // The review mode, reviewer and review time are filled together with the confirmed status, or
    // all left null.
    const bool reviewed = i % 3 == 0;
    rows.push_back(InterviewItemRow{
        .id = QStringLiteral("interview-%1:attr.%2").arg(i / 20).arg(i),
        .interviewId = QStringLiteral("interview-%1").arg(i / 20),
        .patientId = QStringLiteral("patient-%1").arg(i / 40),
        .kind = i % 10 ? QStringLiteral("fact") : QStringLiteral("check"),
        .runId = i % 2 ? std::optional<QString>(QStringLiteral("run-%1").arg(i / 20)) : std::nullopt,
        .category = QStringLiteral("medical"),
        .attr = QStringLiteral("cond.item%1").arg(i % 50),
        .attrKind = QStringLiteral("state"),
        .valueJson = QStringLiteral("{\"answer\":\"yes\",\"text\":\"since %1\"}").arg(2000 + i % 24),
        .itemText = QStringLiteral("Takes a blood thinner since %1").arg(2000 + i % 24),
        .polarity = QStringLiteral("present"),
        .examinable = i % 7 == 0,
        .weight = 1 + i % 3,
        .redFlag = i % 13 == 0,
        .conflictsWithJson = QStringLiteral("[]"),
        .queueReason = i % 5 ? std::nullopt : std::optional<QString>(QStringLiteral("conflict")),
        .novelty = QStringLiteral("new"),
        .source = QStringLiteral("patient_form"),
        .sourceRefJson = QStringLiteral("{\"turn\":\"t-%1\",\"question\":\"q.%2\"}").arg(i / 20).arg(i % 50),
        .recordedAt = at,
        .observedAt = at,
        .status = reviewed ? QStringLiteral("confirmed") : QStringLiteral("unreviewed"),
        .reviewMode = reviewed ? std::optional<QString>(QStringLiteral("item")) : std::nullopt,
        .reviewedBy = reviewed ? std::optional<QString>(QStringLiteral("user-1")) : std::nullopt,
        .reviewedAt = reviewed ? std::optional<DateTime>(at) : std::nullopt,
        .meaningJson = i % 4 ? std::nullopt : std::optional<QString>(QStringLiteral("{\"text\":\"anticoagulant\"}")),
        .settlesJson = QStringLiteral("[]"),
        .createdAt = at,
        .clinicId = QStringLiteral("clinic-1"),
        .updatedAt = at,
    });
  }
  return rows;
}

// The 45 columns read as the row reader reads them, by hand.
std::vector<InterviewItemRow> rawRead(Connection& c) {
  std::vector<InterviewItemRow> rows;
  sqlite3_stmt* s = nullptr;
  // The indexes below are positions in SELECT *, 0 to 44, so they depend on the order of the
  // table's columns. A column added or moved in the table means renumbering every read after it.
  sqlite3_prepare_v2(c.handle(), "SELECT * FROM \"interview_items\"", -1, &s, nullptr);
  // Copies the bytes into a QString, which is needed because SQLite's pointer only lasts until the
  // next step or the finalize.
  const auto text = [s](int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
  };
  // Asked before the value is read, since SQLite does not define a column's type once reading has
  // converted it.
  const auto null = [s](int i) { return sqlite3_column_type(s, i) == SQLITE_NULL; };
  const auto optText = [&](int i) { return null(i) ? std::nullopt : std::optional(text(i)); };
  // The column holds seconds and the factory takes microseconds, hence the factor: a stored
  // 1734400000 becomes 1734400000000000.
  const auto time = [s](int i) { return DateTime::fromMicrosecondsSinceEpoch(sqlite3_column_int64(s, i) * 1000000); };
  const auto optTime = [&](int i) { return null(i) ? std::nullopt : std::optional(time(i)); };
  const auto flag = [s](int i) { return sqlite3_column_int64(s, i) != 0; };
  // Any result but a row ends the loop, an error as much as the end of the table. A read cut short
  // this way is caught by the size test in the caller's check.
  while (sqlite3_step(s) == SQLITE_ROW) {
    rows.push_back(InterviewItemRow{.id = text(0),
                                    .interviewId = text(1),
                                    .patientId = text(2),
                                    .kind = text(3),
                                    .runId = optText(4),
                                    .category = optText(5),
                                    .attr = text(6),
                                    .attrKind = text(7),
                                    .valueJson = text(8),
                                    .itemText = text(9),
                                    .polarity = text(10),
                                    .examinable = flag(11),
                                    .weight = sqlite3_column_int64(s, 12),
                                    .redFlag = flag(13),
                                    .conflictsWithJson = text(14),
                                    .queueReason = optText(15),
                                    .novelty = optText(16),
                                    .changedFrom = optText(17),
                                    .source = text(18),
                                    .sourceRefJson = text(19),
                                    .recordedAt = time(20),
                                    .observedAt = optTime(21),
                                    .eventAt = optTime(22),
                                    .eventPrecision = optText(23),
                                    .status = text(24),
                                    .rejectReason = optText(25),
                                    .reviewMode = optText(26),
                                    .reviewedBy = optText(27),
                                    .reviewedAt = optTime(28),
                                    .originalJson = optText(29),
                                    .detail = optText(30),
                                    .meaningJson = optText(31),
                                    .meaningBy = optText(32),
                                    .meaningHash = optText(33),
                                    .expandedJson = optText(34),
                                    .expandedHash = optText(35),
                                    .settlesJson = text(36),
                                    .supersededBy = optText(37),
                                    .archivedAt = optTime(38),
                                    .filedTo = optText(39),
                                    .tombstone = flag(40),
                                    .createdAt = time(41),
                                    .clinicId = text(42),
                                    .updatedAt = time(43),
                                    .deleted = flag(44)});
  }
  // Part of the timed span, like the prepare. A statement left open would also keep hold of the
  // connection when it is closed.
  sqlite3_finalize(s);
  return rows;
}

// Each side is timed on the database thread, from the statement to the last
// row mapped, so the hop to that thread and back adds its noise to neither.
// Goal: the row reader reads at least 0.8 of the raw rate.
void readInterviewItems() {
  // Declared before the database, so it is destroyed after it and the folder is removed once the
  // store is gone.
  QTemporaryDir dir;
  AppDatabase db([p = dir.filePath("bench.db")]() -> QCoro::Task<ConnectionSetup> {
    co_return ConnectionSetup{p, "bench-key"};
  });
  const auto rows = makeItems(10000);
  // One transaction for all the inserts, which spares a commit for each row. waitFor blocks until
  // it is done, so taking rows by reference is sound.
  QCoro::waitFor(db.transaction([&rows](Connection& c) {
    for (const auto& row : rows) c.insert(row);
  }));
  // The size is tested first, so the two indexes exist when they are read. Row 7 is unreviewed and
  // row 9999 reviewed, so the review columns are compared both null and filled. Rows are matched
  // by position, so both reads have to return them in the order they were inserted. A mismatch
  // ends the process instead of reporting a rate.
  const auto check = [&rows](const std::vector<InterviewItemRow>& read) {
    if (read.size() != rows.size() || read[7] != rows[7] || read[9999] != rows[9999]) qFatal("read back differs");
  };
  const auto layer = [&] {
    return QCoro::waitFor(db.run([&](Connection& c) {
      // Declared outside the timed call, as in the raw side below, so checking and freeing the
      // rows is left out of the time.
      std::vector<InterviewItemRow> read;
      const double seconds = secondsOf([&] { read = c.selectRows<InterviewItemsTable>(); });
      check(read);
      return seconds;
    }));
  };
  const auto raw = [&] {
    return QCoro::waitFor(db.run([&](Connection& c) {
      std::vector<InterviewItemRow> read;
      const double seconds = secondsOf([&] { read = rawRead(c); });
      check(read);
      return seconds;
    }));
  };
  std::vector<double> layerSeconds, rawSeconds, rates;
  // Turn -1 is run and then dropped, leaving 31 measured turns. The sides swap order each turn, so
  // neither always reads just after the other: even turns start with the row reader, and odd ones
  // with the raw read, as does the warm-up, since -1 % 2 is -1 in C++.
  for (int i = -1; i < 31; ++i) {  // the first turn warms the page cache
    double l = 0, r = 0;
    if (i % 2 == 0) {
      l = layer();
      r = raw();
    } else {
      r = raw();
      l = layer();
    }
    if (i < 0) continue;
    layerSeconds.push_back(l);
    rawSeconds.push_back(r);
    // Raw time over reader time, so 1.0 means equal speed and a slower reader gives less: 40 ms
    // raw against 50 ms through the reader is 0.8, which just meets the goal. Dividing within a
    // turn lets a slowdown that hits both reads cancel out.
    rates.push_back(r / l);
  }
  const Spread rate = spreadOf(rates);
  report({QStringLiteral("store: read 10,000 interview items (45 columns)"), millis(spreadOf(layerSeconds)),
          millis(spreadOf(rawSeconds)), ratioText(rate) + QStringLiteral(" of the raw rate"),
          QStringLiteral(">= 0.8 of the raw rate"), rate.median >= 0.8});
}
QIV_BENCH_GOAL(readInterviewItems);

}  // namespace
}  // namespace qiv::bench

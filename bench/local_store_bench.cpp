/*
 * Times reads and writes of a 20-column table through the typed table layer and through
 * hand-written SQLite calls, then reports how close the layer comes to the raw rate. Each
 * benchmark builds its rows with makeRows and hands layerAgainstRaw a prepare step plus one timed
 * function per side. Each side works on its own Store, a temporary database whose run() blocks
 * until the work is done. The raw side uses rawUpsert and rawRead, which share the row type and
 * column order of the layer's table, so a change to the columns has to be carried into both.
 */
#include "data/local/connection.h"
#include "data/local/database.h"

#include "bench_goal.h"

#include <sqlite3.h>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>

// The table layer against the same statements on the raw connection: 20 columns,
// written with insert-or-update in one transaction and read back.

namespace qiv::bench {

// Each entry gives the C++ type, the row field, the SQL name and the column's options. The order
// matters beyond the table itself: makeRows and rawRead name the fields in this order, bindRest
// binds in it, and rawRead addresses columns by position. creditLimit, for instance, is the
// thirteenth entry, so it is result column 12, parameter 12 of the raw update (which leaves out
// id) and parameter 13 of the raw insert.
#define QIV_BENCH_COLUMNS(C)                                 \
  C(QString, id, "id", col.key())                            \
  C(QString, clinicId, "clinic_id", col)                     \
  C(QString, firstName, "first_name", col)                   \
  C(QString, lastName, "last_name", col)                     \
  C(std::optional<QString>, phone, "phone", col)             \
  C(std::optional<QString>, email, "email", col)             \
  C(std::optional<QString>, address, "address", col)         \
  C(std::optional<QString>, notes, "notes", col)             \
  C(QString, status, "status", col.def("active"))            \
  C(qint64, visits, "visits", col.def(0))                    \
  C(qint64, recallMonths, "recall_months", col.def(6))       \
  C(double, balance, "balance", col.def(0.0))                \
  C(std::optional<double>, creditLimit, "credit_limit", col) \
  C(bool, vip, "vip", col.def(false))                        \
  C(bool, smsOptIn, "sms_opt_in", col.def(true))             \
  C(std::optional<DateTime>, birthDate, "birth_date", col)   \
  C(std::optional<DateTime>, lastVisit, "last_visit", col)   \
  C(DateTime, createdAt, "created_at", col)                  \
  C(DateTime, updatedAt, "updated_at", col)                  \
  C(bool, deleted, "deleted", col.def(false))
QIV_DECLARE_TABLE(BenchPatientsTable, "bench_patients", BenchPatientRow, BenchPatientsCompanion, QIV_BENCH_COLUMNS)
QIV_DEFINE_TABLE(BenchPatientsTable, QIV_BENCH_COLUMNS)

namespace {

const Schema& benchSchema() {
  // A function-local static is built on the first call and lives until the program ends, so the
  // reference returned stays valid for every Store.
  static const Schema schema{.version = 1, .tables = {&BenchPatientsTable::info()}, .indexes = {}, .steps = {}};
  return schema;
}

// Rows depend only on n and generation. The ids ignore generation, so a second generation hits the
// same keys as the first and differs only in lastName and updatedAt. That is what lets the update
// benchmark overwrite rows with changed values.
std::vector<BenchPatientRow> makeRows(int n, int generation) {
  std::vector<BenchPatientRow> rows;
  rows.reserve(size_t(n));
  // A fixed instant on a whole second. The raw statements store times as seconds, so a fraction
  // would be lost and a row read back would no longer equal the one written.
  const DateTime now = DateTime::fromMillisecondsSinceEpoch(1734400000000);
  for (int i = 0; i < n; ++i) {
    // The remainders mix set and empty optionals at different rhythms: row 3 has no email (3 % 3
    // is 0), no notes (3 % 5 is 3) and a credit limit of 500 (3 % 2 is 1). The phone suffix is
    // padded to at least four digits, so row 7 ends in 0007, while row 12345 keeps all five.
    rows.push_back(BenchPatientRow{
        .id = QStringLiteral("patient-%1").arg(i),
        .clinicId = QStringLiteral("clinic-1"),
        .firstName = QStringLiteral("Name %1").arg(i),
        .lastName = QStringLiteral("Family %1").arg(generation),
        .phone = QStringLiteral("+98 912 555 %1").arg(i, 4, 10, QLatin1Char('0')),
        .email = i % 3 ? std::optional<QString>(QStringLiteral("p%1@clinic.example").arg(i)) : std::nullopt,
        .address = QStringLiteral("Street %1, Tehran").arg(i % 97),
        .notes = i % 5 ? std::nullopt : std::optional<QString>(QStringLiteral("allergic to penicillin")),
        .status = QStringLiteral("active"),
        .visits = i % 40,
        .recallMonths = 6,
        .balance = i * 1.25,
        .creditLimit = i % 2 ? std::optional<double>(500.0) : std::nullopt,
        .vip = i % 11 == 0,
        .smsOptIn = true,
        .birthDate = now.subtract(std::chrono::hours(24 * (7000 + i % 9000))),
        .lastVisit = now.subtract(std::chrono::hours(i % 500)),
        .createdAt = now,
        .updatedAt = now.add(std::chrono::seconds(generation)),
        .deleted = false,
    });
  }
  return rows;
}

// The same two statements the layer runs, prepared once and bound by hand.
void rawUpsert(Connection& c, const std::vector<BenchPatientRow>& rows) {
  const auto& info = BenchPatientsTable::info();
  QStringList names, marks, sets;
  // Starts at 1 to leave out id, the key, which the update takes as its last parameter in the
  // WHERE clause.
  for (size_t i = 1; i < info.columns().size(); ++i) sets << quoteIdentifier(info.columns()[i].name()) + " = ?";
  for (const auto& col : info.columns()) {
    names << quoteIdentifier(col.name());
    marks << "?";
  }
  const QByteArray update = ("UPDATE OR FAIL \"bench_patients\" SET " + sets.join(", ") + " WHERE \"id\" = ?").toUtf8();
  const QByteArray insert =
      ("INSERT INTO \"bench_patients\" (" + names.join(", ") + ") VALUES (" + marks.join(", ") + ")").toUtf8();
  sqlite3* db = c.handle();
  sqlite3_stmt* up = nullptr;
  sqlite3_stmt* in = nullptr;
  // Both statements are compiled once per call and reused for all rows, so the cost per row is
  // binding and stepping.
  sqlite3_prepare_v2(db, update.constData(), -1, &up, nullptr);
  sqlite3_prepare_v2(db, insert.constData(), -1, &in, nullptr);
  auto text = [](sqlite3_stmt* s, int i, const QString& v) {
    const QByteArray u = v.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the UTF-8 buffer is destroyed when
    // this lambda returns, before the statement is stepped. The length is in bytes, not
    // characters.
    sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
  };
  auto optText = [&](sqlite3_stmt* s, int i, const std::optional<QString>& v) {
    // An empty value has to be bound as NULL explicitly. Bindings survive sqlite3_reset, so
    // without this row 3, which has no email, would be written with the email of row 2.
    v ? text(s, i, *v) : void(sqlite3_bind_null(s, i));
  };
  auto optTime = [](sqlite3_stmt* s, int i, const std::optional<DateTime>& v) {
    v ? void(sqlite3_bind_int64(s, i, v->millisecondsSinceEpoch() / 1000)) : void(sqlite3_bind_null(s, i));
  };
  // Binds the 19 columns after id from parameter k on and returns the next free index. For the
  // update it starts at 1 and returns 20, the place of id in the WHERE clause; for the insert id
  // takes 1 and the rest fill 2 to 20.
  auto bindRest = [&](sqlite3_stmt* s, int k, const BenchPatientRow& r) {
    text(s, k++, r.clinicId);
    text(s, k++, r.firstName);
    text(s, k++, r.lastName);
    optText(s, k++, r.phone);
    optText(s, k++, r.email);
    optText(s, k++, r.address);
    optText(s, k++, r.notes);
    text(s, k++, r.status);
    sqlite3_bind_int64(s, k++, r.visits);
    sqlite3_bind_int64(s, k++, r.recallMonths);
    sqlite3_bind_double(s, k++, r.balance);
    // Both branches use the same k, so the index is advanced once, on the next line, whichever is
    // taken.
    r.creditLimit ? void(sqlite3_bind_double(s, k, *r.creditLimit)) : void(sqlite3_bind_null(s, k));
    ++k;
    sqlite3_bind_int64(s, k++, r.vip);
    sqlite3_bind_int64(s, k++, r.smsOptIn);
    optTime(s, k++, r.birthDate);
    optTime(s, k++, r.lastVisit);
    sqlite3_bind_int64(s, k++, r.createdAt.millisecondsSinceEpoch() / 1000);
    sqlite3_bind_int64(s, k++, r.updatedAt.millisecondsSinceEpoch() / 1000);
    sqlite3_bind_int64(s, k++, r.deleted);
    return k;
  };
  for (const auto& r : rows) {
    const int k = bindRest(up, 1, r);
    text(up, k, r.id);
    sqlite3_step(up);
    // A stepped statement must be reset before it can be bound again for the next row.
    sqlite3_reset(up);
    // sqlite3_changes counts the rows the update matched, even if their values stayed the same, so
    // 0 means that the id is not there yet. It has to be read before another write runs on this
    // connection. A new row thus costs two statements and an existing one costs one.
    if (sqlite3_changes(db) == 0) {
      text(in, 1, r.id);
      bindRest(in, 2, r);
      sqlite3_step(in);
      sqlite3_reset(in);
    }
  }
  sqlite3_finalize(up);
  sqlite3_finalize(in);
}

std::vector<BenchPatientRow> rawRead(Connection& c) {
  std::vector<BenchPatientRow> rows;
  sqlite3_stmt* s = nullptr;
  // Columns come back in table order, which the numeric indexes below rely on: id is 0 and deleted
  // is 19.
  sqlite3_prepare_v2(c.handle(), "SELECT * FROM \"bench_patients\"", -1, &s, nullptr);
  auto text = [s](int i) {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
  };
  auto optText = [&](int i) {
    // The type is asked before the text is read, which keeps a NULL apart from an empty string.
    return sqlite3_column_type(s, i) == SQLITE_NULL ? std::nullopt : std::optional(text(i));
  };
  // Turns the stored seconds into microseconds, the counterpart of the division by 1000 in
  // rawUpsert: 1734400000 becomes 1734400000000000, well within 64 bits.
  auto time = [s](int i) { return DateTime::fromMicrosecondsSinceEpoch(sqlite3_column_int64(s, i) * 1000000); };
  auto optTime = [&](int i) {
    return sqlite3_column_type(s, i) == SQLITE_NULL ? std::nullopt : std::optional(time(i));
  };
  while (sqlite3_step(s) == SQLITE_ROW) {
    rows.push_back(BenchPatientRow{.id = text(0),
                                   .clinicId = text(1),
                                   .firstName = text(2),
                                   .lastName = text(3),
                                   .phone = optText(4),
                                   .email = optText(5),
                                   .address = optText(6),
                                   .notes = optText(7),
                                   .status = text(8),
                                   .visits = sqlite3_column_int64(s, 9),
                                   .recallMonths = sqlite3_column_int64(s, 10),
                                   .balance = sqlite3_column_double(s, 11),
                                   .creditLimit = sqlite3_column_type(s, 12) == SQLITE_NULL
                                                      ? std::nullopt
                                                      : std::optional(sqlite3_column_double(s, 12)),
                                   .vip = sqlite3_column_int64(s, 13) != 0,
                                   .smsOptIn = sqlite3_column_int64(s, 14) != 0,
                                   .birthDate = optTime(15),
                                   .lastVisit = optTime(16),
                                   .createdAt = time(17),
                                   .updatedAt = time(18),
                                   .deleted = sqlite3_column_int64(s, 19) != 0});
  }
  sqlite3_finalize(s);
  return rows;
}

// A database in a temporary directory of its own, so that two stores share no rows or file.
class Store {
 public:
  Store()
      : db_(
            [p = dir_.filePath("bench.db")]() -> QCoro::Task<ConnectionSetup> {
              co_return ConnectionSetup{p, "bench-key"};
            },
            benchSchema()) {}
  // Blocks the caller until the work has finished and passes on its result. Work may therefore
  // capture the caller's locals by reference, as the benchmarks below do.
  template <typename F>
  auto run(F work) {
    return QCoro::waitFor(db_.run(std::move(work)));
  }
  void clear() {
    run([](Connection& c) { c.execute("DELETE FROM bench_patients"); });
  }

 private:
  // Declared before db_ because the constructor takes the file path from it, and so that the
  // directory is removed only after the database has been destroyed.
  QTemporaryDir dir_;
  Database db_;
};

// The layer and the raw statements take turns over the same rows, each on a
// store of its own brought to the same state before each turn (not timed);
// the rate of the layer over the raw rate is taken turn by turn. Each side
// gives the seconds of its own work: a read is timed on the database thread,
// from the statement to the last row mapped, so that neither the hop to that
// thread and back nor the freeing of the rows read (the same for both sides)
// adds its noise to the layer's cost. Every screen reads and writes through
// the layer, so it must stay close to the raw C API. Goal: at least 0.8 of it.
void layerAgainstRaw(const QString& name, int rounds, const std::function<void(Store&)>& prepare,
                     const std::function<double(Store&)>& layer, const std::function<double(Store&)>& raw) {
  Store layerStore, rawStore;
  std::vector<double> layerSeconds, rawSeconds, rates;
  // Runs rounds + 1 turns, counting from -1.
  for (int i = -1; i < rounds; ++i) {  // the first turn warms up
    prepare(layerStore);
    prepare(rawStore);
    double l = 0, r = 0;
    // The side that goes first alternates, so that neither always gains or suffers from running
    // second. In the warm-up i % 2 is -1, so the raw side starts there; turn 0 starts with the
    // layer.
    if (i % 2 == 0) {
      l = layer(layerStore);
      r = raw(rawStore);
    } else {
      r = raw(rawStore);
      l = layer(layerStore);
    }
    if (i < 0) continue;
    layerSeconds.push_back(l);
    rawSeconds.push_back(r);
    // Seconds are the inverse of speed, so raw time over layer time is the layer's relative rate:
    // 80 ms raw against 100 ms through the layer gives 0.8, which just meets the goal. The verdict
    // uses the median of these per-turn ratios, not the ratio of the two median times.
    rates.push_back(r / l);
  }
  const Spread rate = spreadOf(rates);
  report({name, millis(spreadOf(layerSeconds)), millis(spreadOf(rawSeconds)),
          ratioText(rate) + QStringLiteral(" of the raw rate"), QStringLiteral(">= 0.8 of the raw rate"),
          rate.median >= 0.8});
}

// A side timed whole, from the main thread.
std::function<double(Store&)> timedWhole(std::function<void(Store&)> work) {
  return [work = std::move(work)](Store& store) { return secondsOf([&] { work(store); }); };
}

void upsertGoal(bool existing) {
  // Both generations carry the same 10,000 ids. The second is what gets timed; the first only
  // fills the table when existing rows are wanted.
  const auto first = makeRows(10000, 1);
  const auto second = makeRows(10000, 2);
  layerAgainstRaw(
      existing ? QStringLiteral("store: update 10,000 existing rows") : QStringLiteral("store: insert 10,000 new rows"),
      // A turn's commit waits for the disk, whose wait here is now a few
      // milliseconds and now fifteen, on either side: enough turns that the
      // median pair is not one such wait.
      15,
      [&](Store& store) {
        store.clear();
        // Both stores are filled with the raw statements, so the two sides start from the same
        // content. With the table left empty, each timed row takes the insert path instead.
        if (existing) store.run([&](Connection& c) { c.transaction([&](Connection& t) { rawUpsert(t, first); }); });
      },
      timedWhole([&](Store& store) {
        store.run([&](Connection& c) {
          c.transaction([&](Connection& t) {
            for (const auto& row : second) t.insertOrUpdate(row);
          });
        });
      }),
      timedWhole([&](Store& store) {
        store.run([&](Connection& c) { c.transaction([&](Connection& t) { rawUpsert(t, second); }); });
      }));
}
void upsertNewRows() { upsertGoal(false); }
void upsertExistingRows() { upsertGoal(true); }
QIV_BENCH_GOAL(upsertNewRows);
QIV_BENCH_GOAL(upsertExistingRows);

void readRows() {
  const auto rows = makeRows(10000, 1);
  // Compares the count first, so that index 7 is known to exist, then one full row. Row 7 has an
  // email and a credit limit but no notes, so it covers set and empty optionals alike. The
  // comparison relies on rows coming back in the order they were written.
  const auto check = [&rows](const std::vector<BenchPatientRow>& read) {
    if (read.size() != rows.size() || read[7] != rows[7]) qFatal("read back differs");
  };
  layerAgainstRaw(
      QStringLiteral("store: read 10,000 rows"), 31,
      [&](Store& store) {
        // Reading changes nothing, so a store is filled only when it is empty, which happens in
        // the warm-up turn; later turns reuse its rows.
        if (store.run([](Connection& c) { return c.scalar("SELECT count(*) FROM bench_patients").toInteger(); }) == 0)
          store.run([&](Connection& c) { c.transaction([&](Connection& t) { rawUpsert(t, rows); }); });
      },
      [&](Store& store) {
        return store.run([&](Connection& c) {
          std::vector<BenchPatientRow> read;
          // The vector is declared outside the timed lambda, so checking and freeing the rows fall
          // after the clock has stopped.
          const double seconds = secondsOf([&] { read = c.selectRows<BenchPatientsTable>(); });
          check(read);
          return seconds;
        });
      },
      [&](Store& store) {
        return store.run([&](Connection& c) {
          std::vector<BenchPatientRow> read;
          const double seconds = secondsOf([&] { read = rawRead(c); });
          check(read);
          return seconds;
        });
      });
}
QIV_BENCH_GOAL(readRows);

// 100,000 rows of 20 columns written in one transaction and read back, as a
// first download's largest table is.
void insert100kAndReadBack() {
  const auto rows = makeRows(100000, 1);
  // Each turn starts from an empty table, so all rows are inserted. Unlike readRows, this times
  // both trips to the database thread and the freeing of the rows read, since the returned vector
  // is a temporary inside the timed work.
  layerAgainstRaw(
      QStringLiteral("store: 100,000 rows written and read back"), 3, [](Store& store) { store.clear(); },
      timedWhole([&](Store& store) {
        store.run([&](Connection& c) {
          c.transaction([&](Connection& t) {
            for (const auto& row : rows) t.insertOrUpdate(row);
          });
        });
        // The read is a separate run() after the one holding the transaction, so it starts once
        // the write has finished. Only the number of rows is compared here.
        if (store.run([](Connection& c) { return c.selectRows<BenchPatientsTable>(); }).size() != rows.size())
          qFatal("read back differs");
      }),
      timedWhole([&](Store& store) {
        store.run([&](Connection& c) { c.transaction([&](Connection& t) { rawUpsert(t, rows); }); });
        if (store.run([](Connection& c) { return rawRead(c); }).size() != rows.size()) qFatal("read back differs");
      }));
}
QIV_BENCH_GOAL(insert100kAndReadBack);

}  // namespace
}  // namespace qiv::bench

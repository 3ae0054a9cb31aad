// The production reports over the encrypted store, the clinic on Tehran's
// clock and the device on Los Angeles time: charges by provider and by
// procedure over ranges cut at the clinic's midnight (a Gregorian day and a
// Jalali month), without deleted, demo and reversed charges, payments or
// other types; names of missing and deleted providers; procedure lines by
// code, or by name without the tooth mark, whatever its case and letter forms.

#include "operations_fixture.h"

#include "core/utils/jalali.h"
#include "data/local/tables/ledger_entries_table.h"
#include "data/local/tables/treatment_plan_items_table.h"
#include "data/reports/reports_service.h"
#include "support/store_unit.h"

#include <sqlite3.h>

namespace qiv::test {
namespace {

// Writes ledger rows, plan lines and visits straight into the store, then checks what the
// production, daily sheet and aging reports make of them. Links between rows are carried by ids
// alone: a charge "tp-i1" belongs to plan line "i1", and a live row "rev-c1" takes back "c1".
// Renaming a seeded id can therefore change what a test covers. Further tests read SQLite's query
// plans, to hold the reports to the ledger's indexes, and check that a report is not disturbed by
// a deletion queued behind it.
const DateTime kStamp = DateTime::utc(2020, 1, 1);

// One ledger row, with a constructor so that the tests can write short brace lists and leave off
// the tail. The defaults make a live charge without provider or description. A missing provider
// and a blank one are different values here, and both are tested.
struct SeedCharge {
  SeedCharge(QString id, QString patient, double amount, DateTime date, std::optional<QString> provider = {},
             QString description = {}, QString type = QStringLiteral("Charge"), bool deleted = false)
      : id(std::move(id)),
        patient(std::move(patient)),
        amount(amount),
        date(std::move(date)),
        provider(std::move(provider)),
        description(std::move(description)),
        type(std::move(type)),
        deleted(deleted) {}
  QString id;
  QString patient;
  double amount = 0;
  DateTime date;
  std::optional<QString> provider;
  QString description;
  QString type;
  bool deleted = false;
};

// A plan line whose id ties it to the charge "tp-" plus that id.
struct SeedLine {
  SeedLine(QString id, QString code, QString description, bool deleted = false)
      : id(std::move(id)), code(std::move(code)), description(std::move(description)), deleted(deleted) {}
  QString id;
  QString code;
  QString description;
  bool deleted = false;
};

class ProductionReports : public OperationsFixture {
 protected:
  // The base fixture goes first, as seeding needs what it sets up. Plan "plan-1" has to exist for
  // lines(), which hangs every row on it.
  void SetUp() override {
    OperationsFixture::SetUp();
    seed([](OperationsSeed& s) {
      s.patient({"p1", "Sara", "Ahmadi"});
      s.patient({"demo-1", "Demo", "Patient"});
      s.plan("plan-1", "p1", "accepted");
    });
  }
  // Stores all rows in one transaction, with no check that they fit together: a reversal may stand
  // without the row it names, and payments or adjustments go in the same way by their type. The
  // list is captured by value, so the task holds its own copy.
  void charges(const QList<SeedCharge>& rows) {
    runTask(db_->transaction([rows](Connection& c) {
      for (const SeedCharge& e : rows) {
        auto row = LedgerEntriesCompanion::insert(e.id, e.patient, e.type, e.amount, e.date, e.description, kSeedClinic,
                                                  kStamp);
        row.providerId = e.provider;
        row.deleted = e.deleted;
        c.insert(row);
      }
    }));
  }
  void lines(const QList<SeedLine>& rows) {
    runTask(db_->transaction([rows](Connection& c) {
      for (const SeedLine& l : rows) {
        auto row = TreatmentPlanItemsCompanion::insert(l.id, QStringLiteral("plan-1"), l.code, l.description,
                                                       kSeedClinic, kStamp);
        row.deleted = l.deleted;
        c.insert(row);
      }
    }));
  }
  // The clinic's day 1 December 2026, from its midnight to the next.
  const DateTime from_ = at(2026, 12, 1);
  const DateTime to_ = at(2026, 12, 2);
  ReportsService reports() { return ReportsService(*db_); }
};

// Unlike the charges, visits need both status fields set; "in_chair", for one, goes with a status
// of "Scheduled".
SeedVisit visitOf(const QString& id, const QString& patient, const DateTime& start, const QString& status,
                  const QString& visitStatus, bool deleted = false) {
  SeedVisit v(id, patient, start);
  v.status = status;
  v.visitStatus = visitStatus;
  v.deleted = deleted;
  return v;
}

// The rows run from the highest production down, and equal sums by name: dr-a precedes dr-b at 60,
// although it was seeded after it. A charge leaves the report once a reversal names it, even one
// dated outside the range, so 500 is missing from dr-z.
TEST_F(ProductionReports, ChargesOfTheClinicsDayGroupByProviderNamedFromEveryProviderRow) {
  seed([](OperationsSeed& s) {
    s.provider("dr-z", "Zahra Karimi");
    s.provider("dr-gone", "Reza Amini");
    s.provider("dr-b", "بهرام");
    s.provider("dr-a", "آرش");
  });
  sql(QStringLiteral("UPDATE providers SET deleted = 1 WHERE id = 'dr-gone'"));
  charges({
      {"first-instant", "p1", 100, at(2026, 12, 1, 0, 0), "dr-z"},
      {"late", "p1", 0.0001, at(2026, 12, 1, 23, 59), "dr-z"},
      {"no-provider", "p1", 40, at(2026, 12, 1, 9), std::nullopt},
      {"blank-provider", "p1", 10.5, at(2026, 12, 1, 9), ""},
      {"of-removed", "p1", 70, at(2026, 12, 1, 10), "dr-gone"},
      {"of-unknown", "p1", 25, at(2026, 12, 1, 10), "dr-nobody"},
      {"tie-b", "p1", 60, at(2026, 12, 1, 11), "dr-b"},
      {"tie-a", "p1", 60, at(2026, 12, 1, 11), "dr-a"},
      // Reversed by an adjustment of the next day: still out.
      {"taken-back", "p1", 500, at(2026, 12, 1, 12), "dr-z"},
      {"rev-taken-back", "p1", 500, at(2026, 12, 2, 8), "dr-z", "", "Adjustment"},
      // Nothing below counts.
      {"day-before", "p1", 900, at(2026, 11, 30, 23, 59), "dr-z"},
      {"next-day", "p1", 900, at(2026, 12, 2, 0, 0), "dr-z"},
      {"gone", "p1", 900, at(2026, 12, 1, 9), "dr-z", "", "Charge", true},
      {"demo", "demo-1", 900, at(2026, 12, 1, 9), "dr-z"},
      {"paid", "p1", 900, at(2026, 12, 1, 9), "dr-z", "", "Payment"},
      {"odd-type", "p1", 900, at(2026, 12, 1, 9), "dr-z", "", "charge"},
  });
  const QList<ProviderProductionRow> expected{
      {"dr-z", "Zahra Karimi", money(100.0001), 2, false},
      {"dr-gone", "Reza Amini", money(70), 1, true},
      {"dr-a", "آرش", money(60), 1, false},
      {"dr-b", "بهرام", money(60), 1, false},
      {"", "Unassigned", money(50.5), 2, false},
      {"dr-nobody", "", money(25), 1, true},
  };
  EXPECT_EQ(runTask(reports().providerProduction(from_, to_)), expected);
  // The one-minute range holds only "next-day", which starts at its first instant.
  EXPECT_TRUE(runTask(reports().providerProduction(to_, at(2026, 12, 2, 0, 1))).size() == 1)
      << "the next day begins at the clinic's midnight";
  EXPECT_TRUE(runTask(reports().providerProduction(at(2026, 12, 3), at(2026, 12, 4))).isEmpty());
}

// A charge is grouped by the code of its plan line and otherwise by its own description. The code
// is trimmed, so " D2391 " and "D2391" are one: 100 + 50 = 150. "CUSTOM" is treated as no code,
// which lets i3's charge join the plain "WHITENING" by name for 80 + 20 = 100, while lowercase
// "custom" is kept as a code.
TEST_F(ProductionReports, ChargesGroupByTheirLinesCodeElseByTheirNameWithoutTheTooth) {
  lines({
      {"i1", " D2391 ", "Filling"},
      {"i2", "D2391", "Filling"},
      {"i3", "CUSTOM", "Whitening"},
      {"i4", "D1110", "Cleaning · #3", true},
      {"i5", "custom", "Bleach"},
  });
  // Where two charges share a group, one is at 9:00 and the other at 10:00, and the earlier one's
  // wording is expected in the report. Keep that order when changing the times.
  const DateTime d = at(2026, 12, 1, 9);
  charges({
      {"tp-i1", "p1", 100, d, std::nullopt, "  Composite · #14 "},
      {"tp-i2", "p1", 50, at(2026, 12, 1, 10), std::nullopt, "Resin"},
      {"tp-i3", "p1", 80, d, std::nullopt, "Whitening · #8"},
      {"w2", "p1", 20, at(2026, 12, 1, 10), std::nullopt, "WHITENING"},
      {"tp-i4", "p1", 35, d, std::nullopt, ""},
      {"tp-i5", "p1", 5, d, std::nullopt, "Bleach"},
      {"x-none", "p1", 12, d, std::nullopt, "   "},
      {"tp-nowhere", "p1", 7, d, std::nullopt, "Exam"},
      // Arabic and Persian letter forms of one name.
      {"k1", "p1", 30, d, std::nullopt, "كشيدن دندان"},
      {"k2", "p1", 30, at(2026, 12, 1, 10), std::nullopt, "کشیدن دندان · #36"},
      // A mark without its spaces is part of the name.
      {"odd", "p1", 3, d, std::nullopt, "Crown·#5"},
      {"taken-back", "p1", 500, d, std::nullopt, "Composite"},
      {"rev-taken-back", "p1", 500, at(2026, 12, 5), std::nullopt, "", "Adjustment"},
      {"demo", "demo-1", 900, d, std::nullopt, "Composite"},
  });
  const QList<ProcedureProductionRow> expected{
      {"Composite", "D2391", money(150), 2}, {"Whitening", "", money(100), 2}, {"كشيدن دندان", "", money(60), 2},
      {"Cleaning", "D1110", money(35), 1},   {"—", "", money(12), 1},          {"Exam", "", money(7), 1},
      {"Bleach", "custom", money(5), 1},     {"Crown·#5", "", money(3), 1},
  };
  EXPECT_EQ(runTask(reports().productionByProcedure(from_, to_)), expected);
}

// The amounts are 1, 2, 4 and 8, so the sum tells exactly which charges were let in: 6 can only be
// 2 + 4, the two inside the month.
TEST_F(ProductionReports, AJalaliMonthRunsFromItsFirstMidnightToTheNextMonthsOnTheClinicsClock) {
  // Dey 1405: 22 December 2026 to 20 January 2027.
  const DateTime dey = ClinicClock::dayStart(JalaliDate{1405, 10, 1}.toDateTime());
  const DateTime bahman = ClinicClock::dayStart(JalaliDate{1405, 11, 1}.toDateTime());
  // Settles the calendar conversion first; without it a wrong month start would look like a fault
  // in the report.
  ASSERT_EQ(dey, at(2026, 12, 22));
  seed([](OperationsSeed& s) { s.provider("dr-z", "Zahra Karimi"); });
  charges({
      {"azar-last", "p1", 1, at(2026, 12, 21, 23, 59), "dr-z"},
      {"dey-first", "p1", 2, at(2026, 12, 22, 0, 0), "dr-z"},
      {"dey-last", "p1", 4, at(2027, 1, 20, 23, 59), "dr-z"},
      {"bahman-first", "p1", 8, at(2027, 1, 21, 0, 0), "dr-z"},
  });
  const QList<ProviderProductionRow> rows = runTask(reports().providerProduction(dey, bahman));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].production, money(6));
  EXPECT_EQ(rows[0].chargeCount, 2);
}

// Four visits count: done, missed, in-chair and evening. The cancelled one has a figure of its own
// and isn't among them. Production is 120.25 + 0.0001, and collections are the 80 alone.
TEST_F(ProductionReports, TheDailySheetCountsTheDaysVisitsMoneyAndNewPatients) {
  seed([this](OperationsSeed& s) {
    s.patient({"p2", "Nima", "Rahimi"});
    s.patient({"p3", "Mina", "Sadri"});
    // Makes p1 a known patient before the day, so only p2 is new. p3 isn't either: that day holds
    // only a cancelled and a deleted visit of p3, and the completed one is on the next.
    s.visit(visitOf("before", "p1", at(2026, 11, 20, 9), "Completed", "completed"));
    s.visit(visitOf("done", "p2", from_, "Completed", "completed"));
    s.visit(visitOf("missed", "p1", at(2026, 12, 1, 10), "No-Show", "noshow"));
    s.visit(visitOf("called-off", "p3", at(2026, 12, 1, 11), "Cancelled", "cancelled"));
    s.visit(visitOf("in-chair", "p1", at(2026, 12, 1, 12), "Scheduled", "in_chair"));
    s.visit(visitOf("evening", "p1", at(2026, 12, 1, 23, 30), "Scheduled", "scheduled"));
    s.visit(visitOf("gone", "p3", at(2026, 12, 1, 9), "Completed", "completed", true));
    s.visit(visitOf("demo", "demo-1", at(2026, 12, 1, 9), "Completed", "completed"));
    s.visit(visitOf("tomorrow", "p3", to_, "Completed", "completed"));
  });
  charges({
      {"c1", "p2", 120.25, at(2026, 12, 1, 9)},
      {"c2", "p1", 0.0001, at(2026, 12, 1, 23, 59)},
      {"paid", "p2", 80, at(2026, 12, 1, 10), std::nullopt, "", "Payment"},
      // Taken back the same day: neither counts.
      {"wrong", "p2", 45, at(2026, 12, 1, 10), std::nullopt, "", "Payment"},
      {"rev-wrong", "p2", -45, at(2026, 12, 1, 11), std::nullopt, "", "Payment"},
      {"adjusted", "p2", 30, at(2026, 12, 1, 11), std::nullopt, "", "Adjustment"},
      {"late", "p2", 999, to_},
      {"demo-paid", "demo-1", 999, at(2026, 12, 1, 9), std::nullopt, "", "Payment"},
  });
  DailyProductionReport expected;
  // The report is asked for at 15:00 but carries the day itself, without the time.
  expected.day = day(2026, 12, 1);
  expected.visits = 4;
  expected.completed = 1;
  expected.noShows = 1;
  expected.cancelled = 1;
  expected.production = money(120.2501);
  expected.collections = money(80);
  expected.newPatients = 1;
  EXPECT_EQ(runTask(reports().dailyProduction(at(2026, 12, 1, 15), from_, to_)), expected);

  DailyProductionReport empty;
  empty.day = day(2026, 12, 3);
  EXPECT_EQ(runTask(reports().dailyProduction(at(2026, 12, 3), at(2026, 12, 3), at(2026, 12, 4))), empty);
}

// Buckets go by a charge's age at asOf: 10 days is current, 45 falls under 30, 75 under 60 and 120
// would fall under 90. The payment of 5 settles that oldest charge whole, so p1's last bucket is
// 0. Order is by total owed, then by name, as with the two debts of 40.
TEST_F(ProductionReports, TheAgingReportListsWhoOwesAgedHighestFirstWithTotalsThatAddUp) {
  const DateTime asOf = at(2026, 12, 18, 10);
  seed([](OperationsSeed& s) {
    // A last name of blanks or nothing must not leave a trailing space in the reported name.
    s.patient({"p-a", "آرش", "  "});
    s.patient({"p-b", "بهرام", ""});
    s.patient({"p-tiny", "Tiny", "Debt"});
    s.patient({"p-just", "Just", "Over"});
    s.patient({"p-paid", "Paid", "Up"});
    s.patient({"p-gone", "Gone", "Away"});
  });
  sql(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'p-gone'"));
  charges({
      // Payments take the oldest charges first: the 120-day charge is paid.
      {"old", "p1", 5, at(2026, 8, 20, 9)},
      {"d75", "p1", 20, at(2026, 10, 4, 9)},
      {"d45", "p1", 50, at(2026, 11, 3, 9)},
      {"d10", "p1", 100, at(2026, 12, 8, 9)},
      {"pay", "p1", 5, at(2026, 12, 10, 9), std::nullopt, "", "Payment"},
      {"a", "p-a", 40, at(2026, 12, 1, 9)},
      {"b", "p-b", 40, at(2026, 12, 1, 9)},
      {"tiny", "p-tiny", 0.004, at(2026, 12, 1, 9)},
      {"just", "p-just", 0.006, at(2026, 12, 1, 9)},
      {"settled", "p-paid", 70, at(2026, 12, 1, 9)},
      {"settled-pay", "p-paid", 70, at(2026, 12, 2, 9), std::nullopt, "", "Payment"},
      // A deleted patient owes nothing in the report.
      {"gone-charge", "p-gone", 9, at(2026, 12, 1, 9)},
      {"demo", "demo-1", 900, at(2026, 12, 1, 9)},
  });
  const ArAgingReport report = runTask(reports().arAging(asOf));
  EXPECT_EQ(report.asOf, asOf);
  const QList<ArAgingRow> expected{
      {"p1", "Sara Ahmadi", money(100), money(50), money(20), money(0)},
      {"p-a", "آرش", money(40), {}, {}, {}},
      {"p-b", "بهرام", money(40), {}, {}, {}},
      {"p-just", "Just Over", money(0.006), {}, {}, {}},
  };
  EXPECT_EQ(report.rows, expected);
  EXPECT_EQ(report.totalCurrent(), money(180.006));
  EXPECT_EQ(report.total30(), money(50));
  EXPECT_EQ(report.total60(), money(20));
  EXPECT_EQ(report.total90(), Money());
  EXPECT_EQ(report.grandTotal(), report.totalCurrent() + report.total30() + report.total60() + report.total90());

  // Takes away every entry but leaves the patients, so the report must come back empty with zero
  // totals.
  sql(QStringLiteral("UPDATE ledger_entries SET deleted = 1"));
  const ArAgingReport none = runTask(reports().arAging(asOf));
  EXPECT_TRUE(none.rows.isEmpty());
  EXPECT_EQ(none.grandTotal(), Money());
}

TEST_F(ProductionReports, TheAgingReportIsOneReadOfTheLedgerAndTheNames) {
  seed([](OperationsSeed& s) { s.patient({"p-gone", "Gone", "Since"}); });
  charges({{"gone", "p-gone", 30, at(2026, 12, 1, 9)}, {"owed", "p1", 10, at(2026, 12, 1, 9)}});
  // A deletion queued behind the report neither leaves a debtor without a
  // name nor shows in this report: the debts and the names are read
  // together. The service outlives the suspended report: a temporary one
  // would go at the end of this statement, under the report's feet.
  ReportsService service = reports();
  auto report = service.arAging(at(2026, 12, 18, 10));
  auto remove =
      db_->run([](Connection& c) { c.execute(QStringLiteral("UPDATE patients SET deleted = 1 WHERE id = 'p-gone'")); });
  const ArAgingReport aged = runTask(std::move(report));
  // The deletion has to be finished before the second report is asked for, otherwise that one
  // could still list p-gone.
  runTask(std::move(remove));
  const QList<ArAgingRow> expected{
      {"p-gone", "Gone Since", money(30), {}, {}, {}},
      {"p1", "Sara Ahmadi", money(10), {}, {}, {}},
  };
  EXPECT_EQ(aged.rows, expected);
  const ArAgingReport after = runTask(reports().arAging(at(2026, 12, 18, 10)));
  ASSERT_EQ(after.rows.size(), 1);
  EXPECT_EQ(after.rows.front().patientId, "p1") << "a deleted patient owes nothing in the report";
}

// The aging read takes each patient's entries side by side from the ledger's
// index by patient alone, whether or not the store was analysed: a read of
// the table in its own order looked every row's patient up again.
TEST_F(ProductionReports, TheAgingReportReadsTheLedgerByPatientFromItsIndexAlone) {
  charges({{"c1", "p1", 10, at(2026, 12, 1)}, {"c2", "p1", 5, at(2026, 11, 1), std::nullopt, "", "Payment"}});
  // Unanalysed has to come first: the statistics ANALYZE gathers stay in the store, so the plain
  // case can't be had back afterwards.
  for (const bool analysed : {false, true}) {
    const QString plan = onStore(*db_, [analysed](Connection& c) {
      if (analysed) c.executeScript(QStringLiteral("ANALYZE"));
      QStringList steps;
      // The statement is spelled out here and has to be kept in step with the aging report's read.
      // Adding a column that the index lacks would force lookups in the table.
      for (const auto& r : c.select(QStringLiteral("EXPLAIN QUERY PLAN SELECT rowid, patient_id, type, amount, date "
                                                   "FROM ledger_entries WHERE deleted = 0 ORDER BY patient_id"))
                               .rows)
        steps << r[r.size() - 1].toText();
      return steps.join(u'\n');
    });
    // The whole plan must be this one step, so a separate sort for the ORDER BY would fail too.
    // The wording is SQLite's own and can differ between its releases.
    EXPECT_EQ(plan, QStringLiteral("SCAN TABLE ledger_entries USING COVERING INDEX ledger_entries_by_patient"))
        << "analysed: " << analysed;
  }
}

// The statements a connection starts while this lives, each once.
class StartedStatements {
 public:
  // SQLite keeps one trace callback for a connection, so this replaces an earlier one. It is given
  // this object's address, which is why copying is ruled out and the destructor has to unhook it
  // while the connection still exists.
  explicit StartedStatements(Connection& c) : c_(c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &noted, this); }
  ~StartedStatements() { sqlite3_trace_v2(c_.handle(), 0, nullptr, nullptr); }
  StartedStatements(const StartedStatements&) = delete;
  StartedStatements& operator=(const StartedStatements&) = delete;
  QStringList texts;

 private:
  // For this event the last argument is the statement's SQL text with its placeholders unfilled,
  // so it can later be explained without the values. A statement run again adds nothing.
  static int noted(unsigned, void* self, void*, void* sql) {
    QStringList& texts = static_cast<StartedStatements*>(self)->texts;
    const QString text = QString::fromUtf8(static_cast<const char*>(sql));
    if (!texts.contains(text)) texts << text;
    return 0;
  }
  Connection& c_;
};

// A year's production reads the year's stretch of the ledger's index of live
// charges and its index of live reversals, each alone, whether or not the
// store was analysed: through the table, the reports read and decrypted
// every page of the ledger, and looked each reversal's row up for its mark.
TEST_F(ProductionReports, ProductionReadsTheLedgersIndexesOfChargesAndReversalsAlone) {
  lines({{"i1", "D2391", "Filling"}});
  // Leaves one charge standing, as c2 is taken back and the payment is no production. Both reports
  // must therefore return exactly one row, which shows they ran on real data while being traced.
  charges({
      {"tp-i1", "p1", 100, at(2026, 12, 1, 9), "dr-z", "Composite · #14"},
      {"c2", "p1", 40, at(2026, 12, 1, 10)},
      {"rev-c2", "p1", 40, at(2026, 12, 2), std::nullopt, "", "Adjustment"},
      {"paid", "p1", 40, at(2026, 12, 1, 10), std::nullopt, "", "Payment"},
  });
  struct Case {
    const char* report;
    // Returns just the number of rows, so that two reports with different row types fit into one
    // table.
    std::function<qsizetype(ReportsService&)> run;
  };
  const Case cases[] = {
      {"by provider", [this](ReportsService& r) { return runTask(r.providerProduction(from_, to_)).size(); }},
      {"by procedure", [this](ReportsService& r) { return runTask(r.productionByProcedure(from_, to_)).size(); }},
  };
  for (const bool analysed : {false, true}) {
    if (analysed) sql(QStringLiteral("ANALYZE"));
    for (const Case& k : cases) {
      ReportsService service = reports();
      // Created on the store's connection and held by a shared pointer, because it can't be copied
      // and has to outlive this call to watch the report run.
      auto started = onStore(*db_, [](Connection& c) { return std::make_shared<StartedStatements>(c); });
      EXPECT_EQ(k.run(service), 1) << k.report;
      const QStringList steps = onStore(*db_, [&started](Connection& c) {
        const QStringList texts = started->texts;
        // The texts are copied and the trace ended before the plans are asked for; otherwise the
        // EXPLAIN statements would be recorded as well.
        started.reset();
        QStringList out;
        for (const QString& text : texts)
          for (const auto& r : c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + text).rows)
            if (const QString step = r[r.size() - 1].toText(); step.contains(QStringLiteral("ledger_entries")))
              out << step;
        return out;
      });
      const QString plan = steps.join(u'\n');
      for (const QString& step : steps)
        EXPECT_TRUE(step.contains(QStringLiteral(" USING COVERING INDEX ")))
            << k.report << ", analysed: " << analysed << "\n"
            << plan.toStdString();
      // Needed beside the loop above, which would pass if no ledger step had been found at all.
      // SQLite prints a bound as > even where the statement says >=.
      EXPECT_TRUE(plan.contains(QStringLiteral("INDEX ledger_entries_charges (date>? AND date<?)")))
          << k.report << ", analysed: " << analysed << "\n"
          << plan.toStdString();
      // No date range is asked for here, since a reversal of any date takes its charge back.
      EXPECT_TRUE(plan.contains(QStringLiteral("INDEX ledger_entries_reversals")))
          << k.report << ", analysed: " << analysed << "\n"
          << plan.toStdString();
    }
  }
}

// The prefix "rev-" is matched with its case and removed once, so "rev-rev-c4" names "rev-c4" and
// "REV-c3" names nothing. A deleted reversal has no effect, and neither the type nor the existence
// of the named row matters.
TEST_F(ProductionReports, ReversedIdsNameWhatLiveReversalsTakeBackWhateverTheirDate) {
  charges({
      {"c1", "p1", 10, at(2026, 12, 1)},
      {"rev-c1", "p1", 10, at(2030, 1, 1), std::nullopt, "", "Adjustment"},
      {"rev-c2", "p1", 10, at(2026, 12, 1), std::nullopt, "", "Adjustment", true},
      {"REV-c3", "p1", 10, at(2026, 12, 1), std::nullopt, "", "Adjustment"},
      {"rev-rev-c4", "p1", 10, at(2026, 12, 1), std::nullopt, "", "Payment"},
  });
  EXPECT_EQ(runTask(reports().reversedIds()), (QSet<QString>{"c1", "rev-c4"}));
}

}  // namespace
}  // namespace qiv::test

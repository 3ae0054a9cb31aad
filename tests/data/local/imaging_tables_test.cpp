/*
 * Runs one set of checks over ten local tables, using a list of cases in which template code hides
 * each table's row and change set types behind plain functions. The fixture tests insert change
 * sets into a new store, read the rows back and compare defaults, integrity reports, times, hashes
 * and text forms with the declarations. Further tests read a server's run object and JSON rows
 * under stated type rules. The last ones write old stores from SQL scripts, open them through
 * AppDatabase so that they are upgraded, and compare shapes and values. The case list and the list
 * of shapes are matched by index and must keep the same order.
 */
#include "data/local/app_database.h"
#include "data/local/connection.h"
#include "data/local/tables/etiology_cases_table.h"
#include "data/local/tables/interview_drafts_table.h"
#include "data/local/tables/interview_items_table.h"
#include "data/local/tables/interview_turns_table.h"
#include "data/local/tables/interviews_table.h"
#include "data/local/tables/pathology_cases_table.h"
#include "data/local/tables/radiograph_mounts_table.h"
#include "data/local/tables/radiographs_table.h"
#include "data/local/tables/speech_clips_table.h"
#include "data/local/tables/visit_wrapup_runs_table.h"
#include "new_store_fixture.h"
#include "support/qstring_printer.h"
#include "support/store_unit.h"
#include "support/test_paths.h"
#include "support/test_store_key.h"
#include "test_tables.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

namespace qiv::test {
namespace {

// A whole second, because the tables store seconds: with a fraction, the rows read back would no
// longer equal the values given. It is local time because instants are read back as local time.
const DateTime filmAt = DateTime::local(2024, 5, 1, 10, 15, 30);

// What each of the ten tables is checked for, by one set of tests.
struct ImagingTable {
  const TableInfo& (*info)();
  const char* rowClass;
  const char* companionClass;
  // The fields the integrity check names when an insert lacks them.
  std::vector<const char*> required;
  // A NOT NULL column with a default: a present null is refused, an absent one is not.
  const char* defaulted;
  // What a row inserted with only the required values holds besides them.
  Json defaults;
  // Inserts the required values only (key "k1"), with `at` in the date-time field below; reads the row back.
  std::function<Json(Connection&, const DateTime& at)> insertRequired;
  // Must name the same field as the member pointer given to imagingCase: the pointer sets the
  // value on the change set, and this text finds the column and the JSON key it ends up under.
  const char* timeField;
  // The stored row read twice with the prefix "r": its text form, both hashes, whether the two are
  // equal, and whether a copy with its last field changed is.
  std::function<std::tuple<QString, size_t, size_t, bool, bool>(Connection&)> readPrefixed;
  // The text form of the required change set.
  std::function<QString()> companionText;
};

// The table's types are known only inside this template. The closures below carry them into a
// struct without type parameters, so that one loop can go over tables whose rows have no common
// base. The required change set is captured by copy, since the closures live on in a static list
// after this call has returned.
template <typename Table>
ImagingTable imagingCase(const char* rowClass, const char* companionClass, std::vector<const char*> required,
                         const char* defaulted, Json defaults, typename Table::Companion required_,
                         ::qiv::Value<DateTime> Table::Companion::*time, const char* timeField) {
  using Companion = typename Table::Companion;
  // The three empty braces are the closures, filled in below. The values follow the struct's order
  // of declaration, which puts the time field's name between the first closure and the other two.
  ImagingTable t{
      &Table::info, rowClass, companionClass, std::move(required), defaulted, std::move(defaults), {}, timeField,
      {},           {}};
  t.insertRequired = [required_, time](Connection& c, const DateTime& at) {
    // Each call uses the key "k1", and the date-time test calls this three times per table in one
    // store. Without emptying the table, the second insert would collide with the first one's
    // primary key.
    c.execute(QStringLiteral("DELETE FROM ") + Table::info().quotedName());
    // A captured value is const inside the lambda, so the time is set on a copy. The next call
    // starts again from the unchanged required values.
    Companion change = required_;
    change.*time = at;
    c.insert(change);
    std::vector<typename Table::Row> rows = c.selectRows<Table>();
    // EXPECT lets the function go on after a wrong count; at(0) then throws on an empty result,
    // where an index operator would read past the end.
    EXPECT_EQ(rows.size(), 1u);
    return rows.at(0).toJson();
  };
  t.readPrefixed = [](Connection& c) {
    // An unprefixed "id" with a wrong value stands in front of the real columns. A reader that
    // ignored its prefix would pick up 'stray' in the tables keyed by id, and the text form would
    // no longer begin with the key k1.
    QStringList columns{QStringLiteral("'stray' AS \"id\"")};
    // The column patient_id, for example, is selected under the single name "r.patient_id". The
    // dot is part of the alias, which is why the alias has to be quoted.
    for (const ColumnInfo& col : Table::info().columns())
      columns << quoteIdentifier(col.name()) + QStringLiteral(" AS \"r.") + col.name() + u'"';
    typename Table::Row first, second;
    int n = 0;
    c.query(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                Table::info().quotedName(),
            {}, [&](const ResultRow& r) {
              // Both rows are mapped from the same result, so they are separate objects with the
              // same contents. That is what the equality and hash checks need, and the counter
              // shows that the callback ran once.
              ++n;
              first = Table::map(r, u"r");
              second = Table::map(r, u"r");
            });
    EXPECT_EQ(n, 1);
    // The order of the branches below matters, because the rows that have deleted also have
    // updatedAt, and only the last field may change. Speech clips have no deleted, so their
    // updatedAt moves by 1,000,000 microseconds, which is one second; interview drafts have
    // neither and move savedAt.
    auto changed = first;
    // Every row ends with a boolean or a date-time: flip or move it.
    if constexpr (requires { changed.deleted = !changed.deleted; }) changed.deleted = !changed.deleted;
    else if constexpr (requires { changed.updatedAt; }) changed.updatedAt = changed.updatedAt.add(Micros(1000000));
    else changed.savedAt = changed.savedAt.add(Micros(1000000));
    return std::tuple(first.toString(), qHash(first), qHash(second), first == second, first == changed);
  };
  // Needs no store: it prints the change set as built, with the required values present and the
  // others absent.
  t.companionText = [required_] { return required_.toString(); };
  return t;
}

// Built on the first call and then shared, unchanged, by the tests that loop over it. The order is
// that of kShapes, because the first test walks both with one index. Some entries also list given
// values among the defaults, such as the clip's seconds of 2.345 and the draft's round 2; the
// check compares these with the row read back in the same way, so it also shows that they survive
// the store.
const std::vector<ImagingTable>& imagingTables() {
  static const std::vector<ImagingTable> tables = {
      imagingCase<RadiographsTable>("RadiographRow", "RadiographsCompanion",
                                    {"id", "patientId", "captureDate", "clinicId", "updatedAt"}, "type",
                                    {{"type", "other"},
                                     {"source", "import"},
                                     {"deleted", false},
                                     {"note", nullptr},
                                     {"noteBy", nullptr},
                                     {"noteAt", nullptr},
                                     {"pixelSpacingMm", nullptr},
                                     {"createdBy", nullptr},
                                     {"localPath", nullptr}},
                                    RadiographsCompanion::insert("k1", "p1", filmAt, "c1", filmAt),
                                    &RadiographsCompanion::captureDate, "captureDate"),
      imagingCase<RadiographMountsTable>("RadiographMountRow", "RadiographMountsCompanion",
                                         {"id", "patientId", "templateId", "createdAt", "clinicId", "updatedAt"},
                                         "slots", {{"slots", "{}"}, {"name", nullptr}, {"deleted", false}},
                                         RadiographMountsCompanion::insert("k1", "p1", "fmx18", filmAt, "c1", filmAt),
                                         &RadiographMountsCompanion::createdAt, "createdAt"),
      imagingCase<PathologyCasesTable>("PathologyCaseRow", "PathologyCasesCompanion",
                                       {"id", "patientId", "clinicId", "createdAt", "updatedAt"}, "deleted",
                                       {{"clinicalNote", nullptr},
                                        {"reasonForStudy", nullptr},
                                        {"patientAge", nullptr},
                                        {"patientSex", nullptr},
                                        {"resultText", nullptr},
                                        {"findings", nullptr},
                                        {"impression", nullptr},
                                        {"differentialJson", nullptr},
                                        {"recommendations", nullptr},
                                        {"imagesJson", nullptr},
                                        {"deleted", false}},
                                       PathologyCasesCompanion::insert("k1", "p1", "c1", filmAt, filmAt),
                                       &PathologyCasesCompanion::createdAt, "createdAt"),
      imagingCase<EtiologyCasesTable>(
          "EtiologyCaseRow", "EtiologyCasesCompanion",
          {"id", "patientId", "presentingComplaint", "clinicId", "createdAt", "updatedAt"}, "deleted",
          {{"presentingComplaint", ""}, {"historyJson", nullptr}, {"imagesJson", nullptr}, {"deleted", false}},
          EtiologyCasesCompanion::insert("k1", "p1", "", "c1", filmAt, filmAt), &EtiologyCasesCompanion::createdAt,
          "createdAt"),
      imagingCase<SpeechClipsTable>(
          "SpeechClipRow", "SpeechClipsCompanion",
          {"id", "clinicId", "userId", "target", "purpose", "format", "seconds", "state", "createdAt", "updatedAt"},
          "serverHasAudio",
          {{"attempts", 0},
           {"serverHasAudio", false},
           {"language", nullptr},
           {"patientId", nullptr},
           {"audio", nullptr},
           {"words", nullptr},
           {"error", nullptr},
           {"seconds", 2.345},
           {"userId", ""}},
          SpeechClipsCompanion::insert("k1", "c1", "", "note.body", "clinical", "m4a", 2.345, "queued", filmAt, filmAt),
          &SpeechClipsCompanion::createdAt, "createdAt"),
      imagingCase<VisitWrapupRunsTable>(
          "VisitWrapupRunRow", "VisitWrapupRunsCompanion",
          {"id", "patientId", "recordId", "stage", "status", "seq", "clientRunId", "startedAt", "createdAt", "clinicId",
           "updatedAt"},
          "outputJson",
          {{"inputHash", ""},
           {"packetVersion", ""},
           {"contract", ""},
           {"promptVersion", ""},
           {"model", ""},
           {"outputJson", "{}"},
           {"warningsJson", "[]"},
           {"error", ""},
           {"tokensIn", 0},
           {"tokensOut", 0},
           {"finishedAt", nullptr},
           {"createdBy", nullptr},
           {"deleted", false}},
          VisitWrapupRunsCompanion::insert("k1", "p1", "v1", "plan", "done", 1, "run-1", filmAt, filmAt, "c1", filmAt),
          &VisitWrapupRunsCompanion::startedAt, "startedAt"),
      imagingCase<InterviewsTable>("InterviewRow", "InterviewsCompanion",
                                   {"id", "patientId", "startedAt", "createdAt", "clinicId", "updatedAt"}, "budgetJson",
                                   {{"kind", "new_problem"},
                                    {"baseMode", "full"},
                                    {"channel", "device"},
                                    {"respondent", "patient"},
                                    {"recordedVia", "patient"},
                                    {"urgency", "none"},
                                    {"budgetJson", "{}"},
                                    {"pagesUsed", 0},
                                    {"flagsJson", "[]"},
                                    {"profilesJson", "[]"},
                                    {"deleted", false},
                                    {"appointmentId", nullptr},
                                    {"endedAt", nullptr},
                                    {"patientRating", nullptr},
                                    {"interpretationJson", nullptr}},
                                   InterviewsCompanion::insert("k1", "p1", filmAt, filmAt, "c1", filmAt),
                                   &InterviewsCompanion::startedAt, "startedAt"),
      imagingCase<InterviewItemsTable>(
          "InterviewItemRow", "InterviewItemsCompanion",
          {"id", "interviewId", "patientId", "attr", "recordedAt", "createdAt", "clinicId", "updatedAt"}, "itemText",
          {{"kind", "fact"},
           {"attrKind", "state"},
           {"valueJson", "{}"},
           {"text", ""},
           {"polarity", "present"},
           {"examinable", false},
           {"weight", 1},
           {"redFlag", false},
           {"conflictsWithJson", "[]"},
           {"source", "patient"},
           {"sourceRefJson", "{}"},
           {"status", "unreviewed"},
           {"settlesJson", "[]"},
           {"tombstone", false},
           {"deleted", false},
           {"runId", nullptr},
           {"filedTo", nullptr},
           {"archivedAt", nullptr}},
          InterviewItemsCompanion::insert("k1", "i1", "p1", "complaint.main", filmAt, filmAt, "c1", filmAt),
          &InterviewItemsCompanion::recordedAt, "recordedAt"),
      imagingCase<InterviewTurnsTable>("InterviewTurnRow", "InterviewTurnsCompanion",
                                       {"id", "interviewId", "patientId", "createdAt", "clinicId", "updatedAt"},
                                       "payloadJson",
                                       {{"seq", 0},
                                        {"role", "system"},
                                        {"kind", "event"},
                                        {"payloadJson", "{}"},
                                        {"text", nullptr},
                                        {"model", nullptr},
                                        {"tokensIn", nullptr},
                                        {"latencyMs", nullptr},
                                        {"createdBy", nullptr},
                                        {"deleted", false}},
                                       InterviewTurnsCompanion::insert("k1", "i1", "p1", filmAt, "c1", filmAt),
                                       &InterviewTurnsCompanion::createdAt, "createdAt"),
      imagingCase<InterviewDraftsTable>(
          "InterviewDraftRow", "InterviewDraftsCompanion", {"interviewId", "round", "clinicId", "savedAt"},
          "answersJson", {{"answersJson", "[]"}, {"round", 2}}, InterviewDraftsCompanion::insert("k1", 2, "c1", filmAt),
          &InterviewDraftsCompanion::savedAt, "savedAt"),
  };
  return tables;
}

// The counts are written out here and not taken from the declarations, so adding or removing a
// column in a table makes the first test fail until its number here is changed too.
struct TableShape {
  const char* sqlName;
  int columns;
};
// The column counts the two descriptions of the tables agree on.
const TableShape kShapes[] = {{"radiographs", 22},    {"radiograph_mounts", 9}, {"pathology_cases", 16},
                              {"etiology_cases", 13}, {"speech_clips", 17},     {"visit_wrapup_runs", 24},
                              {"interviews", 32},     {"interview_items", 45},  {"interview_turns", 19},
                              {"interview_drafts", 5}};

// Adds nothing to the base fixture except a suite name; run and roundTrip, used throughout, are
// inherited from it.
class ImagingTablesTest : public NewStoreTest {};

TEST_F(ImagingTablesTest, NewStoreHoldsTheTenTablesAsDeclaredAndInTheRegistry) {
  // ASSERT stops the test here when the lengths differ, since the loop uses one index for both
  // lists and would read past the end of the shorter one.
  ASSERT_EQ(imagingTables().size(), std::size(kShapes));
  for (size_t i = 0; i < std::size(kShapes); ++i) {
    const TableInfo& info = imagingTables()[i].info();
    EXPECT_EQ(info.sqlName(), kShapes[i].sqlName);
    EXPECT_STREQ(info.rowClassName(), imagingTables()[i].rowClass);
    EXPECT_STREQ(info.companionClassName(), imagingTables()[i].companionClass);
    EXPECT_EQ(int(info.columns().size()), kShapes[i].columns) << kShapes[i].sqlName;
    // Declaring a table is not enough: the app's schema has to list it as well, and a lookup by
    // SQL name shows whether it does.
    EXPECT_NE(AppDatabase::appSchema().table(info.sqlName()), nullptr) << kShapes[i].sqlName;
    // The store's own view of each column: name, type, NOT NULL and default, in declared order.
    const auto stored = run([&info](Connection& c) {
      QStringList out;
      // Fields 1 to 5 of a table_info row are the name, the type, the NOT NULL flag, the text of
      // the default and the place in the primary key. They are joined with spaces, so the film's
      // deleted column becomes "deleted INTEGER 1 0 0".
      for (const auto& r : c.select("PRAGMA table_info(" + info.sqlName() + ")").rows)
        out << r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' + r[4].toText() + u' ' +
                   r[5].toText();
      return out;
    });
    // The next loop reads both lists by the same index, so unequal lengths must end the test
    // before it starts.
    ASSERT_EQ(stored.size(), qsizetype(info.columns().size())) << kShapes[i].sqlName;
    for (size_t k = 0; k < info.columns().size(); ++k) {
      const ColumnInfo& c = info.columns()[k];
      const QString def = c.definition();
      // Takes the default out of the definition's text. " DEFAULT " with its two spaces is nine
      // characters long, hence the 9, and section drops a CHECK that follows. The film's deleted
      // column ends in DEFAULT 0 CHECK (...), which gives "0"; a column without a default gives an
      // empty text.
      const QString declaredDefault =
          c.hasDefault() ? def.mid(def.indexOf(QStringLiteral(" DEFAULT ")) + 9).section(QStringLiteral(" CHECK"), 0, 0)
                         : QString();
      // Text, real and bytes have SQL types of their own. The remaining kinds, such as booleans
      // and date-times, are stored as INTEGER.
      const QString type = c.kind == ColumnKind::text    ? QStringLiteral("TEXT")
                           : c.kind == ColumnKind::real  ? QStringLiteral("REAL")
                           : c.kind == ColumnKind::bytes ? QStringLiteral("BLOB")
                                                         : QStringLiteral("INTEGER");
      // The flag is turned round because SQLite reports NOT NULL: a nullable column expects 0, the
      // others 1. The key column expects 1, which fits a key of a single column; SQLite numbers
      // the columns of a longer key 1, 2 and so on.
      EXPECT_EQ(stored[qsizetype(k)], c.name() + u' ' + type + u' ' + (c.nullable ? u'0' : u'1') + u' ' +
                                          declaredDefault + u' ' + (c.options.primaryKey ? u'1' : u'0'))
          << kShapes[i].sqlName;
    }
  }
  EXPECT_EQ(InterviewItemsTable::info().columns()[9].name(), "text") << "the column under its SQL name";
  // The key is column 0 alone, the interview, without the round. ADraftIsKeptOncePerInterview
  // rests on this: with the round in the key, an interview could hold several drafts.
  EXPECT_EQ(InterviewDraftsTable::info().primaryKey(), std::vector<int>{0});
  // SQLite makes an index of its own for a text primary key and lists it with a null sql. The last
  // condition leaves that one out, so that scalar reads the declared index.
  const auto indexes = run([](Connection& c) {
    return c
        .scalar(
            "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'visit_wrapup_runs' AND sql IS NOT NULL")
        .toText();
  });
  EXPECT_EQ(indexes, "CREATE INDEX visit_wrapup_runs_record_id ON visit_wrapup_runs (record_id)");
  // Whole definitions are compared for a few columns because table_info does not report CHECK
  // constraints. Index 21 is the last of the 22 radiograph columns.
  EXPECT_EQ(RadiographsTable::info().columns()[21].definition(),
            "\"deleted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"deleted\" IN (0, 1))");
  EXPECT_EQ(SpeechClipsTable::info().columns()[14].definition(),
            "\"server_has_audio\" INTEGER NOT NULL DEFAULT 0 CHECK (\"server_has_audio\" IN (0, 1))");
  EXPECT_EQ(SpeechClipsTable::info().columns()[9].definition(), "\"audio\" BLOB NULL");
}

TEST_F(ImagingTablesTest, RequiredValuesAloneInsertAndReadBackTheDefaults) {
  for (const ImagingTable& t : imagingTables()) {
    const Json row = run([&t](Connection& c) { return t.insertRequired(c, filmAt); });
    const char* name = t.rowClass;
    // The JSON form also writes the fields that are null, so it must have as many keys as the
    // table has columns. The walk over both at the end of this loop relies on that to keep its
    // index in range.
    ASSERT_EQ(row.size(), t.info().columns().size()) << name;
    for (auto it = t.defaults.begin(); it != t.defaults.end(); ++it)
      EXPECT_EQ(row.at(it.key()), it.value()) << name << "." << it.key();
    // In the standard JSON form an instant is a number of milliseconds. The store keeps seconds,
    // and the two agree only because filmAt has no fraction.
    EXPECT_EQ(row.at(t.timeField), filmAt.millisecondsSinceEpoch()) << name;
    // Every JSON key is the field name in column order, "text" for the two text columns.
    size_t k = 0;
    // Keys and columns are walked in step, so this also requires the JSON object to keep its keys
    // in the order they were written.
    for (auto it = row.begin(); it != row.end(); ++it, ++k)
      EXPECT_STREQ(it.key().c_str(), t.info().columns()[k].jsonKey()) << name;
  }
}

TEST_F(ImagingTablesTest, IntegrityCheckNamesEachMissingFieldAndEachPresentNull) {
  for (const ImagingTable& t : imagingTables()) {
    const TableInfo& info = t.info();
    const char* name = t.rowClass;
    // The last argument tells an insert (true) from an update (false). Given no values at all, an
    // update reports nothing, while the insert below names each required field.
    EXPECT_TRUE(validateColumns(info, {}, false).isEmpty()) << "an update needs no column";
    QStringList missing;
    for (const auto& f : validateColumns(info, {}, true)) {
      missing << f.field;
      EXPECT_EQ(f.failure, "This value was required, but isn't present");
    }
    QStringList expected;
    for (const char* f : t.required) expected << QString::fromLatin1(f);
    // The lists are compared in order, so the required fields of a case must be written in the
    // order in which the check reports them.
    EXPECT_EQ(missing, expected) << name;
    // A present null in a NOT NULL column fails even when the column has a default; absent it passes.
    const int at = [&] {
      for (size_t k = 0; k < info.columns().size(); ++k)
        if (info.columns()[k].field() == QLatin1String(t.defaulted)) return int(k);
      // Stands for "no such field". The ASSERT that follows catches it before the number is used
      // as an index.
      return -1;
    }();
    ASSERT_GE(at, 0) << name;
    ASSERT_TRUE(info.columns()[size_t(at)].hasDefault()) << name;
    // Checked as an update on purpose: as an insert, the columns left out would be reported too,
    // and the report could not be compared with this single failure.
    const auto report = validateColumns(info, {{at, SqlValue(), std::nullopt}}, false);
    ASSERT_EQ(report.size(), 1) << name;
    EXPECT_EQ(report[0].field, t.defaulted);
    EXPECT_EQ(report[0].failure,
              "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
  }
  // Through a change set: one that leaves out the capture date is refused as an insert, taken as an update.
  auto film = RadiographsCompanion::insert("r1", "p1", filmAt, "c1", filmAt);
  // A field of a change set is absent, null or set to a value. Absent means that the statement
  // does not mention the column, which an insert cannot accept here because the capture date is
  // NOT NULL and has no default.
  film.captureDate = Value<DateTime>::absent();
  const auto report = RadiographsTable::validateIntegrity(film, true);
  ASSERT_EQ(report.size(), 1);
  EXPECT_EQ(report[0].field, "captureDate");
  EXPECT_TRUE(RadiographsTable::validateIntegrity(film, false).isEmpty());
  EXPECT_THROW(run([film](Connection& c) { c.insert(film); }), InvalidDataException);
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<RadiographsTable>().size(); }), 0u) << "nothing written";
  // The item's text column is reported under its field name.
  InterviewItemsCompanion blank{.id = "x", .itemText = std::nullopt};
  // The blank item lacks its other required fields too. As an update that is no failure, so the
  // first entry of the report is the null text.
  EXPECT_EQ(InterviewItemsTable::validateIntegrity(blank, false).at(0).field, "itemText");
}

// Whole seconds: a fraction is dropped toward zero, so 1.5 s before the epoch is stored as -1.
TEST_F(ImagingTablesTest, DateTimesKeepWholeSecondsTruncatedTowardZero) {
  struct TimeCase {
    DateTime given;
    qint64 stored;
  };
  // The expected numbers are seconds. The first case loses its 750 ms. The negative ones tell
  // cutting from rounding down: -1500 ms gives -1 and -999 ms gives 0, where rounding down would
  // give -2 and -1.
  const TimeCase cases[] = {
      {DateTime::local(2024, 5, 1, 10, 0, 0, 750), DateTime::local(2024, 5, 1, 10, 0).millisecondsSinceEpoch() / 1000},
      {DateTime::fromMillisecondsSinceEpoch(-1500, true), -1},
      {DateTime::fromMillisecondsSinceEpoch(-999, true), 0},
  };
  for (const ImagingTable& t : imagingTables()) {
    for (const TimeCase& tc : cases) {
      const auto [row, raw] = run([&t, &tc](Connection& c) {
        const Json row = t.insertRequired(c, tc.given);
        // The field name has to be turned into the SQL name to read the column directly. timeField
        // must match one of the columns, since the pointer is used right after the search.
        const ColumnInfo* timeColumn = nullptr;
        for (const auto& col : t.info().columns())
          if (col.field() == QLatin1String(t.timeField)) timeColumn = &col;
        // Reads the integer as stored, past the date-time conversion, so that a mistake made the
        // same way in writing and reading cannot cancel itself out. insertRequired has left a
        // single row, so no WHERE is needed.
        return std::pair(row, c.scalar("SELECT " + timeColumn->name() + " FROM " + t.info().sqlName()).toInteger());
      });
      EXPECT_EQ(raw, tc.stored) << t.rowClass;
      EXPECT_EQ(row.at(t.timeField), tc.stored * 1000) << t.rowClass << ": read back on the whole second";
    }
  }
  // The loop has left its last film in the table. It is removed so that the film written next is
  // the only one there to read back.
  run([](Connection& c) { c.execute("DELETE FROM radiographs"); });
  const auto read = roundTrip(
      RadiographsCompanion::insert("r1", "p1", DateTime::fromMillisecondsSinceEpoch(-1500, true), "c1", filmAt));
  // Given as a UTC instant 1,500 ms before the epoch, it comes back as the local instant 1,000 ms
  // before it: the fraction is gone, and so is the mark that it was UTC.
  EXPECT_EQ(read.captureDate, DateTime::fromMillisecondsSinceEpoch(-1000, false));
  EXPECT_FALSE(read.captureDate.isUtc()) << "read back as local time";
}

TEST_F(ImagingTablesTest, PrefixedReaderEqualityHashAndTextForms) {
  for (const ImagingTable& t : imagingTables()) {
    const auto [text, hash, hashAgain, equal, equalChanged] = run([&t](Connection& c) {
      t.insertRequired(c, filmAt);
      return t.readPrefixed(c);
    });
    const TableInfo& info = t.info();
    // For a film the text must begin with "RadiographRow(id: k1". Drafts begin with interviewId
    // instead, as that is their first column.
    EXPECT_TRUE(text.startsWith(QLatin1String(t.rowClass) + u'(' + info.columns()[0].field() + QStringLiteral(": k1")))
        << text.toStdString() << ": the prefixed key, not the stray one";
    // Each field is printed as a name, a colon, a space and its value, so counting that pair
    // counts the fields. This works as long as none of the sample values contains a colon followed
    // by a space.
    EXPECT_EQ(text.count(QStringLiteral(": ")), qsizetype(info.columns().size())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", ") + info.columns().back().field() + QStringLiteral(": ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(u')'));
    EXPECT_TRUE(equal) << t.rowClass;
    EXPECT_EQ(hash, hashAgain) << t.rowClass;
    EXPECT_FALSE(equalChanged) << t.rowClass << ": the last field counts";
    const QString companion = t.companionText();
    EXPECT_TRUE(companion.startsWith(QLatin1String(t.companionClass) + u'(')) << companion.toStdString();
    EXPECT_TRUE(companion.endsWith(QStringLiteral(", rowid: Value.absent())"))) << companion.toStdString();
    // One more than the table has columns, because a change set also prints its rowid, which is
    // absent here.
    EXPECT_EQ(companion.count(QStringLiteral(": ")), qsizetype(info.columns().size()) + 1);
  }
  // A result row without a NOT NULL column fails the read; a nullable one reads null.
  run([](Connection& c) {
    c.execute("DELETE FROM radiographs");
    c.insert(RadiographsCompanion::insert("r1", "p1", filmAt, "c1", filmAt));
  });
  // The query leaves out clinic_id, the NOT NULL column this check is about. The film inserted
  // just before is needed: with an empty table the callback would never run and nothing would be
  // thrown.
  EXPECT_THROW(run([](Connection& c) {
                 std::vector<RadiographRow> rows;
                 c.query("SELECT id, patient_id, type, source, capture_date, updated_at, deleted FROM radiographs", {},
                         [&](const ResultRow& r) { rows.push_back(RadiographsTable::map(r)); });
                 return rows.size();
               }),
               AppException);
  // Builds two rows that differ in the rating alone, so that a difference in equality or text
  // below can come from nowhere else.
  const auto interviewRow = [](std::optional<qint64> rating) {
    return InterviewRow{.id = "i1",
                        .patientId = "p1",
                        .startedAt = filmAt,
                        .patientRating = rating,
                        .createdAt = filmAt,
                        .clinicId = "c1",
                        .updatedAt = filmAt};
  };
  const QString a = interviewRow(std::nullopt).toString(), b = interviewRow(3).toString();
  EXPECT_NE(interviewRow(std::nullopt), interviewRow(3));
  EXPECT_TRUE(a.contains(QStringLiteral("patientRating: null")));
  // Replacing this one piece turns the first text into the second, which shows that the rating
  // appears once and changes nothing else in the text.
  EXPECT_EQ(QString(a).replace(QStringLiteral("patientRating: null"), QStringLiteral("patientRating: 3")), b);
  SpeechClipRow clip{.id = "s1", .audio = QByteArray("\x01\x02", 2)};
  SpeechClipRow other = clip;
  EXPECT_EQ(clip, other);
  // The bytes are compared by content: one byte that differs is enough to make two clips unequal,
  // and so is a missing recording, as the next step shows.
  other.audio = QByteArray("\x01\x03", 2);
  EXPECT_NE(clip, other);
  other.audio = std::nullopt;
  EXPECT_NE(clip, other);
  EXPECT_TRUE(clip.toString().contains(QStringLiteral("audio: [1, 2]")));
  EXPECT_FALSE(clip.toString().contains(QStringLiteral("deleted")));
  // The text forms use the field names itemText and turnText, unlike the JSON form, where both are
  // called "text".
  EXPECT_TRUE(InterviewItemRow{}.toString().contains(QStringLiteral("itemText: ")));
  EXPECT_TRUE(InterviewTurnRow{}.toString().contains(QStringLiteral("turnText: null")));
}

TEST_F(ImagingTablesTest, RowsWriteTheirNonNullFieldsAndChangeSetsTheirPresentValues) {
  const RadiographRow film = roundTrip(RadiographsCompanion::insert("r1", "p1", filmAt, "c1", filmAt));
  QStringList written;
  // A value from toColumns carries the index of its column, not its name, so the name is looked up
  // in the declaration.
  for (const auto& v : film.toColumns()) written << RadiographsTable::info().columns()[size_t(v.column)].name();
  EXPECT_FALSE(written.contains("note") || written.contains("note_by") || written.contains("note_at"));
  // Five of the eight were given on insert. The type, the source and the deleted flag were filled
  // in by the store's defaults and come back as ordinary values of the row.
  EXPECT_EQ(written.size(), 8) << "id, patient_id, type, source, capture_date, clinic_id, updated_at, deleted";
  const Json json = film.toJson();
  for (const char* key : {"note", "noteBy", "noteAt"}) EXPECT_TRUE(json.contains(key) && json[key].is_null()) << key;
  // Setting a field to nullopt makes it a present null, not an absent value. The change set
  // therefore writes two columns, the id and a null note, whereas a row with a null note writes no
  // note at all.
  RadiographsCompanion cleared{.id = "r1", .note = std::nullopt};
  ASSERT_EQ(cleared.toColumns().size(), 2u);
  EXPECT_TRUE(cleared.toColumns()[1].value.isNull());

  // Upserting a row whose nullable field is null keeps what is stored; a present null clears it.
  run([](Connection& c) {
    c.insert(InterviewsCompanion{.id = "i1",
                                 .patientId = "p1",
                                 .startedAt = filmAt,
                                 .endedAt = filmAt,
                                 .createdAt = filmAt,
                                 .clinicId = "c1",
                                 .updatedAt = filmAt});
    // This row has no endedAt. Since a row leaves its null fields out of what it writes, the
    // upsert does not touch the column and the time stored above stays.
    c.insertOrUpdate(InterviewRow{.id = "i1",
                                  .patientId = "p1",
                                  .startedAt = filmAt,
                                  .createdAt = filmAt,
                                  .clinicId = "c1",
                                  .updatedAt = filmAt});
  });
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<InterviewsTable>().at(0).endedAt; }), filmAt);
  // A row cannot clear a column, because it skips its nulls. It takes a change set with a present
  // null, as here.
  run([](Connection& c) { c.update(InterviewsCompanion{.id = "i1", .endedAt = std::nullopt}); });
  EXPECT_EQ(run([](Connection& c) { return c.selectRows<InterviewsTable>().at(0).endedAt; }), std::nullopt);
  // Wire and standard forms of an instant.
  const Json wire = film.toJson(JsonForm::wire);
  EXPECT_TRUE(QString::fromStdString(wire["captureDate"].get<std::string>()).endsWith(u'Z'));
  // The film came out of the store, so its time is a whole number of seconds, and the milliseconds
  // in the standard form divide evenly by 1000.
  EXPECT_EQ(json["captureDate"].get<qint64>() % 1000, 0);
  // The item's text travels under "text", never "itemText".
  const Json item = InterviewItemRow{.id = "x", .itemText = "Bleeds"}.toJson();
  EXPECT_EQ(item["text"], "Bleeds");
  EXPECT_FALSE(item.contains("itemText"));
  // Consult JSON documents stay texts in the JSON form.
  const Json pathology = PathologyCaseRow{.id = "pc", .differentialJson = "[\"a\"]"}.toJson();
  // The text holds a JSON array, but it must not be parsed and nested: it stays a JSON string that
  // contains the array's text.
  EXPECT_TRUE(pathology["differentialJson"].is_string());
}

TEST_F(ImagingTablesTest, RadiographCopyReplacesOnlyTheNamedValues) {
  const auto base = RadiographsCompanion::insert("r1", "p1", filmAt, "c1", filmAt);
  // 60,000,000 microseconds are one minute.
  const DateTime later = filmAt.add(Micros(60'000'000));
  const auto stamped = base.copyWith({.updatedAt = later});
  auto expected = base;
  expected.updatedAt = later;
  EXPECT_EQ(stamped, expected);
  EXPECT_FALSE(stamped.rowid.isPresent());
  // Leaving a field out of the braces differs from setting it to absent. The first keeps what the
  // original holds; the second overwrites it with absent, which is how withNote loses its "u2"
  // further down.
  const auto authored = base.copyWith({.createdBy = QStringLiteral("u1"), .noteBy = Value<QString>::absent()});
  EXPECT_EQ(authored.createdBy.value(), QStringLiteral("u1"));
  EXPECT_FALSE(authored.noteBy.isPresent());
  auto withNote = base;
  withNote.noteBy = QStringLiteral("u2");
  EXPECT_FALSE(withNote.copyWith({.noteBy = Value<QString>::absent()}).noteBy.isPresent()) << "absent is a value";
  EXPECT_EQ(withNote.copyWith({}), withNote);
}

TEST_F(ImagingTablesTest, ADraftIsKeptOncePerInterview) {
  run([](Connection& c) { c.insert(InterviewDraftsCompanion::insert("i1", 1, "c1", filmAt)); });
  // The round differs but the interview is the same, so a plain insert runs into the primary key.
  EXPECT_THROW(run([](Connection& c) { c.insert(InterviewDraftsCompanion::insert("i1", 2, "c1", filmAt)); }),
               SqliteException);
  // Differs from the stored draft in each column outside the key: the round, the clinic, the
  // answers and a time five seconds later. A column that the upsert failed to replace would show
  // up in the comparison below.
  auto second = InterviewDraftsCompanion::insert("i1", 2, "c2", filmAt.add(Micros(5'000'000)));
  second.answersJson = QStringLiteral("[{\"q\":\"a\"}]");
  run([second](Connection& c) { c.insertOrUpdate(second); });
  const auto rows = run([](Connection& c) { return c.selectRows<InterviewDraftsTable>(); });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (InterviewDraftRow{.interviewId = "i1",
                                        .round = 2,
                                        .answersJson = "[{\"q\":\"a\"}]",
                                        .clinicId = "c2",
                                        .savedAt = filmAt.add(Micros(5'000'000))}));
}

// ---- A server's run object

Json serverRun() {
  // A complete run under the server's own key names. The cases below copy it and alter one member,
  // so a different outcome can only come from that member. The token count has a fraction and the
  // end time half a second, which lets the first part of the test see both being cut.
  return Json{{"id", "w1"},
              {"patient_id", "p1"},
              {"record_id", "v1"},
              {"stage", "plan"},
              {"status", "done"},
              {"seq", 2},
              {"client_run_id", "run-1"},
              {"contract", "wrapup.plan/2"},
              {"output_json", Json{{"items", Json::array({1, 2})}}},
              {"warnings_json", Json::array({Json{{"code", "duplicate"}}})},
              {"tokens_in", 1200.9},
              {"started_at", "2024-05-01T08:00:00Z"},
              {"finished_at", "2024-05-01T08:00:40.500Z"},
              {"created_at", "2024-05-01T08:00:00Z"},
              {"clinic_id", "c1"},
              {"updated_at", "2024-05-01T08:00:41Z"}};
}

TEST_F(ImagingTablesTest, AServerRunObjectBecomesARowOrIsSkipped) {
  const auto change = VisitWrapupRunsCompanion::fromServerRun(serverRun());
  ASSERT_TRUE(change);
  const VisitWrapupRunRow row = roundTrip(*change);
  EXPECT_EQ(row.outputJson, "{\"items\":[1,2]}") << "a nested object is stored as its JSON text";
  EXPECT_EQ(row.warningsJson, "[{\"code\":\"duplicate\"}]");
  EXPECT_EQ(row.tokensIn, 1200) << "cut to a whole number";
  EXPECT_EQ(row.tokensOut, 0);
  EXPECT_EQ(row.seq, 2);
  // input_hash and error are not in the server's object. They still read as empty texts, whereas
  // the missing creator below stays null because its column is nullable.
  EXPECT_EQ(row.inputHash, "");
  EXPECT_EQ(row.error, "");
  // The server sends UTC. The row holds the same instant as local time, so the expected value is
  // converted before the comparison.
  EXPECT_EQ(row.startedAt, DateTime::utc(2024, 5, 1, 8, 0).toLocal());
  EXPECT_EQ(row.finishedAt, DateTime::utc(2024, 5, 1, 8, 0, 40).toLocal());
  EXPECT_EQ(row.createdBy, std::nullopt);
  EXPECT_FALSE(row.deleted);

  // One altered member of the run and what must come of it. The key is the server's name, the
  // field the JSON name in the stored row; the field is null for a skipped run, where nothing is
  // read back.
  struct RunCase {
    const char* what;
    const char* key;
    std::optional<Json> value;   // none: the member is missing
    std::optional<Json> stored;  // the stored column's JSON, or none when the run is skipped
    const char* field;
  };
  // Some missing members have a substitute: the status becomes "failed", the output "{}", the
  // warnings "[]", the sequence 0. A missing or unusable id, clinic, start, creation or change
  // time skips the whole run. Wrong types are treated unevenly: the number 7 as a model is written
  // as "7", but "3" as a count or 1 as a boolean skips the run. 1e30 is skipped because a signed
  // 64-bit number ends near 9.2e18. An unreadable end time only reads as null.
  const RunCase cases[] = {
      {"no status", "status", std::nullopt, Json("failed"), "status"},
      {"a null status", "status", Json(nullptr), Json("failed"), "status"},
      {"no output", "output_json", std::nullopt, Json("{}"), "outputJson"},
      {"output as text", "output_json", Json("{\"a\":1}"), Json("{\"a\":1}"), "outputJson"},
      {"no warnings", "warnings_json", std::nullopt, Json("[]"), "warningsJson"},
      {"a number in a text", "model", Json(7), Json("7"), "model"},
      {"no seq", "seq", std::nullopt, Json(0), "seq"},
      {"a negative fraction", "tokens_out", Json(-2.9), Json(-2), "tokensOut"},
      {"an unreadable end", "finished_at", Json("later"), Json(nullptr), "finishedAt"},
      {"its creator", "created_by", Json("u1"), Json("u1"), "createdBy"},
      {"deleted", "deleted", Json(true), Json(true), "deleted"},
      {"no record", "record_id", std::nullopt, Json(""), "recordId"},
      {"no id", "id", std::nullopt, std::nullopt, nullptr},
      {"an id that is a number", "id", Json(5), std::nullopt, nullptr},
      {"no clinic", "clinic_id", std::nullopt, std::nullopt, nullptr},
      {"an empty clinic", "clinic_id", Json(""), std::nullopt, nullptr},
      {"no start", "started_at", std::nullopt, std::nullopt, nullptr},
      {"no creation", "created_at", std::nullopt, std::nullopt, nullptr},
      {"no change time", "updated_at", std::nullopt, std::nullopt, nullptr},
      {"an unreadable change time", "updated_at", Json("yesterday"), std::nullopt, nullptr},
      {"a change time in milliseconds", "updated_at", Json(1714550441000), std::nullopt, nullptr},
      {"a count past the 64-bit range", "tokens_in", Json(1e30), std::nullopt, nullptr},
      {"a count as text", "seq", Json("3"), std::nullopt, nullptr},
      {"deleted as 1", "deleted", Json(1), std::nullopt, nullptr},
  };
  for (const RunCase& c : cases) {
    Json run = serverRun();
    // Assigning also adds a key that is not there yet. The base run has no model, tokens_out,
    // created_by or deleted, so those cases add a member and do not replace one.
    if (c.value) run[c.key] = *c.value;
    else run.erase(c.key);
    const auto read = VisitWrapupRunsCompanion::fromServerRun(run);
    // A skipped run is an empty optional, not an exception, and leaves no row to compare.
    if (!c.stored) {
      EXPECT_FALSE(read) << c.what;
      continue;
    }
    ASSERT_TRUE(read) << c.what;
    // The local JSON object is also called run and hides the fixture's method, hence the this->.
    const VisitWrapupRunRow row = this->run([read](Connection& conn) {
      // The accepted cases share the id "w1", so the row of the case before has to go first. It
      // also makes the row read below the only one.
      conn.execute(QStringLiteral("DELETE FROM visit_wrapup_runs"));
      conn.insert(*read);
      return conn.selectRows<VisitWrapupRunsTable>().at(0);
    });
    EXPECT_EQ(row.toJson().at(c.field), *c.stored) << c.what;
  }
  // Something other than an object is skipped as well, without throwing.
  EXPECT_FALSE(VisitWrapupRunsCompanion::fromServerRun(Json::array()));
}

// ---- Rows read from JSON: one set of rules for interviews, items and turns.

Json validInterviewJson() {
  // Made from a row that was never stored, so the SQL defaults play no part; fields not named here
  // keep the initial values of the struct. The wire form writes times as UTC text, which is what
  // the reader expects unless told otherwise.
  return InterviewRow{
      .id = "i1", .patientId = "p1", .startedAt = filmAt, .createdAt = filmAt, .clinicId = "c1", .updatedAt = filmAt}
      .toJson(JsonForm::wire);
}
Json validItemJson() {
  // Every case must start from JSON that reads without error; otherwise a case that expects a
  // failure could pass for the wrong reason.
  return InterviewItemRow{.id = "x",
                          .interviewId = "i1",
                          .patientId = "p1",
                          .kind = "fact",
                          .attr = "a",
                          .attrKind = "state",
                          .valueJson = "{}",
                          .itemText = "t",
                          .polarity = "present",
                          .weight = 1,
                          .conflictsWithJson = "[]",
                          .source = "patient",
                          .sourceRefJson = "{}",
                          .recordedAt = filmAt,
                          .status = "unreviewed",
                          .settlesJson = "[]",
                          .createdAt = filmAt,
                          .clinicId = "c1",
                          .updatedAt = filmAt}
      .toJson(JsonForm::wire);
}
Json validTurnJson() {
  return InterviewTurnRow{.id = "t",
                          .interviewId = "i1",
                          .patientId = "p1",
                          .role = "patient",
                          .kind = "answers",
                          .payloadJson = "{}",
                          .turnText = "hi",
                          .createdAt = filmAt,
                          .clinicId = "c1",
                          .updatedAt = filmAt}
      .toJson(JsonForm::wire);
}

// One change to a valid object and the result of reading it. In reads, a JSON null and an empty
// optional mean different things: with the first the read succeeds and the field is null, with the
// second the read throws.
struct JsonCase {
  const char* what;
  // Supplies the starting object and also tells which row type is meant: the test compares this
  // pointer to choose the reader.
  Json (*base)();
  const char* key;
  std::optional<Json> value;  // none: the key is removed
  // The field as read back (JSON of the row's standard form), or none when the read fails.
  std::optional<Json> reads;
};

// These readers are stricter than the one for a server's run: a number is not accepted for a text,
// and a missing kind fails even though the column has a default. Fractions are cut toward zero, so
// 3.9 gives 3 and -3.9 gives -3, and 1e19 fails because it is beyond the signed 64-bit limit of
// about 9.2e18. Booleans must be true or false, not 0 or 1. A time that cannot be read gives null
// where the field is nullable and fails where it is required.
const JsonCase kJsonCases[] = {
    {"interview without deleted", &validInterviewJson, "deleted", std::nullopt, std::nullopt},
    {"interview with deleted 0", &validInterviewJson, "deleted", Json(0), std::nullopt},
    {"interview without kind (no SQL default)", &validInterviewJson, "kind", std::nullopt, std::nullopt},
    {"pages 2.0", &validInterviewJson, "pagesUsed", Json(2.0), Json(2)},
    {"pages 3.9 truncated", &validInterviewJson, "pagesUsed", Json(3.9), Json(3)},
    {"pages -3.9 truncated", &validInterviewJson, "pagesUsed", Json(-3.9), Json(-3)},
    {"pages past the 64-bit range", &validInterviewJson, "pagesUsed", Json(1e19), std::nullopt},
    {"rating as text", &validInterviewJson, "patientRating", Json("4"), std::nullopt},
    {"rating as true", &validInterviewJson, "patientRating", Json(true), std::nullopt},
    {"rating null", &validInterviewJson, "patientRating", Json(nullptr), Json(nullptr)},
    {"ended null: running", &validInterviewJson, "endedAt", Json(nullptr), Json(nullptr)},
    {"ended unreadable reads null", &validInterviewJson, "endedAt", Json("soon"), Json(nullptr)},
    {"started yesterday", &validInterviewJson, "startedAt", Json("yesterday"), std::nullopt},
    {"started as a number", &validInterviewJson, "startedAt", Json(1714558530000), std::nullopt},
    {"a number for a text", &validInterviewJson, "kind", Json(5), std::nullopt},
    {"a number for a nullable text", &validInterviewJson, "appointmentId", Json(7), std::nullopt},
    {"an object for a nullable text", &validInterviewJson, "consent", Json::object(), std::nullopt},
    {"an unknown key is ignored", &validInterviewJson, "surprise", Json(1), Json(1)},
    {"item examinable 1", &validItemJson, "examinable", Json(1), std::nullopt},
    {"item weight 2.0", &validItemJson, "weight", Json(2.0), Json(2)},
    {"item observed null", &validItemJson, "observedAt", Json(nullptr), Json(nullptr)},
    {"item without recordedAt", &validItemJson, "recordedAt", std::nullopt, std::nullopt},
    {"item with only itemText", &validItemJson, "text", std::nullopt, std::nullopt},
    {"item red flag true", &validItemJson, "redFlag", Json(true), Json(true)},
    {"turn without text", &validTurnJson, "text", std::nullopt, Json(nullptr)},
    {"turn without role", &validTurnJson, "role", std::nullopt, std::nullopt},
    {"turn seq 3.0", &validTurnJson, "seq", Json(3.0), Json(3)},
    {"turn tokens as text", &validTurnJson, "tokensIn", Json("120"), std::nullopt},
    {"turn latency null", &validTurnJson, "latencyMs", Json(nullptr), Json(nullptr)},
};

TEST(ImagingRowsFromJson, FollowTheReadingRules) {
  for (const JsonCase& c : kJsonCases) {
    Json given = c.base();
    if (c.value) given[c.key] = *c.value;
    else given.erase(c.key);
    // Only in this case is the field name added after "text" was removed. The read must still
    // fail, which shows that itemText is not taken as a second spelling.
    if (c.base == &validItemJson && std::string_view(c.what) == "item with only itemText") given["itemText"] = "t";
    std::optional<Json> read;
    // An AppException leaves read empty, and that is how a refusal is recognised below. An
    // exception of another kind is not caught and fails the test.
    try {
      // fromJson reads the wire form by default and toJson writes the standard one, so the
      // expected values in the list are those of the standard form.
      if (c.base == &validInterviewJson) read = InterviewRow::fromJson(given).toJson();
      else if (c.base == &validItemJson) read = InterviewItemRow::fromJson(given).toJson();
      else read = InterviewTurnRow::fromJson(given).toJson();
    } catch (const AppException&) {
    }
    if (!c.reads) {
      EXPECT_FALSE(read) << c.what;
      continue;
    }
    ASSERT_TRUE(read) << c.what;
    // For the unknown key, the expected 1 only marks that the read succeeds. The key itself must
    // not come back, so there is no value to compare.
    if (std::string_view(c.key) == "surprise") EXPECT_FALSE(read->contains("surprise"));
    else EXPECT_EQ(read->at(c.key), *c.reads) << c.what;
  }
  // A whole row goes there and back in either form.
  const InterviewRow row{.id = "i1",
                         .patientId = "p1",
                         .startedAt = filmAt,
                         .createdAt = filmAt,
                         .clinicId = "c1",
                         .updatedAt = filmAt,
                         .deleted = true};
  // The two forms differ in how they write instants, as text or as whole milliseconds, so the
  // reader has to be told when it gets the standard form.
  EXPECT_EQ(InterviewRow::fromJson(row.toJson(JsonForm::wire)), row);
  EXPECT_EQ(InterviewRow::fromJson(row.toJson(), JsonForm::standard), row);
  EXPECT_TRUE(row.toJson(JsonForm::wire)["startedAt"].is_string());
  EXPECT_TRUE(row.toJson()["startedAt"].is_number_integer());
}

// ---- Stores climbing the ladder

const char* const kTen[] = {"radiographs",     "radiograph_mounts", "pathology_cases", "etiology_cases",
                            "speech_clips",    "visit_wrapup_runs", "interviews",      "interview_items",
                            "interview_turns", "interview_drafts"};

// Every value of every row of the ten tables, by table, key and column.
using ImagingRows = QMap<QString, QMap<QString, QMap<QString, SqlValue>>>;

ImagingRows imagingRowsOf(Connection& c) {
  ImagingRows out;
  for (const char* t : kTen) {
    // Stores of older versions lack some of the ten tables. Such a table gets no entry in the
    // result, so a later comparison that starts from this snapshot does not look for it.
    if (c.scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?", {QString::fromLatin1(t)})
            .toInteger() == 0)
      continue;
    const SqlRows rows = c.select(QStringLiteral("SELECT * FROM ") + QLatin1String(t));
    auto& table = out[QString::fromLatin1(t)];
    for (const auto& row : rows.rows) {
      QMap<QString, SqlValue> values;
      for (qsizetype i = 0; i < rows.columns.size(); ++i) values.insert(rows.columns[i], row[size_t(i)]);
      // Keyed by the first column, the primary key of these tables. The values are kept by column
      // name, so columns that an upgrade adds do not disturb the comparison with an earlier
      // snapshot.
      table.insert(row[0].toText(), values);
    }
  }
  return out;
}

// Columns go into a set, because their order may differ: a column added by ALTER TABLE stands at
// the end, while a new store has it where it is declared. A missing table gives no rows and so
// gets no entry.
QMap<QString, QSet<QString>> imagingShapeOf(Connection& c) {
  QMap<QString, QSet<QString>> shape;
  for (const char* t : kTen)
    for (const auto& r : c.select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(t))).rows)
      shape[QString::fromLatin1(t)].insert(r[1].toText() + u' ' + r[2].toText() + u' ' + r[3].toText() + u' ' +
                                           r[4].toText() + u' ' + r[5].toText());
  shape[QStringLiteral("index")].insert(
      c.scalar("SELECT sql FROM sqlite_master WHERE name = 'visit_wrapup_runs_record_id'").toText());
  return shape;
}

class ImagingSchemaUpgradeTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // Builds the store from the version's script with a plain Connection, so no upgrade runs yet,
  // and returns its rows as they were before one.
  ImagingRows writeOldStore(int version) {
    QFile file(testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v%1.sql").arg(version));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "fixture of version " << version;
    auto c = Connection::open(dir_.filePath("old.db"), testStoreKey());
    c->executeScript(QString::fromUtf8(file.readAll()));
    // The script has to set the version number itself. The upgrade chooses its steps by it, so a
    // wrong number would test a different path.
    EXPECT_EQ(c->userVersion(), version);
    return imagingRowsOf(*c);
  }
  template <typename F>
  auto withApp(const QString& name, F work) {
    // The database lives for this one call. The first call on "old.db" therefore opens the old
    // store and upgrades it, while later calls open a store that is already current. The result is
    // returned by value and must not refer to the connection, which is gone by then.
    AppDatabase db(fixedKeyOpener(dir_.filePath(name), testStoreKey()));
    return test::onStore(db, std::move(work));
  }
  QTemporaryDir dir_;
};

TEST_P(ImagingSchemaUpgradeTest, ClimbsToTheTenTablesKeepingEveryRowAndValue) {
  const int version = GetParam();
  const ImagingRows before = writeOldStore(version);
  // The shape, the rows and the checkpoints are all read in one unit right after the upgrade,
  // before anything else uses the store.
  const auto [upgradedShape, after, checkpoints] = withApp("old.db", [](Connection& c) {
    QStringList kept;
    for (const auto& r : c.select("SELECT remote_table FROM sync_checkpoints ORDER BY remote_table").rows)
      kept << r[0].toText();
    return std::tuple(imagingShapeOf(c), imagingRowsOf(c), kept);
  });
  const auto freshShape = withApp("new.db", [](Connection& c) { return imagingShapeOf(c); });
  // Opened without AppDatabase, so the number comes from the file itself and shows that the
  // upgrade was saved.
  EXPECT_EQ(Connection::open(dir_.filePath("old.db"), testStoreKey())->userVersion(), AppDatabase::schemaVersion);
  // Goes over the new store's tables, not the upgraded ones: a table that the upgrade failed to
  // create gives an empty set from value() and fails, where a loop over the upgraded shape would
  // pass it by.
  for (auto it = freshShape.begin(); it != freshShape.end(); ++it)
    EXPECT_EQ(upgradedShape.value(it.key()), it.value()) << it.key().toStdString();

  qsizetype rowCount = 0;
  // Starts from the old snapshot, so each value that existed before is looked up afterwards.
  // Comparing the sizes as well shows that the upgrade added no rows to these tables.
  for (auto table = before.begin(); table != before.end(); ++table) {
    ASSERT_EQ(after.value(table.key()).size(), table.value().size()) << table.key().toStdString();
    for (auto row = table.value().begin(); row != table.value().end(); ++row) {
      ++rowCount;
      const auto upgraded = after.value(table.key()).value(row.key());
      for (auto v = row.value().begin(); v != row.value().end(); ++v)
        EXPECT_EQ(upgraded.value(v.key()), v.value())
            << table.key().toStdString() << "/" << row.key().toStdString() << "." << v.key().toStdString();
    }
  }
  // Each stored row reads through today's declarations, the later columns empty.
  const auto read = withApp("old.db", [](Connection& c) {
    // Only the films are sorted, because there are two of them and the checks below address them
    // by index. The other tables hold at most one row in these stores.
    return std::tuple(c.selectRows<RadiographsTable>("ORDER BY id"), c.selectRows<RadiographMountsTable>(),
                      c.selectRows<PathologyCasesTable>(), c.selectRows<EtiologyCasesTable>(),
                      c.selectRows<InterviewsTable>(), c.selectRows<InterviewItemsTable>(),
                      c.selectRows<InterviewTurnsTable>(), c.selectRows<InterviewDraftsTable>(),
                      c.selectRows<VisitWrapupRunsTable>(), c.selectRows<SpeechClipsTable>());
  });
  const auto& [films, mounts, pathology, etiology, interviews, items, turns, drafts, runs, clips] = read;
  EXPECT_TRUE(clips.empty());
  // In the order of the query's ORDER BY, since the lists are compared as they stand.
  QStringList expectedCheckpoints{"lab:radiographs", "patients", "radiographs"};
  // The store of version 103 has no rows to follow and keeps all three checkpoints, so the test
  // ends here for it. What comes after expects rows.
  if (version >= 103) {
    EXPECT_EQ(rowCount, 0) << "this app's stores had none of the ten";
    EXPECT_TRUE(films.empty());
    EXPECT_EQ(checkpoints, expectedCheckpoints);
    return;
  }
  ASSERT_EQ(films.size(), 2u);
  EXPECT_EQ(films[0].note, "Caries distal 17");
  EXPECT_EQ(films[0].noteBy, std::nullopt);
  EXPECT_EQ(films[0].noteAt, std::nullopt);
  EXPECT_EQ(films[0].localPath, "/data/radiographs/r1.png");
  EXPECT_EQ(films[1].type, "other");
  EXPECT_EQ(films[1].source, "import");
  EXPECT_TRUE(films[1].deleted);
  EXPECT_EQ(films[0].aiFindings.has_value(), true);
  // Each number is the version from which the old store holds the value; below it, the upgrade
  // adds the column and it reads null. The store of version 81, for example, has image edits and
  // the time the patient was moved (63 and 74), but no creator (85).
  EXPECT_EQ(films[0].imageEdits.has_value(), version >= 63);
  EXPECT_EQ(films[0].pixelSpacingMm.has_value(), version >= 63);
  EXPECT_EQ(films[0].patientMovedAt.has_value(), version >= 74);
  EXPECT_EQ(films[0].createdBy.has_value(), version >= 85);
  ASSERT_EQ(pathology.size(), 1u);
  EXPECT_EQ(pathology[0].patientAge, "42 years") << "kept as the text written";
  ASSERT_EQ(etiology.size(), 1u);
  EXPECT_EQ(etiology[0].presentingComplaint, "Pain on biting");
  EXPECT_EQ(mounts.size(), version >= 63 ? 1u : 0u) << "the ladder creates the mounts empty";
  // Of the versions tested, 62 and 81 have no interviews, while 87 and 96 have one each. Drafts
  // (88) and runs (90) are found only in the store of version 96.
  EXPECT_EQ(interviews.size(), version >= 82 ? 1u : 0u);
  EXPECT_EQ(items.size(), version >= 82 ? 1u : 0u);
  EXPECT_EQ(turns.size(), version >= 82 ? 1u : 0u);
  if (version >= 82) {
    EXPECT_EQ(items[0].itemText, "Allergic to penicillin");
    EXPECT_TRUE(items[0].redFlag);
    EXPECT_EQ(interviews[0].patientRating, 3);
    EXPECT_EQ(turns[0].seq, 1);
  }
  EXPECT_EQ(drafts.size(), version >= 88 ? 1u : 0u);
  EXPECT_EQ(runs.size(), version >= 90 ? 1u : 0u);
  if (version >= 90) EXPECT_EQ(runs[0].tokensIn, 1200);
  // Step 85 starts the films' pull over for stores below it, step 97 for all of these; the lab
  // seat's pull of the same table keeps its cursor.
  expectedCheckpoints.removeAll(QStringLiteral("radiographs"));
  // Versions 62 and 81 thus keep only "lab:radiographs", while 87 and 96 keep "patients" as well.
  if (version < 87) expectedCheckpoints.removeAll(QStringLiteral("patients"));
  EXPECT_EQ(checkpoints, expectedCheckpoints);
}

// The versions fall between the limits used in the test: 62 lies below 63, 81 between 74 and 82,
// 87 between 85 and 88, and 96 above 90 but below step 97. 103 takes the early return. The name
// function labels the instances Version62 and so on, so a failure shows which store it was.
INSTANTIATE_TEST_SUITE_P(Stores, ImagingSchemaUpgradeTest, ::testing::Values(62, 81, 87, 96, 103),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// The stores of this app from before the ten tables (versions 2, 72, 93) get them whole.
TEST(ImagingSchemaFromThisAppsStores, StoresWithoutTheTablesGetThemWithEveryColumn) {
  for (int version : {2, 72, 93}) {
    // A new directory for each version, so that neither the old nor the fresh store of one round
    // is found by the next.
    QTemporaryDir dir;
    QFile file(testSourceDir() + QStringLiteral("/support/fixtures/schema/store_v%1.sql").arg(version));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old store is written through a plain Connection first; AppDatabase then finds a file
    // with an older version number and upgrades it when the first unit is run.
    Connection::open(dir.filePath("old.db"), testStoreKey())->executeScript(QString::fromUtf8(file.readAll()));
    AppDatabase old(fixedKeyOpener(dir.filePath("old.db"), testStoreKey()));
    AppDatabase fresh(fixedKeyOpener(dir.filePath("new.db"), testStoreKey()));
    // The maps are compared whole. A table that was not created has no entry in its map, so it
    // makes the two unequal just as a missing column does.
    EXPECT_EQ(test::onStore(old, [](Connection& c) { return imagingShapeOf(c); }),
              test::onStore(fresh, [](Connection& c) { return imagingShapeOf(c); }))
        << version;
  }
}

}  // namespace
}  // namespace qiv::test

// The steps every handler takes before a pulled row's own fields: rows
// without an id or a readable stamp are logged and skipped, a deletion notice
// removes the local row, and a copy older than one the store already took
// from the server is kept out, whatever the local row's own stamp; then the
// row's write, one statement.

#include "sync_fixture.h"

#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/sync/pulled_row_start.h"
#include "domain/entities/entity_json.h"
#include "support/store_unit.h"
#include "support/test_store_key.h"

#include <sqlite3.h>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

// Goes into the rules handed to startPulledRow and is what loggedWarnings searches for, so a
// warning logged under another tag would not be counted.
const QString kTag = QStringLiteral("PulledRowStartTest");

// The rows live in one file per test, while db_ can be replaced over it. That separates what the
// file keeps (rows) from what only an open store knows (the stamps of the copies it took).
class PulledRowStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    reopen();
    // Cleared after the store is open, so lines logged while opening it do not count as warnings
    // of a pulled row.
    AppLogger::resetForTesting();
  }
  // The same file on a store opened anew: on a thread of its own, it has
  // taken no copy from the server yet.
  void reopen() {
    // The old store goes first: assigning the new one directly would build it while the old one
    // still had the same file open.
    db_.reset();
    const QString path = dir_.filePath(QStringLiteral("local.db"));
    db_ = std::make_unique<Database>(
        [path]() -> QCoro::Task<ConnectionSetup> {
          co_return ConnectionSetup{path, testStoreKey()};
        },
        syncTestSchema());
  }

  // The result of the work is there when this returns, which is why callers may capture their
  // locals by reference.
  template <typename F>
  auto run(F work) {
    return onStore(*db_, std::move(work));
  }
  // The store took a copy of `id` stamped `at` from the server.
  void took(const QString& id, const Json& at) {
    // The stamp is dereferenced unchecked, so `at` must be a time that SyncDate can parse.
    const DateTime stamp = *SyncDate::parse(at);
    // Only the stamp is noted, under the table's name and the id; no row is written. A case can
    // therefore have a taken copy of "n2" with no such row stored.
    run([&](Connection& c) { pulled_stamps::noteTaken(c, TestNotesTable::info().sqlName(), id, stamp); });
  }

  void store(const QString& id, const QString& title, const DateTime& updatedAt) {
    // Written past startPulledRow, as an edit on this device would be, so the stamp does not count
    // as a copy taken from the server. An insert or update, because "n1" may still be in the file
    // from the case before.
    run([=](Connection& c) {
      c.insertOrUpdate(TestNoteRow{.id = id,
                                   .clinicId = QStringLiteral("c1"),
                                   .title = title,
                                   .body = std::nullopt,
                                   .updatedAt = updatedAt,
                                   .deleted = false});
    });
  }
  std::optional<TestNoteRow> stored(const QString& id) {
    return run([id](Connection& c) { return c.selectOne<TestNotesTable>(QStringLiteral("WHERE id = ?"), {id}); });
  }
  QStringList loggedWarnings() {
    QStringList lines;
    for (const QString& line : AppLogger::recentLines())
      if (line.contains(kTag)) lines << line;
    return lines;
  }

  // Declared before db_ and so destroyed after it: the store is closed before its folder is
  // removed.
  QTemporaryDir dir_;
  std::unique_ptr<Database> db_;
};

// Lies between the `older` (28 February) and `newer` (2 March) stamps of the case tables, so a
// pulled row can be put on either side of the local one.
const DateTime kStored = DateTime::utc(2026, 3, 1, 12, 0, 0);

struct TakenCopy {
  const char* id = nullptr;  // none: the store took no copy
  Json at;
};

TEST_F(PulledRowStartTest, EachRowIsSkippedDeletedKeptOrHandedOnAsItsTable) {
  // The cases fill these fields by position, so a new field belongs at the end with a default. A
  // case that sets `taken` has to spell out `withStored` as well.
  struct Case {
    const char* what;
    Json row;
    PulledRowRules rules;
    bool handedOn;            // the caller writes its fields
    bool storedAfter;         // the local row "n1" is still there
    const char* logged;       // part of the warning, none when nothing is logged
    bool withStored = false;  // the answer carries the local row
    TakenCopy taken{};        // a copy the store took from the server before
  };
  const PulledRowRules notes{kTag, QStringLiteral("note")};
  // The third value names times that must be readable in addition to updated_at. A deletion notice
  // is exempt from both.
  const PulledRowRules withStart{kTag, QStringLiteral("note"), {"start_time"}};
  const Json newer = "2026-03-02T12:00:00Z";
  const Json older = "2026-02-28T12:00:00Z";
  // Being kept out differs from being skipped: it logs nothing. With 12:00:01 taken, a row of
  // 12:00:00 is dropped silently. The pair .000001 and .000002 would look equal if stamps were
  // compared in milliseconds, and the older copy would then be handed on.
  const std::vector<Case> cases{
      {"no id", {{"updated_at", newer}}, notes, false, true, "pulled note without an id skipped"},
      {"an empty id", {{"id", ""}, {"updated_at", newer}}, notes, false, true, "pulled note without an id skipped"},
      {"an id that is no text", {{"id", 7}, {"updated_at", newer}}, notes, false, true, "without an id skipped"},
      {"a deletion notice", {{"id", "n1"}, {"__deleted", true}}, notes, false, false, nullptr},
      {"a deletion notice with no stamp but a required time",
       {{"id", "n1"}, {"__deleted", true}},
       withStart,
       false,
       false,
       nullptr},
      {"no updated_at", {{"id", "n1"}}, notes, false, true, "pulled note n1 without a readable updated_at skipped"},
      {"an unreadable updated_at",
       {{"id", "n1"}, {"updated_at", "soon"}},
       notes,
       false,
       true,
       "pulled note n1 without a readable updated_at skipped"},
      {"a missing required time",
       {{"id", "n1"}, {"updated_at", newer}},
       withStart,
       false,
       true,
       "pulled note n1 without a readable start_time skipped"},
      {"both missing: the stamp is named",
       {{"id", "n1"}},
       withStart,
       false,
       true,
       "pulled note n1 without a readable updated_at skipped"},
      {"a row stamped before the local one: the local stamp orders nothing",
       {{"id", "n1"}, {"updated_at", older}},
       notes,
       true,
       true,
       nullptr,
       true},
      {"a copy older than the one taken is kept out",
       {{"id", "n1"}, {"updated_at", older}},
       notes,
       false,
       true,
       nullptr,
       false,
       {"n1", "2026-02-28T12:00:01Z"}},
      {"a copy a microsecond older than the one taken is kept out",
       {{"id", "n1"}, {"updated_at", "2026-02-28T12:00:00.000001Z"}},
       notes,
       false,
       true,
       nullptr,
       false,
       {"n1", "2026-02-28T12:00:00.000002Z"}},
      {"the copy taken, again", {{"id", "n1"}, {"updated_at", older}}, notes, true, true, nullptr, true, {"n1", older}},
      {"a copy newer than the one taken",
       {{"id", "n1"}, {"updated_at", newer}},
       notes,
       true,
       true,
       nullptr,
       true,
       {"n1", older}},
      {"a copy taken of another row orders nothing here",
       {{"id", "n1"}, {"updated_at", older}},
       notes,
       true,
       true,
       nullptr,
       true,
       {"n2", newer}},
      {"a newer row",
       {{"id", "n1"}, {"updated_at", newer}, {"start_time", newer}},
       withStart,
       true,
       true,
       nullptr,
       true},
      {"a row as old as the local one",
       {{"id", "n1"}, {"updated_at", "2026-03-01T12:00:00Z"}},
       notes,
       true,
       true,
       nullptr,
       true},
      {"a new row", {{"id", "n2"}, {"updated_at", older}}, notes, true, true, nullptr, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Forgets the stamps taken in the case before. Otherwise the 12:00:01 noted for "n1" in one
    // case would keep out the 12:00:00 row that a later case expects to be handed on.
    reopen();
    // Puts "n1" back to its starting title and stamp, also after a deletion case has removed it.
    store(QStringLiteral("n1"), QStringLiteral("local"), kStored);
    if (k.taken.id) took(QString::fromLatin1(k.taken.id), k.taken.at);
    AppLogger::resetForTesting();
    const auto pulled = run([&k](Connection& c) { return startPulledRow<TestNotesTable>(c, k.row, k.rules); });
    // Ends the test on a mismatch, so the id and updated_at below are read only from rows expected
    // to carry both.
    ASSERT_EQ(pulled.has_value(), k.handedOn);
    if (pulled) {
      EXPECT_EQ(pulled->id, QString::fromStdString(k.row["id"].get<std::string>()));
      EXPECT_EQ(pulled->updatedAt, *SyncDate::parse(k.row["updated_at"]));
      // This is the local row with the pulled row's own id: the new row "n2" comes without one
      // although "n1" is in the table.
      ASSERT_EQ(pulled->stored.has_value(), k.withStored);
      if (pulled->stored) EXPECT_EQ(pulled->stored->title, QStringLiteral("local"));
    }
    const auto local = stored(QStringLiteral("n1"));
    EXPECT_EQ(local.has_value(), k.storedAfter);
    if (local) EXPECT_EQ(local->title, QStringLiteral("local")) << "the helper itself never writes the row";
    const QStringList warnings = loggedWarnings();
    if (k.logged) {
      // Must hold before first() is called on the list below.
      ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
      EXPECT_TRUE(warnings.first().contains(QString::fromUtf8(k.logged))) << warnings.first().toStdString();
    } else {
      EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    }
  }
}

TEST_F(PulledRowStartTest, ADeletionHandsTheRemovedRowOnForWhatLivesBesideIt) {
  store(QStringLiteral("n1"), QStringLiteral("with a file"), kStored);
  std::vector<std::pair<QString, std::optional<QString>>> removed;
  // The title is copied out because the row is passed by reference from inside the store's work,
  // while the checks run after that work has ended.
  const auto afterDelete = [&removed](const QString& id, const std::optional<TestNoteRow>& row) {
    removed.emplace_back(id, row ? std::optional(row->title) : std::nullopt);
  };
  for (const char* id : {"n1", "gone"}) {
    const Json notice{{"id", id}, {"__deleted", true}};
    const auto pulled = run([&](Connection& c) {
      return startPulledRow<TestNotesTable>(c, notice, {kTag, QStringLiteral("note")}, afterDelete);
    });
    // A deletion is finished inside the helper, so the caller gets nothing to write, whether or
    // not the row existed.
    EXPECT_FALSE(pulled.has_value());
  }
  EXPECT_FALSE(stored(QStringLiteral("n1")).has_value());
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0].first, QStringLiteral("n1"));
  EXPECT_EQ(removed[0].second, std::optional(QStringLiteral("with a file"))) << "handed over as it was stored";
  EXPECT_EQ(removed[1].first, QStringLiteral("gone"));
  EXPECT_FALSE(removed[1].second.has_value()) << "a notice for a row this device never had";
}

// The statements a connection runs on the notes table, as SQLite starts them.
class NotesStatements {
 public:
  // SQLite keeps one trace callback per connection and is given the address of this object, so
  // only one of these can watch a connection at a time.
  explicit NotesStatements(Connection& c) : c_(c) { sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, &noted, this); }
  // Takes the callback off while the connection lives on; a later statement would otherwise call
  // into a destroyed object.
  ~NotesStatements() { sqlite3_trace_v2(c_.handle(), 0, nullptr, nullptr); }
  // A copy would not be the object the callback points to, and its destruction would end the trace
  // of the first one.
  NotesStatements(const NotesStatements&) = delete;
  NotesStatements& operator=(const NotesStatements&) = delete;
  // "SELECT", "UPDATE", "INSERT", "DELETE" in order.
  QStringList verbs;

 private:
  // For a statement event the last argument is the SQL text with its placeholders unexpanded, so
  // bound values cannot be mistaken for a table name.
  static int noted(unsigned, void* self, void*, void* sql) {
    const QString text = QString::fromUtf8(static_cast<const char*>(sql)).trimmed();
    // The quoted name leaves out statements that do not name this table, such as the BEGIN and
    // COMMIT of the transaction. The first word is the verb: a text starting with "select " is
    // noted as "SELECT".
    if (text.contains(QStringLiteral("\"notes\"")))
      static_cast<NotesStatements*>(self)->verbs << text.section(u' ', 0, 0).toUpper();
    return 0;
  }
  Connection& c_;
};

// A handler as the repositories write it: the start, the change from the
// row (a key the row lacks keeps the stored value), the write.
void applyNote(Connection& c, const Json& row) {
  const auto pulled = startPulledRow<TestNotesTable>(c, row, {kTag, QStringLiteral("note")});
  // Empty when the row was skipped, kept out or already deleted; in each case there is nothing
  // left to write.
  if (!pulled) return;
  TestNotesCompanion change;
  change.id = pulled->id;
  // The rows in these tests carry no clinic_id, so the fallback gives them the clinic of the
  // stored row.
  change.clinicId = jsonString(row, "clinic_id", QStringLiteral("c1"));
  change.title = jsonString(row, "title");
  // A missing key leaves the field unset and the stored body stays; a key holding null sets it to
  // none and clears the body.
  if (row.contains("body")) change.body = jsonOptString(row, "body");
  change.updatedAt = pulled->updatedAt;
  change.deleted = jsonFlag(row, "deleted");
  // Updates when the start found a stored row and inserts when it did not. It also records the
  // stamp as taken, which is what keeps older copies out later.
  pulled->write(c, change);
}

TEST_F(PulledRowStartTest, TheWriteIsTheUpdateOfTheStoredRowOrTheInsertOfANewOneNeverBoth) {
  struct Case {
    const char* what;
    bool withStored;  // "n1" is stored (titled "local", body "kept") before the row comes
    Json row;
    QStringList verbs;                  // the statements on the notes table, in order
    std::optional<QString> titleAfter;  // of "n1"; none when no row is left
    std::optional<QString> bodyAfter = std::nullopt;
    bool deletedAfter = false;
    TakenCopy taken{};  // a copy the store took from the server before
  };
  const Json newer = "2026-03-02T12:00:00Z";
  const Json older = "2026-02-28T12:00:00Z";
  // A copy that is kept out still costs the read of the local row. A deletion notice, with no
  // callback given here, is a DELETE without a read before it.
  const QStringList read{QStringLiteral("SELECT")};
  const QStringList inserted{QStringLiteral("SELECT"), QStringLiteral("INSERT")};
  const QStringList updated{QStringLiteral("SELECT"), QStringLiteral("UPDATE")};
  const std::vector<Case> cases{
      {"a new row is inserted",
       false,
       {{"id", "n1"}, {"updated_at", newer}, {"title", "pulled"}},
       inserted,
       QStringLiteral("pulled")},
      {"a newer row updates the stored one, keeping what it lacks",
       true,
       {{"id", "n1"}, {"updated_at", newer}, {"title", "pulled"}},
       updated,
       QStringLiteral("pulled"),
       QStringLiteral("kept")},
      {"a newer row that clears a value",
       true,
       {{"id", "n1"}, {"updated_at", newer}, {"title", "pulled"}, {"body", nullptr}},
       updated,
       QStringLiteral("pulled")},
      {"a soft deletion marks the stored row",
       true,
       {{"id", "n1"}, {"updated_at", newer}, {"title", "local"}, {"deleted", true}},
       updated,
       QStringLiteral("local"),
       QStringLiteral("kept"),
       true},
      {"a soft deletion of a row never stored is kept as deleted",
       false,
       {{"id", "n1"}, {"updated_at", newer}, {"title", "gone"}, {"deleted", true}},
       inserted,
       QStringLiteral("gone"),
       std::nullopt,
       true},
      {"a row stamped before the local one updates it",
       true,
       {{"id", "n1"}, {"updated_at", older}, {"title", "pulled"}},
       updated,
       QStringLiteral("pulled"),
       QStringLiteral("kept")},
      {"a copy older than the one taken writes nothing",
       true,
       {{"id", "n1"}, {"updated_at", older}, {"title", "pulled"}},
       read,
       QStringLiteral("local"),
       QStringLiteral("kept"),
       false,
       {"n1", newer}},
      {"a deletion notice removes the row",
       true,
       {{"id", "n1"}, {"__deleted", true}},
       QStringList{QStringLiteral("DELETE")},
       std::nullopt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    reopen();
    // The file keeps its rows over a reopen, and an "n1" left from the case before would turn an
    // expected INSERT into an UPDATE.
    run([](Connection& c) { c.deleteWhere<TestNotesTable>(QStringLiteral("id = 'n1'")); });
    if (k.taken.id) took(QString::fromLatin1(k.taken.id), k.taken.at);
    if (k.withStored)
      run([](Connection& c) {
        c.insert(TestNoteRow{.id = QStringLiteral("n1"),
                             .clinicId = QStringLiteral("c1"),
                             .title = QStringLiteral("local"),
                             .body = QStringLiteral("kept"),
                             .updatedAt = kStored,
                             .deleted = false});
      });
    const QStringList verbs = run([&k](Connection& c) {
      // Starts after the setup above, so the statements that prepare the case are not among the
      // verbs.
      NotesStatements seen(c);
      c.transaction([&k](Connection& inner) { applyNote(inner, k.row); });
      return seen.verbs;
    });
    EXPECT_EQ(verbs, k.verbs) << verbs.join(u' ').toStdString();
    const auto local = stored(QStringLiteral("n1"));
    ASSERT_EQ(local.has_value(), k.titleAfter.has_value());
    // After a deletion notice there is no row to compare, and the notice has no updated_at for the
    // stamp below.
    if (!local) continue;
    EXPECT_EQ(local->title, *k.titleAfter);
    EXPECT_EQ(local->body, k.bodyAfter);
    EXPECT_EQ(local->deleted, k.deletedAfter);
    const bool written = k.verbs.contains(QStringLiteral("UPDATE")) || k.verbs.contains(QStringLiteral("INSERT"));
    // A written row takes the server's stamp even when that is the earlier one: the row of 28
    // February replaces the local stamp of 1 March. With nothing written, the local stamp stays.
    const DateTime stamp = written ? *SyncDate::parse(k.row["updated_at"]) : kStored;
    EXPECT_EQ(local->updatedAt.microsecondsSinceEpoch(), stamp.microsecondsSinceEpoch());
  }
}

// A copy a handler writes is one the store took: a copy fetched before it
// and delivered after it (a page read before a change, arriving after the
// change's own notice) stays out, to the microsecond.
TEST_F(PulledRowStartTest, ACopyWrittenKeepsOutTheOlderCopiesThatArriveAfterIt) {
  // The local stamp is later than those of all the copies pulled below, so it cannot be what
  // decides; only the copies taken do. The store is not reopened in this test, as that would
  // forget them.
  store(QStringLiteral("n1"), QStringLiteral("local"), kStored);
  const auto pull = [this](const char* at, const char* title) {
    const Json row{{"id", "n1"}, {"updated_at", at}, {"title", title}};
    run([&row](Connection& c) { c.transaction([&row](Connection& inner) { applyNote(inner, row); }); });
    return stored(QStringLiteral("n1"))->title;
  };
  EXPECT_EQ(pull("2026-02-28T12:00:00.000002Z", "taken"), QStringLiteral("taken"));
  // One microsecond before the copy just taken, so the title stays.
  EXPECT_EQ(pull("2026-02-28T12:00:00.000001Z", "late"), QStringLiteral("taken"));
  // An equal stamp is not older, so the same copy may be written again.
  EXPECT_EQ(pull("2026-02-28T12:00:00.000002Z", "again"), QStringLiteral("again"));
  EXPECT_EQ(pull("2026-02-28T12:00:00.000003Z", "later"), QStringLiteral("later"));
  // The stamp that was accepted two pulls earlier is now behind .000003 and is kept out.
  EXPECT_EQ(pull("2026-02-28T12:00:00.000002Z", "late"), QStringLiteral("later"));
}

}  // namespace
}  // namespace qiv::test

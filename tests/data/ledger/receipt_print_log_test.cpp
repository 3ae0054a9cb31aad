// The receipt print log over the real encrypted store, queued and replicated
// through the real sync engine and the backend stand-in.

#include "core/utils/sync_date.h"
#include "data/local/connection.h"
#include "data/local/database_errors.h"
#include "data/sync/sync_clock.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/receipt_print_fixture.h"
#include "support/store_unit.h"

#include <gtest/gtest.h>
#include <QUuid>

namespace qiv::test {
namespace {

using ReceiptPrintLogTest = ReceiptPrintFixture;

// Stored instants are whole seconds read back as local time.
DateTime printTime(int day, int hour, int minute = 0) { return DateTime::local(2026, 3, day, hour, minute); }

// Writes a print straight into the table instead of through recordPrint, so a test can choose the
// id and the deleted flag. The print time also serves as the update stamp, and no member is named
// as the one who printed.
void insertRow(ReceiptPrintDevice& device, const QString& id, const QString& entry, DateTime printedAt,
               bool deleted = false) {
  auto row = ReceiptPrintsCompanion::insert(id, entry, printedAt, device.session.clinicId, printedAt);
  row.deleted = deleted;
  onStore(*device.db, [row](Connection& c) { c.insert(row); });
}

TEST_F(ReceiptPrintLogTest, RecordPrintAddsARowAndQueuesItsWirePayload) {
  // The row's stamp is kept in whole seconds, so the lower bound is cut the same way. A write at
  // 10:00:05.7 is stored as 10:00:05, which would fall below an uncut bound taken just before it.
  const DateTime before = SyncClock::now().truncatedToSeconds();
  runTask(device_->log->recordPrint(QStringLiteral("pr-1"), printTime(2, 10)));

  const auto rows = device_->prints();
  ASSERT_EQ(rows.size(), 1u);
  const ReceiptPrintRow& row = rows.front();
  // A random id lets devices that are apart each add a print without agreeing on a number first.
  // Text that is no UUID fails this check too.
  EXPECT_EQ(QUuid(row.id).version(), QUuid::Random) << row.id.toStdString();
  EXPECT_EQ(row.ledgerEntryId, QStringLiteral("pr-1"));
  EXPECT_EQ(row.printedAt, printTime(2, 10));
  EXPECT_EQ(row.printedBy, owner_.userId);
  EXPECT_EQ(row.clinicId, owner_.clinicId);
  EXPECT_FALSE(row.deleted);
  EXPECT_GE(row.updatedAt, before);
  EXPECT_LE(row.updatedAt, SyncClock::now());

  const auto queued = device_->queuedEntries(QStringLiteral("receipt_prints"));
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued.front().rowId, row.id);
  EXPECT_EQ(queued.front().operation, QStringLiteral("upsert"));
  const Json payload = jsonObjectOrEmpty(queued.front().payload.value_or(QString()));
  std::vector<std::string> keys;
  for (const auto& [key, value] : payload.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"id", "ledger_entry_id", "printed_at", "clinic_id", "updated_at", "deleted"}))
      << "the member who printed stays on this device";
  EXPECT_EQ(jsonString(payload, "id"), row.id);
  EXPECT_EQ(jsonString(payload, "ledger_entry_id"), QStringLiteral("pr-1"));
  EXPECT_EQ(SyncDate::parse(payload["printed_at"]), printTime(2, 10));
  EXPECT_TRUE(jsonString(payload, "printed_at").endsWith(u'Z')) << "instants travel in UTC";
  EXPECT_EQ(jsonString(payload, "clinic_id"), owner_.clinicId);
  // The queued stamp can carry fractions of a second that the stored one lacks, so it is cut
  // before the two are compared.
  EXPECT_EQ(SyncDate::parse(payload["updated_at"])->truncatedToSeconds(), row.updatedAt);
  EXPECT_EQ(payload["deleted"], Json(false));

  // A second print of the same payment is a row of its own; the first stays.
  runTask(device_->log->recordPrint(QStringLiteral("pr-1"), printTime(3, 9)));
  const auto both = device_->prints();
  ASSERT_EQ(both.size(), 2u);
  // row was read before the second print, so comparing the whole row shows that no column of the
  // first one changed.
  EXPECT_EQ(both[0], row);
  EXPECT_NE(both[1].id, row.id);
  EXPECT_EQ(device_->queued(QStringLiteral("receipt_prints")).size(), 2u);

  // What was queued reaches the server.
  device_->sync();
  // A sync empties the queue, and the server then holds the print under the id that was made on
  // the device.
  EXPECT_TRUE(device_->queued(QStringLiteral("receipt_prints")).empty());
  const auto onServer = standIn_->row(QStringLiteral("receipt_prints"), row.id);
  ASSERT_TRUE(onServer);
  EXPECT_EQ(jsonString(*onServer, "ledger_entry_id"), QStringLiteral("pr-1"));
  EXPECT_EQ(SyncDate::parse((*onServer)["printed_at"]), printTime(2, 10));
}

TEST_F(ReceiptPrintLogTest, FirstPrintOfIsTheEarliestPrintNotDeleted) {
  // With no print at all the answer is an empty optional, not some default time.
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-1"))), std::nullopt);
  // For pr-1 the rows are 5 March 12:00, 4 March 16:00 and a deleted one of 1 March 08:00. The
  // answer is 4 March: the deleted row would be earliest but does not count, and neither insertion
  // order nor the hour alone decides. Row d belongs to pr-2 and must not leak into pr-1.
  insertRow(*device_, QStringLiteral("a"), QStringLiteral("pr-1"), printTime(5, 12));
  insertRow(*device_, QStringLiteral("b"), QStringLiteral("pr-1"), printTime(4, 16));
  insertRow(*device_, QStringLiteral("c"), QStringLiteral("pr-1"), printTime(1, 8), /*deleted=*/true);
  insertRow(*device_, QStringLiteral("d"), QStringLiteral("pr-2"), printTime(1, 9));
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-1"))), printTime(4, 16));
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-2"))), printTime(1, 9));
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-3"))), std::nullopt);
}

TEST_F(ReceiptPrintLogTest, TwoDevicesPrintingOfflineAgreeOnTheEarlierPrintAfterSync) {
  // The second member joins the owner's clinic, so both devices exchange the same clinic's rows.
  const auto member = standIn_->addMember(owner_.clinicId, QStringLiteral("desk@clinic.test"),
                                          QStringLiteral("desk-pass-1"), QStringLiteral("receptionist"));
  auto desk = newDevice(QStringLiteral("desk"), member, UserRole::receptionist);

  // Both print the same payment while apart: each sees its own print only.
  runTask(device_->log->recordPrint(QStringLiteral("pr-7"), printTime(6, 11, 30)));
  runTask(desk->log->recordPrint(QStringLiteral("pr-7"), printTime(6, 11, 5)));
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-7"))), printTime(6, 11, 30));

  // The order matters. The first sync sends the 11:30 print, the desk's sync sends 11:05 and
  // fetches 11:30, and only the third brings 11:05 back to the first device. Without it that
  // device would still answer 11:30.
  device_->sync();
  desk->sync();
  device_->sync();
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-7"))), printTime(6, 11, 5));
  EXPECT_EQ(runTask(desk->log->firstPrintOf(QStringLiteral("pr-7"))), printTime(6, 11, 5));
  const auto pulled = device_->prints();
  // Both prints are kept as separate rows; agreeing on the first print is a matter of reading the
  // earliest, not of merging. The desk's 11:05 print comes first in the list and the device's own
  // 11:30 print last.
  ASSERT_EQ(pulled.size(), 2u);
  EXPECT_EQ(pulled.front().printedBy, std::nullopt) << "who printed does not travel";
  EXPECT_EQ(pulled.back().printedBy, owner_.userId);
  EXPECT_TRUE(device_->queued(QStringLiteral("receipt_prints")).empty()) << "a pulled print is not sent back";
  desk.reset();
}

TEST_F(ReceiptPrintLogTest, PulledRowsAreInsertedOnceAndRemovedByDeletionNotices) {
  SyncTableHandler* handler = device_->engine->handlerFor(QStringLiteral("receipt_prints"));
  // An assertion, not an expectation, because the handler is dereferenced by every call to apply
  // below.
  ASSERT_NE(handler, nullptr) << "the log registers its table with the engine";
  // Calls the table's handler directly inside a store unit, without the engine around it, so the
  // handler's own exceptions reach the test.
  const auto apply = [&](Json row) {
    onStore(*device_->db, [handler, row](Connection& c) { handler->applyRow(c, row); });
  };
  const auto print = [this](const char* id, const char* printedAt) {
    return Json{{"id", id},
                {"ledger_entry_id", "pr-1"},
                {"printed_at", printedAt},
                {"clinic_id", owner_.clinicId},
                {"updated_at", "2026-03-02T07:00:01.000Z"},
                {"deleted", false}};
  };

  // A full row; who printed never comes from the server.
  Json r1 = print("r1", "2026-03-02T07:00:00.000Z");
  r1["printed_by"] = "u-9";
  apply(r1);
  // A row the device holds already keeps what it has.
  Json changed = print("r1", "2020-01-01T00:00:00.000Z");
  // The second r1 differs in print time, payment and deleted flag. The checks further down still
  // find the values of the first, so a print once stored is not rewritten by a pulled copy.
  changed["ledger_entry_id"] = "pr-changed";
  changed["deleted"] = true;
  apply(changed);
  // A print time that does not read, or a row without its clinic, is refused:
  // nothing is made up in its place.
  EXPECT_THROW(apply(print("r2", "not a date")), WireValueException);
  // The two refusals differ in kind: a value that cannot be read raises WireValueException, a
  // missing required one InvalidDataException.
  Json unowned = print("r3", "2026-03-02T07:00:00.000Z");
  unowned.erase("clinic_id");
  EXPECT_THROW(apply(unowned), InvalidDataException);

  // Four rows were applied, but one is left: the repeat of r1 added nothing, and r2 and r3 were
  // refused.
  auto rows = device_->prints();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, QStringLiteral("r1"));
  EXPECT_EQ(rows[0].ledgerEntryId, QStringLiteral("pr-1"));
  // The store gives back local time while the expected value is UTC, so the instants are compared,
  // not their fields.
  EXPECT_TRUE(rows[0].printedAt.isAtSameMomentAs(DateTime::utc(2026, 3, 2, 7)));
  EXPECT_EQ(rows[0].printedBy, std::nullopt);
  EXPECT_EQ(rows[0].clinicId, owner_.clinicId);
  EXPECT_TRUE(rows[0].updatedAt.isAtSameMomentAs(DateTime::utc(2026, 3, 2, 7, 0, 1)));
  EXPECT_FALSE(rows[0].deleted);
  // Rows that came in by a pull must not be queued, or they would be sent back to where they came
  // from.
  EXPECT_TRUE(device_->queued(QStringLiteral("receipt_prints")).empty());

  // A deletion notice removes the row outright; one for an unknown id does nothing.
  apply(Json{{"id", "r1"}, {"__deleted", true}});
  apply(Json{{"id", "nope"}, {"__deleted", true}});
  EXPECT_TRUE(device_->prints().empty());
  EXPECT_EQ(runTask(device_->log->firstPrintOf(QStringLiteral("pr-1"))), std::nullopt);
}

// Goes through the engine's realtime entry point, unlike the test above, so the engine's own
// choice of which rows to take is covered as well. The first argument tells a deletion from a
// written row; a written row travels in the second argument, a deleted one in the third.
TEST_F(ReceiptPrintLogTest, PullsKeepToThisClinicAndNeverDeleteAnUnsentPrint) {
  SyncEngine& engine = *device_->engine;
  const QString table = QStringLiteral("receipt_prints");
  const auto notice = [&](Json row) {
    runTask(engine.applyRealtimeEvent(false, std::move(row), Json::object(), table));
  };
  const auto deletion = [&](const QString& id) {
    runTask(engine.applyRealtimeEvent(true, Json::object(), Json{{"id", id}, {"clinic_id", owner_.clinicId}}, table));
  };
  const auto print = [this](const char* id, const char* clinic) {
    // A null clinic stands for the owner's own clinic.
    return Json{{"id", id},
                {"ledger_entry_id", "pr-1"},
                {"printed_at", "2026-03-02T07:00:00.000Z"},
                {"clinic_id", clinic ? QString::fromLatin1(clinic) : owner_.clinicId},
                {"updated_at", "2026-03-02T07:00:01.000Z"},
                {"deleted", false}};
  };
  // Only the first of the three is stored: the second names another clinic and the third has no
  // updated_at.
  notice(print("ours", nullptr));
  notice(print("theirs", "another-clinic"));
  Json unstamped = print("unstamped", nullptr);
  unstamped.erase("updated_at");
  notice(unstamped);
  auto rows = device_->prints();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, QStringLiteral("ours"));
  EXPECT_EQ(engine.snapshot().unapplied, 0) << "dropped rows are not failures waiting for another pass";

  // A print made here and not yet sent survives a deletion notice of its id.
  runTask(device_->log->recordPrint(QStringLiteral("pr-9"), printTime(4, 9)));
  // recordPrint makes up the id itself, so the row is found by its payment, pr-9, which no other
  // row here uses.
  QString mine;
  for (const auto& row : device_->prints())
    if (row.ledgerEntryId == u"pr-9") mine = row.id;
  // With an empty id the deletion below would match nothing, and the count of two would pass
  // without testing anything.
  ASSERT_FALSE(mine.isEmpty());
  deletion(mine);
  EXPECT_EQ(device_->prints().size(), 2u) << "the unsent print was deleted";
  // The queued upsert has to survive along with the row, or the print would never reach the
  // server.
  EXPECT_EQ(device_->queued(table).size(), 1u);
  // Once it has been sent, a deletion takes it.
  device_->sync();
  EXPECT_TRUE(device_->queued(table).empty());
  // The same notice as before now takes effect, because the print is no longer waiting in the
  // queue. The count falls from two to one and "ours" remains.
  deletion(mine);
  EXPECT_EQ(device_->prints().size(), 1u);
}

}  // namespace
}  // namespace qiv::test

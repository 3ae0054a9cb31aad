/*
 * Checks the audit entries made for written rows: which amount and summary a ledger row leaves
 * behind, the exact keys sent to the server, and which tables count as bookkeeping. Entries come
 * either one by one from makeAuditEntry or through an AuditBatch, which holds the user, clinic and
 * time for a whole write. The single entry is the measure for the batch, whose text must match it
 * byte for byte.
 */
#include "data/sync/audit_note.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <limits>

namespace qiv::test {
namespace {

TEST(AuditNote, LedgerEntriesKeepTheirAmountAndKind) {
  struct Case {
    const char* name;
    Json payload;
    Json amount;
    Json summary;
  };
  // Only a finite number counts as an amount, so the text "1250" and infinity both give null. The
  // type is trimmed, cut to 64 characters, and null when nothing is left.
  const std::vector<Case> cases = {
      {"number and trimmed type", Json{{"amount", 1250}, {"type", "  payment "}}, 1250.0, "payment"},
      {"text amount, blank type", Json{{"amount", "1250"}, {"type", "   "}}, nullptr, nullptr},
      {"infinite amount", Json{{"amount", std::numeric_limits<double>::infinity()}}, nullptr, nullptr},
      {"long type is cut to 64", Json{{"type", std::string(70, 'x')}}, nullptr, std::string(64, 'x')},
  };
  for (const auto& c : cases) {
    const AuditWrite entry = makeAuditEntry("ledger_entries", "l1", "upsert", c.payload, QStringLiteral("u1"), "c1",
                                            DateTime::utc(2026, 1, 1));
    const Json wire = entry.wirePayload();
    EXPECT_EQ(wire["amount"], c.amount) << c.name;
    EXPECT_EQ(wire["summary"], c.summary) << c.name;
  }
  const AuditWrite other =
      makeAuditEntry("patients", "p1", "upsert", Json{{"amount", 5}}, std::nullopt, "c1", DateTime());
  // The payload has an amount, but a patients row is no ledger entry, so it is not copied.
  EXPECT_FALSE(other.amount);
}

TEST(AuditNote, WirePayloadHasElevenKeysInOrder) {
  const AuditWrite entry = makeAuditEntry("patients", "p1", auditOperationFor(Json{{"deleted", true}}), Json::object(),
                                          QStringLiteral("u1"), "c1", DateTime::local(2026, 2, 3, 4, 5, 6));
  EXPECT_EQ(entry.operation, "delete");
  EXPECT_EQ(auditOperationFor(Json{{"deleted", false}}), "upsert");
  const Json wire = entry.wirePayload();
  QStringList keys;
  for (auto it = wire.begin(); it != wire.end(); ++it) keys.append(QString::fromStdString(it.key()));
  EXPECT_EQ(keys, (QStringList{"id", "entity_table", "row_id", "operation", "user_id", "at", "amount", "summary",
                               "clinic_id", "updated_at", "deleted"}));
  EXPECT_EQ(wire["at"], wire["updated_at"]);
  // The entry was made from a local time; the closing Z shows that it is sent as UTC.
  EXPECT_TRUE(QString::fromStdString(wire["at"].get<std::string>()).endsWith(u'Z'));
  EXPECT_EQ(wire["deleted"], false);
  // A UUID in text form: 32 hex digits and four hyphens.
  EXPECT_EQ(entry.id.size(), 36);
  EXPECT_NE(makeAuditEntry("patients", "p1", "upsert", Json::object(), {}, "c1", DateTime()).id, entry.id);
}

TEST(AuditNote, ABatchWritesTheEntriesAndTextsOfOneEntryAtATime) {
  // Runs of one shape, and changes of table, operation and ledger snapshot in between.
  const std::vector<std::pair<QString, Json>> rows{
      {"patients", Json{{"id", "p1"}}},
      {"patients", Json{{"id", "p\"2"}}},
      {"patients", Json{{"id", "p3"}, {"deleted", true}}},
      {"ledger_entries", Json{{"amount", 120.5}, {"type", "payment"}}},
      {"ledger_entries", Json{{"amount", 80}, {"type", "payment"}}},
      {"ledger_entries", Json{{"amount", 80}, {"type", "payment"}}},
      {"families", Json::object()},
      {"patients", Json{{"id", "p4"}}},
  };
  const DateTime at = DateTime::local(2026, 12, 17, 23, 5, 9, 250);
  AuditBatch batch(QStringLiteral("u1"), QStringLiteral("c1"), at);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [table, payload] = rows[i];
    // The quote at the end of the id must be escaped in the JSON text, which shows up a batch that
    // pastes ids in unescaped.
    const QString rowId = QStringLiteral("row-%1\"").arg(i);
    const QString text = batch.add(table, rowId, payload);
    const AuditWrite& entry = batch.entries().back();
    AuditWrite alone = makeAuditEntry(table, rowId, auditOperationFor(payload), payload, QStringLiteral("u1"),
                                      QStringLiteral("c1"), at);
    // Every entry gets an id of its own, so the single one borrows the batch's before the two are
    // compared.
    alone.id = entry.id;
    EXPECT_EQ(entry.row(), alone.row());
    EXPECT_EQ(text, toJsonText(alone.wirePayload())) << "byte for byte";
  }
  EXPECT_EQ(batch.entries().size(), rows.size());
  EXPECT_NE(batch.entries()[0].id, batch.entries()[1].id);
  // Time-ordered ids (version 7): the entries of a write sort in the order
  // they were made, so the audit table's index takes them at its end.
  for (size_t i = 0; i < batch.entries().size(); ++i) {
    // In the 8-4-4-4-12 form the version digit is at index 14, after 8 digits, a hyphen, 4 digits
    // and a hyphen.
    EXPECT_EQ(batch.entries()[i].id.at(14), u'7') << batch.entries()[i].id.toStdString();
    if (i) EXPECT_LT(batch.entries()[i - 1].id, batch.entries()[i].id);
  }
}

TEST(AuditNote, BookkeepingTables) {
  for (const char* table : {"audit_log", "alerts", "alert_receipts"}) EXPECT_TRUE(isBookkeepingTable(table));
  EXPECT_FALSE(isBookkeepingTable("patients"));
}

}  // namespace
}  // namespace qiv::test

/*
 * Pins down how alerts are looked up, ordered and read from rows, then how audit rows are turned
 * into actions, tones and ledger lines. A small builder makes the alerts for the ordering checks,
 * while the reading checks start from JSON text. The audit checks follow one path: table and
 * operation text become an action, and the action has a tone used for grouping. The ledger checks
 * merge an audit row's own values with the entry as it stands now. Tests share no state, so they
 * can run in any order.
 */
#include "domain/entities/alert.h"

#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace qiv {
namespace {

// Leaves args as an empty object unless given, so an alert built without them takes its severity
// from its kind alone.
Alert alert(const char* id, AlertKind kind, DateTime raised, Json args = Json::object()) {
  Alert a;
  a.id = QString::fromLatin1(id);
  a.kind = kind;
  a.raisedAt = raised;
  a.args = std::move(args);
  return a;
}

TEST(AlertCatalog, CodesAreUniqueAndMatchedExactly) {
  std::set<std::string_view> codes;
  for (const AlertSpec& spec : AlertCatalog::entries()) {
    // Inserting into a set returns false in second for a value already there, so a repeated code
    // fails here and is printed.
    EXPECT_TRUE(codes.insert(spec.code).second) << spec.code;
    EXPECT_EQ(AlertCatalog::of(spec.kind).code, spec.code);
    EXPECT_EQ(code(spec.kind), spec.codeText());
  }
  // The number is fixed on purpose of the check: adding or removing a catalog entry makes it fail
  // until the count is updated.
  EXPECT_EQ(codes.size(), 14u);
  EXPECT_EQ(AlertCatalog::kindOf(u"low_stock"), AlertKind::lowStock);
  // Lookup neither folds case nor trims, and the enumerator's own name is not a code. Each of
  // these gives no kind rather than a default one.
  for (const char* text : {"LOW_STOCK", " low_stock", "lowStock", ""})
    EXPECT_EQ(AlertCatalog::kindOf(QString::fromLatin1(text)), std::nullopt);
  EXPECT_FALSE(AlertCatalog::of(AlertKind::supportReply).notifiable);
}

TEST(Alert, CenterOrderIsSeverityThenNewestThenId) {
  const DateTime now = DateTime::local(2025, 5, 10, 12);
  const DateTime weekAgo = now.subtract(std::chrono::duration_cast<Micros>(std::chrono::hours(24 * 7)));
  // The critical argument raises an alert to urgent only when it is a JSON boolean. The text
  // "true" in not-crit leaves it at attention; if it counted, that alert would sort first, being
  // urgent and raised now.
  QList<Alert> list = {
      alert("i-now", AlertKind::supportReply, now),                                          // info
      alert("a-old", AlertKind::lowStock, weekAgo),                                          // attention
      alert("b-same", AlertKind::overdueBalance, now),                                       // attention
      alert("a-same", AlertKind::unconfirmedTomorrow, now),                                  // attention
      alert("crit", AlertKind::supportReply, weekAgo, Json::parse(R"({"critical":true})")),  // info made urgent
      alert("u", AlertKind::labCaseLate, weekAgo.subtract(Micros(1))),                       // urgent, older
      alert("not-crit", AlertKind::lowStock, now, Json::parse(R"({"critical":"true"})")),    // attention
  };
  std::sort(list.begin(), list.end(), Alert::lessThan);
  QStringList ids;
  for (const Alert& a : list) ids << a.id;
  // Both urgent alerts come first, crit ahead of u because it is one microsecond newer. The three
  // attention alerts raised now follow by id, then a-old, whose id would put it before a-same but
  // whose time is a week earlier. The info alert is last although it is as new as any.
  EXPECT_EQ(
      ids, (QStringList{QStringLiteral("crit"), QStringLiteral("u"), QStringLiteral("a-same"), QStringLiteral("b-same"),
                        QStringLiteral("not-crit"), QStringLiteral("a-old"), QStringLiteral("i-now")}));
  // Comparing an element with itself must give zero, since std::sort needs an ordering in which
  // nothing is less than itself.
  EXPECT_EQ(Alert::compare(list[2], list[2]), 0);
}

TEST(Alert, RowsOfUnknownKindsAreSkipped) {
  EXPECT_EQ(Alert::fromJson(Json::parse(R"({"id":"x","kind":"weather"})")), std::nullopt);
  // args_json holds JSON text inside a JSON string, so it is decoded a second time; days then
  // reads as the number 3.
  const auto a = Alert::fromJson(Json::parse(
      R"({"id":"x","kind":"lab_case_late","args_json":"{\"days\":3}","raised_at":"2025-05-01T08:00:00.000Z"})"));
  // Stops the test here when there is no alert, because the next lines dereference it.
  ASSERT_TRUE(a);
  EXPECT_EQ(a->kind, AlertKind::labCaseLate);
  EXPECT_EQ(a->args["days"], 3);
  EXPECT_EQ(a->severity(), AlertSeverity::urgent);
  EXPECT_EQ(Alert::fromJson(a->toJson()), a);
}

TEST(AuditOperation, ReadsWritesActionsAndUnknowns) {
  using A = AuditAction;
  struct Case {
    const char* table;
    const char* op;
    // A default value, written {} below, stands for a pair of table and operation that has no
    // description.
    AuditWhat what;
  };
  // The part before the colon names the operation and the part after it refines it, with spaces
  // around either ignored. An unknown detail such as other falls back to the plain action, but
  // accept_invitation without a known detail describes nothing. The table matters too: export
  // means one action for clinic_data, another for interviews and none for patients.
  const Case cases[] = {
      {"patients", " upsert ", AuditWhat::write(QStringLiteral("patients"), false)},
      {"patients", "delete", AuditWhat::write(QStringLiteral("patients"), true)},
      {"clinic_members", "transfer_ownership:reauth_failed", AuditWhat::of(A::ownershipWrongPassword)},
      {"clinic_members", "transfer_ownership : reauth_failed", AuditWhat::of(A::ownershipWrongPassword)},
      {"clinic_members", "transfer_ownership", AuditWhat::of(A::ownershipTransferred)},
      {"clinic_members", "transfer_ownership:other", AuditWhat::of(A::ownershipTransferred)},
      {"invitations", "accept_invitation:invalid_code", AuditWhat::of(A::invitationWrongCode)},
      {"invitations", "accept_invitation", {}},
      {"clinic_members", "set_role:dentist->manager", AuditWhat::of(A::roleChanged)},
      {"devices", "rename_device", AuditWhat::of(A::deviceRenamed)},
      {"clinic_data", "export", AuditWhat::of(A::dataExported)},
      {"interviews", "export:all", AuditWhat::of(A::interviewsExported)},
      {"interviews", "tombstone", AuditWhat::of(A::interviewDeleted)},
      {"interview_items", "tombstone", AuditWhat::of(A::interviewRowDeleted)},
      {"clinic_settings", "patch:timezone", AuditWhat::of(A::settingsChanged)},
      {"patients", "export", {}},
      {"widgets", "frobnicate", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(describeAuditOperation(QString::fromLatin1(c.table), QString::fromLatin1(c.op)), c.what) << c.op;
  AuditEntry e;
  e.entityTable = QStringLiteral("devices");
  e.operation = QStringLiteral("approve_device");
  e.id = QStringLiteral("a1");
  // The entry gets its description from its own table and operation, and its cursor pairs the time
  // with the id.
  EXPECT_EQ(e.what(), AuditWhat::of(A::deviceApproved));
  EXPECT_EQ(e.cursor(), (AuditCursor{e.at, QStringLiteral("a1")}));
}

TEST(AuditOperation, EveryActionHasTheToneOfItsGroup) {
  using A = AuditAction;
  EXPECT_EQ(auditActionTone(A::settingsChanged), AuditTone::edit);
  EXPECT_EQ(auditActionTone(A::interviewRowDeleted), AuditTone::remove);
  EXPECT_EQ(auditActionTone(A::invitationWrongCode), AuditTone::security);
  EXPECT_EQ(auditActionTone(A::accessTurnedOn), AuditTone::create);
  // The trailing underscore is there because export is a C++ keyword.
  EXPECT_EQ(auditActionTone(A::interviewsExported), AuditTone::export_);
  std::map<AuditTone, int> counts;
  // Walks every listed action, and operator[] starts a tone at zero on first use. The counts below
  // add up to 24, so a new action changes one of them and needs its tone decided here.
  for (const auto& e : EnumCodes<AuditAction>::entries) ++counts[auditActionTone(e.value)];
  EXPECT_EQ(counts[AuditTone::edit], 8);
  EXPECT_EQ(counts[AuditTone::remove], 5);
  EXPECT_EQ(counts[AuditTone::security], 4);
  EXPECT_EQ(counts[AuditTone::create], 5);
  EXPECT_EQ(counts[AuditTone::export_], 2);
}

TEST(AuditLedger, BuildsTheLineFromTheRowAndTheCurrentEntry) {
  const DateTime at = DateTime::local(2025, 3, 3, 14);
  LedgerEntry current;
  current.id = QStringLiteral("l1");
  current.patientId = QStringLiteral("p1");
  current.type = QStringLiteral("Charge");
  current.amount = 100_money;
  current.date = DateTime::local(2025, 3, 1);
  current.description = QStringLiteral("Crown");
  current.providerId = QStringLiteral("d1");
  current.createdBy = QStringLiteral("u1");

  // Without an amount the current entry comes back unchanged, even though a type is given. A blank
  // type has the same effect on the next line, and with no current entry either there is no line
  // at all.
  EXPECT_EQ(auditLedgerOf(QStringLiteral("l1"), std::nullopt, at, current, QStringLiteral("Payment")), current);
  EXPECT_EQ(auditLedgerOf(QStringLiteral("l1"), 50.0, at, current, QStringLiteral("  ")), current);
  EXPECT_EQ(auditLedgerOf(QStringLiteral("l1"), std::nullopt, at, std::nullopt, std::nullopt), std::nullopt);

  // With both an amount and a type, 80 and the trimmed Adjustment replace 100 and Charge. Patient,
  // date and provider still come from the current entry, so the date stays 1 March rather than the
  // audit time of 3 March.
  const auto line = auditLedgerOf(QStringLiteral("l1"), 80.0, at, current, QStringLiteral(" Adjustment "));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->type, u"Adjustment");
  EXPECT_EQ(line->amount, 80_money);
  EXPECT_EQ(line->patientId, u"p1");
  EXPECT_EQ(line->date, current.date);
  EXPECT_EQ(line->providerId, current.providerId);
  // The creator is not carried over from the current entry, so u1 must not appear here.
  EXPECT_EQ(line->createdBy, std::nullopt);

  // With no current entry the line rests on the arguments alone: the audit time serves as its
  // date, the patient is an empty text and the provider is unset.
  const auto bare = auditLedgerOf(QStringLiteral("l2"), 20.0, at, std::nullopt, QStringLiteral("Payment"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, u"l2");
  EXPECT_EQ(bare->patientId, QString());
  EXPECT_EQ(bare->date, at);
  EXPECT_EQ(bare->providerId, std::nullopt);
}

}  // namespace
}  // namespace qiv

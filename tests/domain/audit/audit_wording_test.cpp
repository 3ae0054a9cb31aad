/*
 * Checks the English and Persian wording of audit log rows: the title, whether it raises an alert,
 * its tone, whom or what it concerns and who did it. Rows are built by the small helpers below and
 * passed to functions that mostly take a leading flag, true for Persian. Ledger rows take their
 * title from the kind of line they carry, so the last test covers how type, sign and id give that
 * kind.
 */
#include "domain/access/audit_wording.h"
#include "domain/ledger/ledger_kind.h"

#include "support/money_literals.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// First strong isolate and pop directional isolate. Set around a name, they keep its writing
// direction from reordering the sentence, as with a Latin name in a Persian line.
const QString kFsi = QStringLiteral("\u2068");
const QString kPdi = QStringLiteral("\u2069");

// The id and time are fixed, so the table and the operation are what tell one test row from
// another.
AuditEntry entry(const QString& table, const QString& operation) {
  AuditEntry e;
  e.id = QStringLiteral("a1");
  e.entityTable = table;
  e.operation = operation;
  e.at = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000, true);
  return e;
}

// The sign of the amount matters: it separates a payment from a refund and a discount from a
// debit.
LedgerEntry line(const QString& id, const QString& type, double amount) {
  LedgerEntry l;
  l.id = id;
  l.type = type;
  l.amount = Money::fromReal(amount);
  return l;
}

// An empty line stands for a ledger row whose details are absent; the title must then fall back to
// general wording.
AuditEntry ledgerEntry(const QString& operation, std::optional<LedgerEntry> l) {
  AuditEntry e = entry(QStringLiteral("ledger_entries"), operation);
  e.ledgerEntry = std::move(l);
  return e;
}

AuditActor member(std::optional<QString> name, std::optional<UserRole> role = std::nullopt) {
  return {AuditActorKind::member, std::move(name), role};
}

struct TitleCase {
  const char* why;
  AuditEntry entry;
  QString english;
  QString persian;
  bool alert;
};

TEST(AuditWording, TitlesAndAlerts) {
  // An operation may carry a detail after a colon, and spaces around either part are ignored. An
  // unknown operation reads as "Other change", and an unknown table as "Record". The ledger rows
  // show the finer titles: a payment of -50 is a refund, and a "rev-" adjustment saved with 120 is
  // a reversed charge. Deleting that same reversal gets the general ledger title. Removals and the
  // refused transfer raise an alert; exports, role changes and saves do not.
  const TitleCase cases[] = {
      {"role change with a detail", entry("clinic_members", "set_role:dentist"), "Role changed", "نقش تغییر کرد",
       false},
      {"wrong password on an ownership transfer", entry("clinic_members", " transfer_ownership : reauth_failed "),
       "Ownership transfer refused: wrong password", "انتقال مالکیت رد شد: گذرواژهٔ نادرست", true},
      {"a removing action", entry("devices", "revoke_device"), "Device removed", "دستگاه حذف شد", true},
      {"a creating action", entry("invitations", "create_invitation"), "Invitation created",
       "دعوت‌نامه ساخته شد", false},
      {"an export", entry("clinic_data", "export"), "Clinic data exported",
       "از داده‌های مطب خروجی گرفته شد", false},
      {"an unknown operation", entry("patients", "merge"), "Other change", "تغییر دیگر", false},
      {"a deleted charge", ledgerEntry("delete", line("l1", "Charge", 120)), "Charge removed", "بدهکار حذف شد", true},
      {"a saved payment", ledgerEntry("upsert", line("l1", "Payment", 50)), "Payment saved", "پرداخت ذخیره شد", false},
      {"a saved refund", ledgerEntry("upsert", line("l1", "Payment", -50)), "Refund saved", "استرداد ذخیره شد", false},
      {"a saved charge reversal", ledgerEntry("upsert", line("rev-l1", "Adjustment", 120)), "Charge reversed",
       "برگشت هزینه", false},
      {"a deleted charge reversal", ledgerEntry("delete", line("rev-l1", "Adjustment", 120)), "Ledger entry removed",
       "ردیف حساب بیمار حذف شد", true},
      {"a debit adjustment", ledgerEntry("upsert", line("l2", "Adjustment", -10)), "Ledger entry saved",
       "ردیف حساب بیمار ذخیره شد", false},
      {"a ledger row without a line", ledgerEntry("upsert", std::nullopt), "Ledger entry saved",
       "ردیف حساب بیمار ذخیره شد", false},
      {"a printed receipt", entry("receipt_prints", "upsert"), "Receipt printed", "رسید چاپ شد", false},
      {"a deleted receipt", entry("receipt_prints", "delete"), "Receipt removed", "رسید حذف شد", true},
      {"a table without a noun", entry("mystery_table", "upsert"), "Record saved", "رکورد ذخیره شد", false},
      {"an interview noun in small letters", entry("interviews", "delete"), "pre-visit interview removed",
       "مصاحبهٔ پیش از ویزیت حذف شد", true},
  };
  for (const TitleCase& c : cases) {
    // The trace names the row in a failure, since three separate checks run for it.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(auditTitle(false, c.entry), c.english);
    EXPECT_EQ(auditTitle(true, c.entry), c.persian);
    EXPECT_EQ(auditIsAlert(c.entry), c.alert);
  }
}

TEST(AuditWording, TonesFollowTheOperation) {
  EXPECT_EQ(auditTone(entry("patients", "upsert")), AuditTone::edit);
  EXPECT_EQ(auditTone(entry("patients", "delete")), AuditTone::remove);
  // An operation with no tone of its own is shown as a plain edit.
  EXPECT_EQ(auditTone(entry("patients", "merge")), AuditTone::edit);
  EXPECT_EQ(auditTone(entry("clinic_members", "admin_password_reset")), AuditTone::security);
  // The underscore is needed because export is a C++ keyword.
  EXPECT_EQ(auditTone(entry("interviews", "export")), AuditTone::export_);
  EXPECT_EQ(auditTone(entry("devices", "approve_device")), AuditTone::create);
  // Every action has a label in both languages.
  for (int a = 0; a <= int(AuditAction::interviewsExported); ++a) {
    // The loop casts 0 up to interviewsExported, so it relies on the actions being numbered
    // without gaps. An action added after that one is checked once the bound names it.
    EXPECT_FALSE(auditActionLabel(false, AuditAction(a)).isEmpty()) << a;
    EXPECT_FALSE(auditActionLabel(true, AuditAction(a)).isEmpty()) << a;
  }
}

TEST(AuditWording, SubjectPrefersPatientThenMemberThenDeviceThenItem) {
  // One entry is filled step by step from the weakest source to the strongest, and the earlier
  // fields stay set. Each new answer therefore shows that its source outranks the ones before it,
  // so the order of these steps matters.
  AuditEntry e = entry("clinic_members", "set_role");
  EXPECT_EQ(auditSubject(false, e), std::nullopt);
  e.rowName = QStringLiteral("  Amalgam kit ");
  EXPECT_EQ(auditSubject(false, e), QStringLiteral("Amalgam kit"));
  // A device without a name is shown by its platform, in the reader's language; a given name
  // replaces that below.
  e.device = AuditDevice{std::nullopt, QStringLiteral("windows")};
  EXPECT_EQ(auditSubject(false, e), QStringLiteral("Windows"));
  EXPECT_EQ(auditSubject(true, e), QStringLiteral("ویندوز"));
  e.device = AuditDevice{QStringLiteral("Front desk"), QStringLiteral("windows")};
  EXPECT_EQ(auditSubject(false, e), QStringLiteral("Front desk"));
  // A member without a name is shown by role, which still outranks the named device.
  e.member = member(std::nullopt, UserRole::dentist);
  EXPECT_EQ(auditSubject(false, e), QStringLiteral("Dentist"));
  e.patientId = QStringLiteral("p1");
  e.patientName = QStringLiteral(" Sara Ahmadi ");
  EXPECT_EQ(auditSubject(false, e), QStringLiteral("Sara Ahmadi"));
  // A name of spaces counts as missing. The patient id alone does not hold the place, so the
  // member is used again.
  e.patientName = QStringLiteral("   ");
  EXPECT_EQ(auditSubject(false, e), QStringLiteral("Dentist"));
  EXPECT_EQ(devicePlatformLabel(false, QStringLiteral("beos")), QStringLiteral("Unknown device"));
}

TEST(AuditWording, AuthorsAsTheReaderSeesThem) {
  const QString reader = QStringLiteral("u-me");
  struct Case {
    const char* why;
    AuditActor actor;
    std::optional<QString> author;
    QString readerId;
    QString english;
    QString persian;
  };
  // The reader's own row says "you" without isolates, as it holds no name. Support keeps its label
  // even when the reader has the support id, and a missing author reads as unknown. In the last
  // row the author and reader are both empty and therefore equal, yet that must not turn into
  // "you".
  const Case cases[] = {
      {"the reader's own row", member(QStringLiteral("Dr Me")), reader, reader, "by you", "توسط شما"},
      {"a named member", member(QStringLiteral(" Dr Rahimi ")), QStringLiteral("u2"), reader,
       "by " + kFsi + "Dr Rahimi" + kPdi, "توسط " + kFsi + "Dr Rahimi" + kPdi},
      {"a member without a name", member(std::nullopt, UserRole::dentist), QStringLiteral("u2"), reader,
       "by " + kFsi + "Dentist" + kPdi, "توسط " + kFsi + "دندان‌پزشک" + kPdi},
      {"the support staff", AuditActor::support(), QStringLiteral("vendor"), reader,
       "by " + kFsi + "Qiv support" + kPdi, "توسط " + kFsi + "پشتیبانی قیو" + kPdi},
      {"the support staff read by the support id", AuditActor::support(), QStringLiteral("vendor"), "vendor",
       "by " + kFsi + "Qiv support" + kPdi, "توسط " + kFsi + "پشتیبانی قیو" + kPdi},
      {"no author", AuditActor::unknown(), std::nullopt, reader, "by " + kFsi + "Unknown" + kPdi,
       "توسط " + kFsi + "نامشخص" + kPdi},
      {"no reader", member(QStringLiteral("Dr Me")), QString(), QString(), "by " + kFsi + "Dr Me" + kPdi,
       "توسط " + kFsi + "Dr Me" + kPdi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(byAuthorLine(false, c.actor, c.readerId, c.author), c.english);
    EXPECT_EQ(byAuthorLine(true, c.actor, c.readerId, c.author), c.persian);
  }
  EXPECT_EQ(auditActorLabel(false, member(QStringLiteral("Dr Me")), reader, reader), QStringLiteral("You"));
  EXPECT_EQ(auditPartyName(false, AuditActor::support()), QStringLiteral("Qiv support"));
  EXPECT_EQ(auditPartyName(true, AuditActor::unknown()), QStringLiteral("نامشخص"));
  // The support id is not treated as a reader even when both sides match, and an absent author
  // matches nobody.
  EXPECT_FALSE(auditIsReader(QStringLiteral("vendor"), QStringLiteral("vendor")));
  EXPECT_FALSE(auditIsReader(std::nullopt, QStringLiteral("u1")));
}

TEST(LedgerKinds, FromTypeSignAndReversal) {
  struct Case {
    const char* id;
    const char* type;
    double amount;
    LedgerKind kind;
  };
  // A charge stays a charge whatever its sign or id. For a payment, zero is still a payment and
  // just a negative amount makes a refund. The "rev-" prefix marks a line that undoes another, so
  // its sign is the opposite of what it cancels: -1 undoes a payment, 1 undoes a refund. For
  // adjustments, 1 is a discount and -1 a debit, while with the prefix 1 undoes a charge and -1 a
  // discount.
  const Case cases[] = {
      {"l", "Charge", -5, LedgerKind::charge},
      {"rev-l", "Charge", 5, LedgerKind::charge},
      {"l", "Payment", 0, LedgerKind::payment},
      {"l", "Payment", -1, LedgerKind::refund},
      {"rev-l", "Payment", -1, LedgerKind::paymentReversal},
      {"rev-l", "Payment", 1, LedgerKind::refundReversal},
      {"l", "Adjustment", 1, LedgerKind::discount},
      {"l", "Adjustment", -1, LedgerKind::debitAdjustment},
      {"rev-l", "Adjustment", 1, LedgerKind::chargeReversal},
      {"rev-l", "Adjustment", -1, LedgerKind::discountReversal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ledgerKindOf(line(c.id, c.type, c.amount)), c.kind) << c.id << ' ' << c.type << ' ' << c.amount;
  }
}

}  // namespace
}  // namespace qiv

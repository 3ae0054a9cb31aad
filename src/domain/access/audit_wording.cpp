/*
 * Turns an audit entry into the title, subject, author line and tone shown for it, in English or
 * Persian. Title, tone and alert state all start from `entry.what()` and branch on its kind: a
 * named action has a fixed wording, while a table write is usually put together from a noun and a
 * "saved" or "removed" suffix. Author lines pass from `auditByLine` through `byAuthorLine` and
 * `auditActorLabel` to `auditPartyName`, and the reader's own rows are settled before a name is
 * looked up. The word tables are function statics, filled on first use and only read afterwards.
 */
#include "domain/access/audit_wording.h"

#include "core/utils/text_helpers.h"
#include "domain/ledger/ledger_kind.h"

#include <QHash>

namespace qiv {

namespace {

// Holds bare pointers and copies nothing, so both texts must outlive the pair; string literals do.
struct Pair {
  const char16_t* en;
  const char16_t* fa;
  // The parameter hides the member of the same name, so the Persian text has to be reached through
  // `this->`. `fromUtf16` without a length reads up to the terminating zero.
  QString pick(bool fa) const { return QString::fromUtf16(fa ? this->fa : en); }
};

// Keyed by table name, as in `auditKindTables`, but the two sets differ: "inventory_items" has a
// noun here and no list there. A table without a noun is still shown, under the general word that
// `auditThing` supplies.
const QHash<QString, Pair>& tableNouns() {
  static const QHash<QString, Pair> nouns = {
      {QStringLiteral("patients"), {u"Patient record", u"پروندهٔ بیمار"}},
      {QStringLiteral("families"), {u"Family", u"خانواده"}},
      {QStringLiteral("appointments"), {u"Appointment", u"نوبت"}},
      {QStringLiteral("appointment_series"), {u"Recurring appointments", u"نوبت‌های تکرارشونده"}},
      {QStringLiteral("appointment_requests"), {u"Appointment request", u"درخواست نوبت"}},
      {QStringLiteral("clinical_records"), {u"Tooth chart entry", u"ثبت چارت دندان"}},
      {QStringLiteral("clinical_notes"), {u"Clinical note", u"یادداشت بالینی"}},
      {QStringLiteral("perio_exams"), {u"Perio exam", u"معاینهٔ پریو"}},
      {QStringLiteral("perio_measurements"), {u"Perio reading", u"اندازه‌گیری پریو"}},
      {QStringLiteral("treatment_plans"), {u"Treatment plan", u"طرح درمان"}},
      {QStringLiteral("treatment_plan_items"), {u"Treatment plan item", u"مورد طرح درمان"}},
      {QStringLiteral("treatment_materials"), {u"Materials used", u"مواد مصرف‌شده"}},
      {QStringLiteral("prescriptions"), {u"Prescription", u"نسخه"}},
      {QStringLiteral("rx_templates"), {u"Prescription template", u"الگوی نسخه"}},
      {QStringLiteral("dot_phrase_macros"), {u"Text macro", u"میانبر متنی"}},
      {QStringLiteral("lab_cases"), {u"Lab case", u"کار لابراتوار"}},
      {QStringLiteral("radiographs"), {u"Radiograph", u"رادیوگرافی"}},
      {QStringLiteral("radiograph_mounts"), {u"Film mount", u"مونتاژ فیلم"}},
      {QStringLiteral("pathology_cases"), {u"Pathology case", u"پروندهٔ پاتولوژی"}},
      {QStringLiteral("etiology_cases"), {u"Etiology case", u"پروندهٔ علت‌شناسی"}},
      {QStringLiteral("consents"), {u"Consent form", u"رضایت‌نامه"}},
      {QStringLiteral("intake_forms"), {u"Intake form", u"فرم پذیرش"}},
      {QStringLiteral("form_templates"), {u"Form template", u"قالب فرم"}},
      {QStringLiteral("form_submissions"), {u"Completed form", u"فرم تکمیل‌شده"}},
      {QStringLiteral("pending_intakes"), {u"Form sent in by a patient", u"فرم ارسالی بیمار"}},
      {QStringLiteral("patient_documents"), {u"Patient document", u"سند بیمار"}},
      {QStringLiteral("patient_alerts"), {u"Medical alert", u"هشدار پزشکی"}},
      {QStringLiteral("patient_tags"), {u"Patient tag", u"برچسب بیمار"}},
      {QStringLiteral("ledger_entries"), {u"Ledger entry", u"ردیف حساب بیمار"}},
      {QStringLiteral("insurance_claims"), {u"Insurance claim", u"مطالبهٔ بیمه"}},
      {QStringLiteral("payer_contracts"), {u"Insurer contract", u"قرارداد بیمه‌گر"}},
      {QStringLiteral("patient_coverages"), {u"Insurance coverage", u"پوشش بیمه"}},
      {QStringLiteral("claim_submissions"), {u"Claim submission", u"ارسال مطالبه"}},
      {QStringLiteral("payment_requests"), {u"Payment request", u"درخواست پرداخت"}},
      {QStringLiteral("receipt_prints"), {u"Receipt", u"رسید"}},
      {QStringLiteral("account_deletion_requests"), {u"Account deletion request", u"درخواست حذف حساب"}},
      {QStringLiteral("support_tickets"), {u"Support request", u"درخواست پشتیبانی"}},
      {QStringLiteral("support_messages"), {u"Support message", u"پیام پشتیبانی"}},
      {QStringLiteral("inventory_items"), {u"Stock item", u"کالای انبار"}},
      {QStringLiteral("inventory_transactions"), {u"Stock movement", u"گردش انبار"}},
      {QStringLiteral("communication_log"), {u"Message log entry", u"ثبت ارتباط"}},
      {QStringLiteral("reminders"), {u"Reminder", u"یادآوری"}},
      {QStringLiteral("providers"), {u"Provider", u"درمانگر"}},
      {QStringLiteral("appointment_types"), {u"Appointment type", u"نوع نوبت"}},
      {QStringLiteral("interviews"), {u"pre-visit interview", u"مصاحبهٔ پیش از ویزیت"}},
      {QStringLiteral("interview_items"), {u"interview answer", u"جواب مصاحبه"}},
      {QStringLiteral("interview_turns"), {u"interview transcript line", u"خط گفت‌وگوی مصاحبه"}},
      {QStringLiteral("clinic_settings"), {u"Clinic settings", u"تنظیمات مطب"}},
  };
  return nouns;
}

Pair actionPair(AuditAction action) {
  // There is no `default` on purpose of the check it allows: a compiler that warns about unhandled
  // enumerators can then point at an action that has no wording.
  switch (action) {
    case AuditAction::roleChanged: return {u"Role changed", u"نقش تغییر کرد"};
    case AuditAction::accessTurnedOff: return {u"Member disabled", u"عضو غیرفعال شد"};
    case AuditAction::accessTurnedOn: return {u"Member re-enabled", u"عضو دوباره فعال شد"};
    case AuditAction::providerFlagChanged: return {u"Provider setting changed", u"وضعیت درمانگر تغییر کرد"};
    case AuditAction::scheduleLinkChanged:
      return {u"Schedule provider link changed",
              u"اتصال به درمانگرِ نوبت‌دهی تغییر کرد"};
    case AuditAction::permissionChanged: return {u"Member's permission changed", u"دسترسی عضو تغییر کرد"};
    case AuditAction::ownershipTransferred: return {u"Ownership transferred", u"مالکیت منتقل شد"};
    case AuditAction::ownershipWrongPassword:
      return {u"Ownership transfer refused: wrong password", u"انتقال مالکیت رد شد: گذرواژهٔ نادرست"};
    case AuditAction::joinedTeam: return {u"Joined the team", u"به تیم پیوست"};
    case AuditAction::passwordReset: return {u"Password reset", u"گذرواژه بازنشانی شد"};
    case AuditAction::doctorLinksChanged:
      return {u"Linked dentists changed", u"دندان‌پزشکانِ مرتبط تغییر کرد"};
    case AuditAction::rolePermissionChanged:
      return {u"Role permissions changed", u"دسترسی‌های نقش تغییر کرد"};
    case AuditAction::invitationCreated: return {u"Invitation created", u"دعوت‌نامه ساخته شد"};
    case AuditAction::invitationWithdrawn: return {u"Invitation withdrawn", u"دعوت‌نامه لغو شد"};
    case AuditAction::invitationWrongCode: return {u"Wrong invitation code entered", u"کد دعوت نادرست وارد شد"};
    case AuditAction::deviceRemoved: return {u"Device removed", u"دستگاه حذف شد"};
    case AuditAction::deviceAllowed: return {u"Device allowed again", u"به دستگاه دوباره اجازه داده شد"};
    case AuditAction::deviceApproved: return {u"Device approved", u"دستگاه تأیید شد"};
    case AuditAction::deviceRenamed: return {u"Device renamed", u"نام دستگاه تغییر کرد"};
    case AuditAction::settingsChanged: return {u"Clinic settings changed", u"تنظیمات مطب تغییر کرد"};
    case AuditAction::dataExported:
      return {u"Clinic data exported", u"از داده‌های مطب خروجی گرفته شد"};
    case AuditAction::interviewDeleted:
      return {u"Pre-visit interview deleted at the patient's request", u"مصاحبهٔ پیش از ویزیت به درخواست بیمار حذف شد"};
    case AuditAction::interviewRowDeleted:
      return {u"A pre-visit interview answer deleted at the patient's request",
              u"یک جواب مصاحبهٔ پیش از ویزیت به درخواست بیمار حذف شد"};
    case AuditAction::interviewsExported:
      return {u"A patient's pre-visit interviews exported",
              u"خروجی مصاحبه‌های پیش از ویزیت یک بیمار گرفته شد"};
  }
  // Reached only by a value without a case above; its label is empty, not missing.
  return {u"", u""};
}

// The Persian suffixes begin with a space, as the English ones do.
QString savedOrRemoved(bool fa, bool deletion) {
  // The result is appended directly to a noun, so "Appointment" becomes "Appointment removed" for
  // a deletion and "Appointment saved" for any other write.
  if (deletion) return fa ? QStringLiteral(" حذف شد") : QStringLiteral(" removed");
  return fa ? QStringLiteral(" ذخیره شد") : QStringLiteral(" saved");
}

QString supportName(bool fa) { return fa ? QStringLiteral("پشتیبانی قیو") : QStringLiteral("Qiv support"); }
QString unknownName(bool fa) { return fa ? QStringLiteral("نامشخص") : QStringLiteral("Unknown"); }

// Treats a blank text as no text, so callers can move on to their next choice: "   " gives
// nothing, and " Front desk " gives "Front desk".
std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString t = text->trimmed();
  if (t.isEmpty()) return std::nullopt;
  return t;
}

}  // namespace

QString auditThing(bool fa, const QString& table) {
  const auto it = tableNouns().constFind(table);
  // A table that has no noun still yields a readable title, such as "Record saved".
  if (it == tableNouns().constEnd()) return fa ? QStringLiteral("رکورد") : QStringLiteral("Record");
  return it->pick(fa);
}

QString auditActionLabel(bool fa, AuditAction action) { return actionPair(action).pick(fa); }

// A named action takes its tone from `auditActionTone`; a table write is judged only by whether it
// deletes, whatever the table.
AuditTone auditTone(const AuditEntry& entry) {
  const AuditWhat what = entry.what();
  switch (what.kind) {
    // The action is dereferenced unchecked, here and in the two functions below, so `what()` must
    // set it whenever the kind is `action`.
    case AuditWhat::Kind::action: return auditActionTone(*what.action);
    case AuditWhat::Kind::write: return what.deletion ? AuditTone::remove : AuditTone::edit;
    case AuditWhat::Kind::unknown: break;
  }
  return AuditTone::edit;
}

bool auditIsAlert(const AuditEntry& entry) {
  const AuditWhat what = entry.what();
  // A removed prescription is an alert and a saved one is not; the table plays no part.
  if (what.kind == AuditWhat::Kind::write) return what.deletion;
  if (what.kind == AuditWhat::Kind::action) {
    const AuditTone tone = auditActionTone(*what.action);
    // An action with the `export_` tone is therefore no alert, and neither is one toned `create`
    // or `edit`.
    return tone == AuditTone::remove || tone == AuditTone::security;
  }
  return false;
}

// Goes from the most specific wording to the most general. Actions and unknown operations return
// first, so everything after them deals with a table write.
QString auditTitle(bool fa, const AuditEntry& entry) {
  const AuditWhat what = entry.what();
  if (what.kind == AuditWhat::Kind::action) return auditActionLabel(fa, *what.action);
  if (what.kind == AuditWhat::Kind::unknown) return fa ? QStringLiteral("تغییر دیگر") : QStringLiteral("Other change");
  // Saving a receipt row records a print, so it gets its own sentence. A deletion goes on to the
  // general form and reads "Receipt removed".
  if (what.table == u"receipt_prints" && !what.deletion)
    return fa ? QStringLiteral("رسید چاپ شد") : QStringLiteral("Receipt printed");
  // Without the ledger row itself its kind cannot be told, and the title stays "Ledger entry
  // saved" or "Ledger entry removed".
  if (what.table == u"ledger_entries" && entry.ledgerEntry) {
    const LedgerKind kind = ledgerKindOf(*entry.ledgerEntry);
    // A saved reversal is titled by its label alone, with no suffix. A deleted reversal, and a
    // `debitAdjustment` either way, leave this block without returning and get the general noun:
    // "Ledger entry removed".
    if (isReversalKind(kind)) {
      if (!what.deletion) return ledgerKindLabel(kind, fa);
    } else if (kind != LedgerKind::debitAdjustment) {
      return ledgerKindLabel(kind, fa) + savedOrRemoved(fa, what.deletion);
    }
  }
  return auditThing(fa, what.table) + savedOrRemoved(fa, what.deletion);
}

std::optional<QString> auditSubject(bool fa, const AuditEntry& entry) {
  // A patient name made of spaces does not count, so the search goes on to the member.
  if (auto name = nonEmptyTrimmed(entry.patientName)) return name;
  // A member ends the search even if it has neither name nor role, because `auditPartyName`
  // returns a text in every case.
  if (entry.member) return auditPartyName(fa, *entry.member);
  if (entry.device) {
    if (auto name = nonEmptyTrimmed(entry.device->name)) return name;
    // A device without a usable name is shown by its platform, "windows" as "Windows". `rowName`
    // below is thus reached only when the entry has no patient name, no member and no device.
    return devicePlatformLabel(fa, entry.device->platform);
  }
  return nonEmptyTrimmed(entry.rowName);
}

bool auditIsReader(const std::optional<QString>& authorId, const QString& readerId) {
  // An empty reader id is refused first, since it would otherwise equal an empty author id. The
  // support id is shared by the support staff and so identifies no single reader. An absent author
  // never equals a reader, because an empty optional differs from every string.
  return !readerId.isEmpty() && readerId != QStringView(kAuditSupportUserId) && authorId == readerId;
}

QString auditPartyName(bool fa, const AuditActor& actor) {
  if (auto name = nonEmptyTrimmed(actor.name)) return *name;
  // The role comes before the kind, so a support actor that has a role but no name is shown by
  // that role.
  if (actor.role) return userRoleLabel(*actor.role, fa);
  if (actor.kind == AuditActorKind::support) return supportName(fa);
  return unknownName(fa);
}

QString auditActorLabel(bool fa, const AuditActor& actor, const QString& readerId,
                        const std::optional<QString>& authorId) {
  // Must come before the switch: once the actor's kind is looked at, the reader's own row would
  // show a name instead of "You".
  if (auditIsReader(authorId, readerId)) return fa ? QStringLiteral("شما") : QStringLiteral("You");
  switch (actor.kind) {
    // Only a member is shown by name or role. The other two kinds get their fixed words even if
    // the actor carries a name, which `auditPartyName` would have shown.
    case AuditActorKind::member: return auditPartyName(fa, actor);
    case AuditActorKind::support: return supportName(fa);
    case AuditActorKind::unknown: break;
  }
  return unknownName(fa);
}

QString byAuthorLine(bool fa, const AuditActor& actor, const QString& readerId,
                     const std::optional<QString>& authorId) {
  // The check is made here as well as in `auditActorLabel`, because joining "by " to that
  // function's "You" would give "by You". The fixed phrase holds no foreign name and needs no
  // isolation.
  if (auditIsReader(authorId, readerId)) return fa ? QStringLiteral("توسط شما") : QStringLiteral("by you");
  const QString name = isolatedText(auditActorLabel(fa, actor, readerId, authorId));
  return (fa ? QStringLiteral("توسط ") : QStringLiteral("by ")) + name;
}

QString auditByLine(bool fa, const AuditEntry& entry, const QString& readerId) {
  // `actor` supplies the name and `userId` the identity, so one entry reads "by you" to its author
  // and shows the author's name or role to others.
  return byAuthorLine(fa, entry.actor, readerId, entry.userId);
}

// Codes are matched exactly and in lower case: "macos" gives "Mac", while "macOS" gives "Unknown
// device".
QString devicePlatformLabel(bool fa, const QString& platform) {
  static const QHash<QString, Pair> labels = {
      {QStringLiteral("android"), {u"Android", u"اندروید"}},
      {QStringLiteral("ios"), {u"iPhone / iPad", u"آیفون یا آیپد"}},
      {QStringLiteral("windows"), {u"Windows", u"ویندوز"}},
      {QStringLiteral("macos"), {u"Mac", u"مک"}},
      {QStringLiteral("linux"), {u"Linux", u"لینوکس"}},
  };
  const auto it = labels.constFind(platform);
  if (it == labels.constEnd()) return fa ? QStringLiteral("دستگاه ناشناس") : QStringLiteral("Unknown device");
  return it->pick(fa);
}

}  // namespace qiv

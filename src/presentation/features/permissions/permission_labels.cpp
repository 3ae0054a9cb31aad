/*
 * Supplies the English and Persian wording for permissions: names of groups and capabilities,
 * descriptions, reasons for a lock, and messages for failed loads and writes. The functions keep
 * no state; fa selects the Persian text on each call, so a language switch shows once the caller
 * asks again. Write errors are turned into text by permissionWriteErrorText(), which reuses the
 * lock reasons and the owner-only and member-gone messages, so a refusal reads the same whether it
 * is known beforehand or comes back from a write.
 */
#include "presentation/features/permissions/permission_labels.h"

#include "core/errors/app_error_kind.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/clinic_member.h"
#include "domain/team/member_admin_exception.h"

namespace qiv {
namespace {

// Kept in one place because permissionWriteErrorText() reaches it by two routes: a team exception
// that reports a missing connection, and another error classified as offline.
QString connectionText(bool fa) {
  return pick(fa, "This needs an internet connection. Check your connection and try again.",
              u"این کار به اینترنت نیاز دارد. اتصال را بررسی کنید و دوباره تلاش کنید.");
}

}  // namespace

QString roleLabel(UserRole role, bool fa) { return userRoleLabel(role, fa); }

// The heading follows what the user should read, not the enumerator's name: the money group is
// titled "Clinic ownership".
QString permissionGroupLabel(PermissionGroup group, bool fa) {
  switch (group) {
    case PermissionGroup::money: return pick(fa, "Clinic ownership", u"مالکیت مطب");
    case PermissionGroup::people: return pick(fa, "People & settings", u"افراد و تنظیمات");
    case PermissionGroup::patients: return pick(fa, "Patients", u"بیماران");
    case PermissionGroup::clinical: return pick(fa, "Clinical", u"بالینی");
    case PermissionGroup::imaging: return pick(fa, "Imaging", u"تصویربرداری");
    case PermissionGroup::scheduling: return pick(fa, "Scheduling", u"نوبت‌دهی");
    case PermissionGroup::reports: return pick(fa, "Reports", u"گزارش‌ها");
    case PermissionGroup::lab: return pick(fa, "Lab", u"لابراتوار");
  }
  // A value outside the enum gives a null string, so a caller shows an empty heading instead of
  // failing. With no default in the switch, compilers can warn when a new group has no case.
  return {};
}

// Short names for the rows. Other texts here refer to some of them in running prose, such as "the
// day-to-day clinic screens" for clinicAccess, so renaming one means checking the descriptions and
// lock reasons too, in both languages.
QString capabilityLabel(Capability capability, bool fa) {
  using C = Capability;
  switch (capability) {
    case C::transferOwnership: return pick(fa, "Transfer ownership", u"انتقال مالکیت");
    case C::accountDelete: return pick(fa, "Delete the clinic account", u"حذف حساب مطب");
    case C::deviceManage: return pick(fa, "Manage devices", u"مدیریت دستگاه‌ها");
    case C::userManagement: return pick(fa, "Manage the team", u"مدیریت تیم");
    case C::clinicSettingsWrite: return pick(fa, "Change clinic settings", u"تغییر تنظیمات مطب");
    case C::patientRecordsWrite: return pick(fa, "Add & edit patients", u"افزودن و ویرایش بیمار");
    case C::clinicAccess: return pick(fa, "Day-to-day clinic screens", u"صفحه‌های روزمرهٔ مطب");
    case C::interviewRun: return pick(fa, "Run pre-visit interviews", u"اجرای مصاحبهٔ پیش از ویزیت");
    case C::contactPatients: return pick(fa, "Contact patients", u"تماس با بیماران");
    case C::clinicalChartRead: return pick(fa, "Open clinical records", u"دیدن پروندهٔ بالینی");
    case C::clinicalChartWrite: return pick(fa, "Write clinical records", u"ثبت در پروندهٔ بالینی");
    case C::rxSign: return pick(fa, "Sign prescriptions", u"امضای نسخه");
    case C::visitSign: return pick(fa, "Sign visit wrap-ups", u"امضای جمع‌بندی ویزیت");
    case C::imagingRead: return pick(fa, "View radiographs", u"دیدن رادیوگرافی");
    case C::imagingWrite: return pick(fa, "Capture & import radiographs", u"گرفتن و وارد کردن رادیوگرافی");
    case C::imagingDelete: return pick(fa, "Delete radiographs", u"حذف رادیوگرافی");
    case C::schedulingWrite: return pick(fa, "Book & change appointments", u"رزرو و تغییر نوبت");
    case C::auditRead: return pick(fa, "Read the activity log", u"دیدن گزارش فعالیت");
    case C::reportsAll: return pick(fa, "See all reports", u"دیدن همهٔ گزارش‌ها");
    case C::reportsOwn: return pick(fa, "See their own production", u"دیدن کارکرد خودش");
    case C::labWork: return pick(fa, "Work the lab queue", u"کار با صف لابراتوار");
  }
  return {};
}

// Says in a sentence or two what a capability opens up. Several texts also state rules between
// capabilities or roles, so they have to change along with those rules. The cases stand in a
// different order from capabilityLabel(), which has no effect, but a new capability needs a case
// in both.
QString capabilityDescription(Capability capability, bool fa) {
  using C = Capability;
  switch (capability) {
    case C::userManagement:
      return pick(
          fa, "Invite people, set roles, reset staff passwords, and disable or re-enable members.",
          u"دعوت افراد، تعیین نقش، بازنشانی گذرواژهٔ کارکنان، غیرفعال کردن اعضا و فعال کردن دوبارهٔ آن‌ها.");
    case C::transferOwnership:
      return pick(fa, "Hand the clinic account to someone else.", u"سپردن حساب مطب به فرد دیگر.");
    case C::accountDelete:
      return pick(fa, "Ask for the whole clinic account to be deleted.", u"درخواست حذف کامل حساب مطب.");
    case C::deviceManage:
      return pick(
          fa, "See the clinic's signed-in devices, remove one, or allow a removed one again.",
          u"دیدن دستگاه‌های واردشده به مطب، حذف یک دستگاه یا اجازهٔ دوباره به دستگاهی که حذف شده.");
    case C::clinicSettingsWrite:
      return pick(
          fa, "Chairs, hours, fees, forms, branding and the set-up wizard.",
          u"یونیت‌ها، ساعات کاری، تعرفه‌ها، فرم‌ها، برند و راه‌اندازی اولیه.");
    case C::auditRead: return pick(fa, "See who changed what, and when.", u"چه کسی چه چیزی را کِی تغییر داده است.");
    // Names a second requirement: the totals alone are not enough without clinicAccess. The text
    // for reportsOwn says the same, so the two should be edited together.
    case C::reportsAll:
      return pick(
          fa,
          "Practice totals and reports: production, collections and the dashboard. Also needs the "
          "day-to-day clinic screens.",
          u"ارقام کل مطب و گزارش‌ها: کارکرد، وصولی‌ها و داشبورد. به صفحه‌های روزمرهٔ مطب هم نیاز دارد.");
    case C::reportsOwn:
      return pick(
          fa, "Only the figures for their own work. Also needs the day-to-day clinic screens.",
          u"فقط اعداد مربوط به کار خودِ همان فرد. به صفحه‌های روزمرهٔ مطب هم نیاز دارد.");
    case C::clinicAccess:
      // Adjacent literals are joined with nothing between them, so each piece that breaks
      // mid-sentence ends in its own space. Without it "for " and "someone" would run together.
      return pick(
          fa,
          "See patients, the schedule, the front desk, imaging, stock and the AI tools. Turn this off for "
          "someone who works on one thing only; the lab technician has it off, which keeps them to the lab "
          "queue.",
          u"دیدن بیماران، برنامهٔ نوبت‌ها، صفحهٔ پذیرش، تصویربرداری، انبار و ابزارهای هوش مصنوعی. برای کسی که "
          u"فقط یک کار مشخص دارد این را خاموش کنید؛ برای تکنسین لابراتوار خاموش است و همین او را به صف کارهای "
          u"لابراتوار محدود می‌کند.");
    case C::patientRecordsWrite:
      return pick(fa, "Details, family, intake, documents and paperwork.",
                  u"مشخصات، خانواده، فرم پذیرش، مدارک و فرم‌ها.");
    // Reading and writing the chart are separate capabilities, so this text stresses that it
    // covers reading only.
    case C::clinicalChartRead:
      return pick(
          fa, "Chart, perio, notes, treatment plans and prescriptions \u2014 read.",
          u"چارت، پریو، یادداشت‌ها، طرح درمان و نسخه‌ها؛ فقط دیدن.");
    case C::clinicalChartWrite:
      return pick(
          fa, "Chart treatment, perio and notes. Assistants save drafts.",
          u"ثبت درمان، پریو و یادداشت. دستیار پیش‌نویس ذخیره می‌کند.");
    case C::rxSign:
      return pick(fa, "Issue and sign a prescription in their own name.", u"صدور و امضای نسخه به نام خودِ فرد.");
    case C::visitSign:
      return pick(
          fa, "Sign the record of a visit in their own name; assistants draft it.",
          u"امضای پروندهٔ ویزیت به نام خودِ فرد؛ دستیار فقط پیش‌نویس می‌کند.");
    case C::imagingRead:
      return pick(fa, "Open the patient's X-rays and mounts.",
                  u"باز کردن رادیوگرافی‌ها و مانت‌های بیمار.");
    case C::imagingWrite:
      return pick(fa, "Take an X-ray from a sensor, or bring images in.", u"گرفتن تصویر از سنسور یا وارد کردن تصویر.");
    case C::imagingDelete:
      return pick(fa, "Remove an X-ray from a patient's record.", u"حذف یک رادیوگرافی از پروندهٔ بیمار.");
    case C::schedulingWrite:
      return pick(fa, "The day grid, the waitlist and check-in.",
                  u"جدول نوبت‌های روز، فهرست انتظار و ثبت ورود بیمار.");
    // The closing sentence marks a boundary: running an interview does not include reviewing its
    // answers, which the text ties to writing the chart.
    case C::interviewRun:
      return pick(
          fa,
          "Start the pre-visit interview for a visit, hand a clinic device to the patient in patient mode, "
          "and run the self check-in tablet. Reviewing the answers needs chart writing.",
          u"شروع مصاحبهٔ پیش از ویزیت برای یک نوبت، دادن دستگاه مطب به بیمار در حالت بیمار، و راه‌اندازی تبلت "
          u"پذیرش خودکار. بازبینی جواب‌ها حق نوشتن پرونده می‌خواهد.");
    case C::contactPatients:
      return pick(
          fa,
          "Send patients messages (reminders, recalls, payment requests, form links) and work the follow-up "
          "list: log calls, snooze, assign, add and close follow-ups.",
          u"فرستادن پیام به بیماران (یادآوری، یادآوری مراجعه، درخواست پرداخت، پیوند فرم) و کار با فهرست "
          u"پیگیری‌ها: ثبت تماس، عقب انداختن، تعیین مسئول، و افزودن یا بستن پیگیری.");
    case C::labWork:
      return pick(fa, "See and update the clinic's lab cases.",
                  u"دیدن و به‌روزرسانی کارهای لابراتوار مطب.");
  }
  return {};
}

// An empty lock gives an empty result, which lets a caller tell "nothing is locked" from a reason
// to show. Each lock listed below yields a text, and permissionWriteErrorText() depends on that
// for inactive and labSeat.
std::optional<QString> permissionLockReason(std::optional<PermissionLock> lock, bool fa) {
  if (!lock) return std::nullopt;
  switch (*lock) {
    case PermissionLock::labSeat:
      return pick(
          fa, "The lab seat sees the lab queue and nothing else. It cannot be widened.",
          u"کاربر لابراتوار فقط صف کارهای لابراتوار را می‌بیند و نمی‌توان دسترسی بیشتری به او داد.");
    case PermissionLock::inactive:
      return pick(fa, "Only an active member can be given or refused a permission.",
                  u"فقط به عضو فعال می‌توان دسترسی داد یا از او گرفت.");
    // Differs from ownerFlag below: this reason is about permissions that nobody but the owner can
    // hold, while ownerFlag is about what the owner keeps and how the owner gets clinical rights.
    case PermissionLock::ownership:
      return pick(
          fa, "These belong to the clinic owner alone and can never be given to anyone else.",
          u"این دسترسی‌ها فقط از آنِ مالک مطب است و هرگز به کس دیگری داده نمی‌شود.");
    case PermissionLock::ownerFlag:
      // Besides the reason, this text gives a way forward and quotes the wording of a choice in
      // Team. If that wording changes, the quotation has to follow in both languages.
      return pick(
          fa,
          "The owner always keeps the team, settings, devices, reports and the day-to-day clinic screens. A "
          "dentist's clinical rights (charting, prescriptions, signing visits, X-rays) come with treating "
          "patients: choose \u201CI treat patients\u201D on the owner's own row in Team.",
          u"مالک همیشه تیم، تنظیمات، دستگاه‌ها، گزارش‌ها و صفحه‌های روزمرهٔ مطب را دارد. دسترسی‌های "
          u"بالینیِ دندان‌پزشک (چارت، نسخه، امضای ویزیت، رادیوگرافی) با درمان بیمار می‌آید: در صفحهٔ تیم، روی "
          u"ردیف خود مالک «من هم بیمار درمان می‌کنم» را بزنید.");
  }
  // Only a lock value outside the enum gets here, and it is treated like no lock.
  return std::nullopt;
}

// An empty value counts as not allowed, the same as false. The grid cell's menu adds this text to
// its "Default" entry. In Persian the two words are the same as those for the Allow and Block
// choices, while the English ones differ.
QString permissionAllowedLabel(std::optional<bool> value, bool fa) {
  return value.value_or(false) ? pick(fa, "Allowed", u"مجاز") : pick(fa, "Not allowed", u"ممنوع");
}

// Serves two situations: it explains a read-only view, and it answers a write refused with
// "owner_only" or "not_admin". The wording has to fit both.
QString ownerOnlyPermissionsText(bool fa) {
  return pick(
      fa, "Only the clinic owner can change permissions. You are seeing what the clinic has set.",
      u"فقط مالک مطب می‌تواند دسترسی‌ها را تغییر دهد. آنچه می‌بینید تنظیم فعلی مطب است.");
}

QString permissionsLoadFailedText(bool fa) {
  return pick(fa, "Couldn't load the permissions.", u"دسترسی‌ها بارگیری نشد.");
}

QString permissionsRetryText(bool fa) { return pick(fa, "Retry", u"تلاش دوباره"); }

// Also the answer to a write that fails with "no_member" or "not_found".
QString memberGoneText(bool fa) {
  return pick(fa, "That team member is no longer in this clinic.", u"این عضو دیگر در این مطب نیست.");
}

// Rethrows the stored exception so that the catch clauses can sort it by type. A null pointer
// throws nothing, passes both checks and ends at the general message. For example, a
// MemberAdminException with code "lab_target" gives the lab seat's lock reason, and one with an
// unknown code gives "That change did not go through."
QString permissionWriteErrorText(const std::exception_ptr& error, bool fa) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const MemberAdminException& e) {
    const QString& c = e.code();
    // Tested before the codes, so a missing connection is reported as such whatever code the
    // exception carries.
    if (e.needsConnection()) return connectionText(fa);
    if (c == u"owner_only" || c == u"not_admin") return ownerOnlyPermissionsText(fa);
    // The dereference relies on permissionLockReason() having a text for this lock. If its case
    // were removed, this would read an empty optional, which is undefined behaviour. The same goes
    // for labSeat on the next line.
    if (c == u"member_inactive") return *permissionLockReason(PermissionLock::inactive, fa);
    if (c == u"lab_target") return *permissionLockReason(PermissionLock::labSeat, fa);
    if (c == u"no_member" || c == u"not_found") return memberGoneText(fa);
    // An unlisted code ends here and never reaches classifyError() below, so for this exception
    // type only needsConnection() can lead to the connection message.
    return pick(fa, "That change did not go through.", u"این تغییر ثبت نشد.");
  } catch (...) {
  }
  // Reached by a null error and by exceptions of other types, which the catch-all swallows so that
  // none leaves this function from the rethrow. The null test comes first, so classifyError() is
  // called only with a real exception.
  if (error && classifyError(error) == AppErrorKind::offline) return connectionText(fa);
  return pick(fa, "That change did not go through.", u"این تغییر ثبت نشد.");
}

}  // namespace qiv

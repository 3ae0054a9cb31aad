/*
 * Holds the English and Persian wording of the clinic settings in constant tables and picks a text
 * by key and interface language. Labels and help lines share one row type and one search, while
 * card groups have a table and a loop of their own. A label or a group text is required, and its
 * absence throws; a help line is optional, and its absence is an ordinary answer. Keys are plain
 * strings, so the compiler does not notice a misspelt one: a wrong label key shows up as an
 * exception at lookup, a wrong help key only as a help line that never appears.
 */
#include "presentation/features/settings/settings_labels.h"

#include "l10n/app_localizations.h"
#include "presentation/features/settings/settings_schema.h"

#include <stdexcept>

namespace qiv {
namespace {

// One row holds both languages, so a text is translated where it is written. The fields point at
// string literals, which lets the tables be constants with no QString built until a text is asked
// for. A row that leaves out its last text still compiles, with a null pointer in that place, so
// fill in all three. Many Persian texts contain zero-width non-joiners, which are easily lost when
// a word is retyped.
struct KeyedText {
  const char16_t* key;
  const char16_t* english;
  const char16_t* persian;
};

// The label of each declared setting, in the schema's order.
constexpr KeyedText kLabels[] = {
    {u"clinicName", u"Clinic name", u"نام مطب"},
    {u"clinicPhone", u"Clinic landline", u"تلفن ثابت مطب"},
    {u"clinicMobile", u"Clinic mobile", u"تلفن همراه مطب"},
    {u"clinicCountry", u"Country", u"کشور"},
    {u"clinicCity", u"City", u"شهر"},
    {u"clinicAddress", u"Clinic address", u"نشانی مطب"},
    {u"doctorName", u"Doctor Name", u"نام پزشک"},
    {u"dailyProductionGoal", u"Daily production goal", u"هدف کارکرد روزانه"},
    {u"overdueBalanceDays", u"Overdue after", u"معوق‌شدن مانده پس از (روز)"},
    {u"workingDays", u"Days you're open", u"روزهای کاری"},
    {u"dayStartHour", u"Opens at", u"ساعت شروع کار"},
    {u"dayEndHour", u"Closes at", u"ساعت پایان کار"},
    {u"breakStartHour", u"Closes for the break at", u"ساعت شروع استراحت"},
    {u"breakEndHour", u"Reopens at", u"ساعت بازگشایی"},
    {u"workingHours", u"Opening hours, in words", u"ساعات کاری به‌صورت متن"},
    {u"operatories", u"Operatories", u"یونیت‌ها"},
    {u"focusCategories", u"What do you do most?", u"بیشتر چه کاری انجام می‌دهید؟"},
    {u"billsInsurance", u"We bill insurance", u"با بیمه کار می‌کنیم"},
    {u"recallIntervalMonths", u"Recall interval (months)", u"فاصلهٔ یادآوری مراجعه (ماه)"},
    {u"reminderLeadDays", u"Reminder lead time (days)", u"فاصلهٔ یادآوری تا نوبت (روز)"},
    {u"inactiveAfterMonths", u"Mark inactive after (months)",
     u"غیرفعال‌شدن بیمار پس از (ماه بدون مراجعه)"},
    {u"emailGreeting", u"Email greeting", u"سلام ابتدای ایمیل"},
    {u"emailSignOff", u"Email sign-off", u"امضای پایان ایمیل"},
    {u"emailFooterNote", u"Note at the end of the email", u"یادداشت پایان ایمیل"},
    {u"emailReplyTo", u"Reply-to address", u"ایمیل دریافت پاسخ بیماران"},
    {u"publicBookingEnabled", u"Online booking", u"نوبت‌دهی آنلاین"},
    {u"publicBookingSlug", u"Booking link name", u"نام لینک نوبت‌دهی"},
    {u"brandColor", u"Branding", u"هویت مطب"},
    {u"defaultLocale", u"Language for new devices", u"زبان دستگاه‌های تازه"},
    {u"currencySymbol", u"Currency symbol", u"نماد واحد پول"},
    {u"defaultTimezone", u"Time zone", u"منطقهٔ زمانی"},
    {u"toothNumbering", u"Tooth numbering", u"شماره‌گذاری دندان"},
    {u"mutedAlertKinds", u"What to be told about", u"هشدار برای چه مواردی"},
};

// The help line under a setting's editor; settings not listed have none.
constexpr KeyedText kHelp[] = {
    {u"clinicMobile", u"A mobile number we can reach the clinic on about its account.",
     u"شمارهٔ همراهی که برای کارهای حساب کاربری مطب با آن تماس می‌گیریم."},
    {u"clinicAddress", u"Prints on every PDF and email you send.",
     u"روی همهٔ PDF‌ها و ایمیل‌هایی که می‌فرستید چاپ می‌شود."},
    {u"doctorName", u"Printed on a prescription when the dentist signing it has no provider name of their own.",
     u"وقتی دندان‌پزشکِ امضاکنندهٔ نسخه نام درمانگرِ ثبت‌شده‌ای ندارد، همین نام روی نسخه چاپ می‌شود."},
    {u"dailyProductionGoal",
     u"What the clinic aims to produce in a day. Leave it at 0 and the home shows what you produced, with no target — better than a made-up one.",
     u"کارکردی که مطب برای هر روز هدف می‌گیرد. اگر ۰ بماند، صفحهٔ خانه فقط کارکرد واقعی را نشان می‌دهد و هدفی نمی‌سازد."},
    {u"overdueBalanceDays",
     u"How many days a balance can go unpaid before it is flagged as overdue. 60 unless you change it — set it to match the terms you actually give patients.",
     u"چند روز از پرداخت‌نشدن یک مانده بگذرد تا معوق شمرده شود. تا وقتی تغییرش ندهید ۶۰ روز است؛ آن را با مهلتی که واقعاً به بیماران می‌دهید هماهنگ کنید."},
    {u"workingDays", u"Reminders and recall dates skip the days you're closed.",
     u"یادآوری‌ها و تاریخ‌های مراجعهٔ دوره‌ای، روزهای تعطیل را رد می‌کنند."},
    {u"workingHours",
     u"e.g. 9:00 AM - 5:00 PM. Shown to patients on your booking poster, your online booking page and your reminder emails.",
     u"مثلاً ۹ صبح تا ۵ عصر. روی پوستر نوبت‌دهی، صفحهٔ نوبت‌دهی آنلاین و ایمیل‌های یادآوری به بیماران نشان داده می‌شود."},
    {u"operatories",
     u"One chip per chair — the day grid draws a column for each. Visits already booked in a renamed or removed chair stay on the grid, in a column marked as no longer listed.",
     u"برای هر یونیت یک برچسب بسازید؛ برنامهٔ روزانه برای هرکدام یک ستون می‌کشد. نوبت‌های رزرو‌شده در یونیتی که نامش عوض یا حذف شده، در ستونی جدا با نشان «دیگر در فهرست نیست» می‌مانند."},
    {u"focusCategories",
     u"Until this device has favourites of its own, the procedure picker's frequently-used row starts with these. Everything else stays available.",
     u"تا وقتی این دستگاه خدمت پرکاربردِ خودش را ندارد، ردیف «پرکاربردها» در فهرست خدمات با این‌ها پر می‌شود. بقیهٔ خدمات هم در دسترس است."},
    {u"billsInsurance", u"Adds insurer contracts to your setup checklist.",
     u"قرارداد بیمه‌ها را به فهرست راه‌اندازی اضافه می‌کند."},
    {u"recallIntervalMonths", u"Default recare period after a completed visit",
     u"بازهٔ پیش‌فرض مراجعهٔ مجدد پس از هر ویزیت تکمیل‌شده"},
    {u"reminderLeadDays",
     u"How many days before an appointment its reminder goes out. A change applies to appointments booked from now on.",
     u"یادآوری هر نوبت چند روز پیش از آن فرستاده شود. تغییر این عدد فقط برای نوبت‌هایی است که از این به بعد ثبت می‌شوند."},
    {u"inactiveAfterMonths", u"Suggest marking a patient inactive after this many months without a visit (0 = off).",
     u"پیشنهاد غیرفعال‌کردن بیمار پس از این تعداد ماه بدون مراجعه (۰ = خاموش)."},
    {u"emailGreeting",
     u"How a reminder email opens. Write {name} where the patient name goes; leave it empty for the built-in greeting.",
     u"ایمیل یادآوری چگونه شروع شود. هرجا نام بیمار باید بیاید {name} بنویسید؛ اگر خالی بماند، متن پیش‌فرض به کار می‌رود."},
    {u"emailSignOff",
     u"How a reminder email closes, such as Warmly, Dr Quarrow and the team. Leave it empty to sign with the clinic name.",
     u"ایمیل چگونه تمام شود؛ مثلاً «با احترام، دکتر … و همکاران». اگر خالی بماند با نام مطب امضا می‌شود."},
    {u"emailFooterNote",
     u"One extra line every patient should read: where to park, what to bring, how early to arrive. Leave it empty for nothing.",
     u"یک جملهٔ اضافه که همهٔ بیماران باید بخوانند: محل پارک، چه چیزی همراه بیاورند، چند دقیقه زودتر برسند. خالی بماند، چیزی نوشته نمی‌شود."},
    {u"emailReplyTo", u"Where a patient reply goes. Reminders are sent from our own address, so without this an answer reaches nobody.", u"پاسخ بیمار به کجا برسد. یادآوری‌ها از نشانی خودِ برنامه فرستاده می‌شوند، پس بدون این، پاسخ بیمار به جایی نمی‌رسد."},
    {u"publicBookingSlug",
     u"Lowercase letters, numbers and hyphens (e.g. smile-dental) — this appears in your public link.",
     u"حروف کوچک انگلیسی، عدد و خط تیره (مثل smile-dental)؛ در لینک عمومی شما نمایش داده می‌شود."},
    {u"defaultLocale",
     u"New devices, and patients who have not chosen a language, start in this one. Each person's own choice wins.",
     u"دستگاه‌های تازه و بیمارانی که زبانی انتخاب نکرده‌اند با این زبان شروع می‌کنند. انتخاب خود هر کس مقدم است."},
    {u"currencySymbol", u"Shown on the ledger, statements and reports",
     u"در دفتر مالی، صورت‌حساب‌ها و گزارش‌ها نمایش داده می‌شود"},
    {u"defaultTimezone",
     u"The clinic's own clock. It is what a reminder email uses to tell a patient when to arrive, so it should be the clinic's location — not a travelling laptop's.",
     u"ساعت خودِ مطب. ایمیل یادآوری با همین ساعت به بیمار می‌گوید کِی بیاید، پس باید محل مطب باشد، نه لپ‌تاپی که در سفر است."},
    {u"toothNumbering",
     u"FDI numbers teeth 11–48 and is used almost everywhere. Universal numbers them 1–32 and is used in the United States.",
     u"روش FDI دندان‌ها را ۱۱ تا ۴۸ شماره می‌دهد و تقریباً همه‌جا، از جمله در ایران، رایج است. روش یونیورسال شماره‌های ۱ تا ۳۲ را به کار می‌برد و در آمریکا رایج است."},
    {u"mutedAlertKinds",
     u"Only the kinds you tick raise an alert for this clinic. Unticking one also clears anything it has open.",
     u"فقط موردهایی که تیک می‌زنید برای این مطب هشدار می‌سازند. برداشتن تیک، هشدارهای باز همان مورد را هم می‌بندد."},
};

// The texts of a card that edits several settings together, found by the group's name and not by a
// setting's key. Title and help are both expected here, since settingGroupLabel() returns them as
// a pair with no way to say that one is absent.
struct GroupTexts {
  const char16_t* group;
  const char16_t* titleEnglish;
  const char16_t* titlePersian;
  const char16_t* helpEnglish;
  const char16_t* helpPersian;
};

// These rows do not replace those in kLabels: settingLabel() never reads this table, so a setting
// inside a group still needs a label of its own wherever that label is asked for. The help
// sentences also promise behaviour, such as 00:00 in both break fields meaning a day without a
// break, so a change to that behaviour has to be carried into both languages here.
constexpr GroupTexts kGroups[] = {
    {u"letterhead", u"Clinic details", u"مشخصات مطب",
     u"The name, landline and address are your letterhead: they print on your PDFs (statements, prescriptions, treatment plans). The mobile, country and city tell us where the clinic is and how to reach you.",
     u"نام، تلفن ثابت و نشانی، سربرگ مطب است و روی PDF‌های خروجی (صورت‌حساب، نسخه و طرح درمان) چاپ می‌شود. شمارهٔ همراه، کشور و شهر به ما می‌گوید مطب کجاست و چطور با شما تماس بگیریم."},
    {u"dayHours", u"Schedule hours", u"ساعات کاری",
     u"When the clinic opens and closes. Working two shifts? Set when it closes for the break and reopens — the schedule stops offering those hours. Leave both at 00:00 to work straight through.",
     u"ساعت باز و بسته شدن مطب. اگر دو شیفت کار می‌کنید، ساعت شروع استراحت و بازگشایی را هم بدهید تا برنامهٔ نوبت‌ها آن ساعت‌ها را پیشنهاد ندهد. برای کار یکسره، هر دو را روی ۰۰:۰۰ بگذارید."},
};

// Reads up to the terminating zero, so the tables need no lengths, and returns a string that owns
// its copy.
QString textOf(const char16_t* text) { return QString::fromUtf16(text); }

// Takes a begin and an end pointer so that tables of different lengths can share it; the end is
// one past the last row. The result points into a constant table and stays valid for the whole
// run, so callers need not copy or free it.
const KeyedText* find(const KeyedText* begin, const KeyedText* end, const QString& key) {
  // The first match wins, so a second row with the same key would never be used. The comparison is
  // exact and minds case: "clinicname" does not find "clinicName". Viewing the key as a
  // QStringView avoids building a QString for each row passed. A scan is enough for tables of a
  // few dozen rows.
  for (const KeyedText* it = begin; it != end; ++it)
    if (key == QStringView(it->key)) return it;
  // Null means that no row has this key, and each caller decides whether that is an error. An
  // empty key ends here too, since no row has one.
  return nullptr;
}

}  // namespace

// Only the key of the spec is used. For "currencySymbol" the scan stops at that row and gives
// "Currency symbol" in English, or the Persian text beside it.
QString settingLabel(const AppLocalizations& localizations, const SettingSpec& spec) {
  const KeyedText* label = find(std::begin(kLabels), std::end(kLabels), spec.key);
  // Must come before the next line, which reads through the pointer. The message quotes the key,
  // so a setting declared without a row in kLabels can be traced at once.
  if (!label) throw std::invalid_argument(QStringLiteral("No label for setting \"%1\"").arg(spec.key).toStdString());
  return textOf(localizations.isPersian() ? label->persian : label->english);
}

// The pair is title first, then help. In English "letterhead" gives "Clinic details" with the
// sentence about what prints on the PDFs; "dayHours" fails the first comparison and is answered by
// the second row.
std::pair<QString, QString> settingGroupLabel(const AppLocalizations& localizations, const QString& group) {
  for (const GroupTexts& g : kGroups) {
    if (group != QStringView(g.group)) continue;
    // Title and help are taken from the same row in one return, so a card cannot mix the two
    // languages.
    if (localizations.isPersian()) return {textOf(g.titlePersian), textOf(g.helpPersian)};
    return {textOf(g.titleEnglish), textOf(g.helpEnglish)};
  }
  // Reached only when no row matched, which includes an empty group name. Callers should therefore
  // ask only for settings that belong to a group.
  throw std::invalid_argument(QStringLiteral("No label for setting group \"%1\"").arg(group).toStdString());
}

// Uses the same search as settingLabel() on the other table. "recallIntervalMonths" has a row and
// gives its sentence, while "clinicName" has a label but no row in kHelp and gives nothing.
std::optional<QString> settingHelp(const AppLocalizations& localizations, const SettingSpec& spec) {
  const KeyedText* help = find(std::begin(kHelp), std::end(kHelp), spec.key);
  // A missing row is normal here, so it is reported as no value instead of an exception, and a
  // caller can leave the line out without comparing strings.
  if (!help) return std::nullopt;
  return textOf(localizations.isPersian() ? help->persian : help->english);
}

}  // namespace qiv

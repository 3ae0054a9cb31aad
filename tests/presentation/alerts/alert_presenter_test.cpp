// What people read of each kind of alert, in English and in Persian: titles,
// bodies, actions, severities, kind names and the notification body, with
// names between directional isolates, counts in the language's digits and
// plural forms, and days on the clinic's calendar (Tehran here, while the
// device's clock reads UTC).

#include "presentation/features/alerts/alert_presenter.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "data/session/clinic_config.h"
#include "l10n/app_localizations.h"
#include "uikit/theme/orvane_colors.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace qiv {
namespace {

// 00:30 of 6 March in Tehran; the device in UTC still has the 5th.
const DateTime kPresenterNow = DateTime::utc(2024, 3, 5, 21, 0);

// Puts the text between U+2068 (first strong isolate) and U+2069 (pop directional isolate), so a
// Latin name inside a Persian sentence, or the reverse, does not disturb the order of the words
// around it. Expected strings use it wherever the presenter must isolate, so a missing mark fails
// the comparison although the text would look the same in print.
QString iso(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }

const AppLocalizations& english() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& persian() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

// Builds an alert directly, without a store or a feed. The label and the arguments go in untrimmed
// and unchecked, which lets the cases pass blanks, wrong types or no arguments at all and test how
// the presenter reads them. Without arguments the alert carries an empty object.
Alert presented(AlertKind kind, const QString& label, Json args = Json::object()) {
  Alert a;
  a.id = QStringLiteral("clinic:") + AlertCatalog::of(kind).codeText();
  a.kind = kind;
  a.label = label;
  a.args = std::move(args);
  a.raisedAt = kPresenterNow;
  return a;
}

// The words depend on more than the alert: the clinic's time zone, its currency and the current
// time. The fixture fixes all three, so the expected strings do not change with the machine or the
// day.
class AlertPresenter : public ::testing::Test {
 protected:
  void SetUp() override {
    // The provider is global to the process. It is set before each test and taken away again in
    // TearDown, so tests outside this fixture do not read Tehran's calendar.
    ClinicClock::setZoneProvider([] { return QStringLiteral("Asia/Tehran"); });
    // Amounts read in the clinic's currency: dollars before the figure, a
    // Persian clinic's toman after it.
    ClinicConfig::instance().currencySymbol = QStringLiteral("$");
  }
  void TearDown() override { ClinicClock::setZoneProvider(nullptr); }
  // A member, so the time is already fixed when SetUp runs. It matters wherever a date is compared
  // with the clinic's today or tomorrow.
  ClockOverride clock_{kPresenterNow};
};

// One row of a wording table. The first field is printed on failure, because all rows are compared
// by the same two lines and the line number alone would not tell which one failed.
struct Worded {
  const char* what;
  Alert alert;
  QString title;
  QString body;
};

void expectWorded(const AppLocalizations& t, const std::vector<Worded>& cases) {
  // The checks are EXPECT and not ASSERT, so one wrong wording does not hide the rows after it.
  // Title and body are compared separately for the same reason.
  for (const Worded& c : cases) {
    EXPECT_EQ(alertTitle(t, c.alert), c.title) << c.what;
    EXPECT_EQ(alertBody(t, c.alert), c.body) << c.what;
  }
}

// Arguments are read leniently. A quantity of 2.7 is shown as 2 and 61.9 days as 61, so fractions
// are cut and not rounded. Text where a number belongs counts as 0 in the body, but does not make
// an item out of stock: "none" gives "running low" with "0 left", while a real 0 gives "out of
// stock". Names, units and reasons are trimmed, and a blank name becomes "Unnamed item" or a
// sentence that needs no name.
TEST_F(AlertPresenter, EachKindIsWordedInEnglish) {
  // The slot of 09:30 in Tehran on 7 March, and the days around it.
  const QString slotIso = QStringLiteral("2024-03-07T06:00:00Z");
  // Tehran is three and a half hours ahead of UTC, so 06:00 UTC is read as 9:30 AM. A slot worded
  // from the device's zone would say 6:00 AM.
  const QString slot = QStringLiteral("Mar 7, 2024 · 9:30 AM");
  // Dates are judged against the clinic's 6 March. A lab case expected on the 5th is overdue even
  // without the flag, although the device's date is still the 5th; one expected on the 8th will be
  // late for the visit on the 7th. The 7th reads as "tomorrow", while the 9th is named with its
  // weekday. For the interview, "fever" and "post_op.fever" share one phrase and are listed once,
  // and the full stop ending the assistant's reason is dropped because the sentence adds its own.
  expectWorded(
      english(),
      {
          {"low stock, running low",
           presented(AlertKind::lowStock, QStringLiteral(" Gloves "),
                     {{"quantity", 2.7}, {"reorderLevel", 5}, {"unit", " box "}}),
           iso("Gloves") + " is running low", "2 left (" + iso("box") + ") · reorder at 5"},
          {"low stock, out, no name, no unit",
           presented(AlertKind::lowStock, QStringLiteral("  "), {{"quantity", 0}, {"reorderLevel", 1200}}),
           iso("Unnamed item") + " is out of stock", "0 left · reorder at 1,200"},
          {"low stock without a quantity is not out",
           presented(AlertKind::lowStock, QStringLiteral("Floss"), {{"quantity", "none"}}),
           iso("Floss") + " is running low", "0 left · reorder at 0"},
          {"cancelled visit", presented(AlertKind::appointmentCancelled, "Sara", {{"startIso", slotIso}}),
           "Appointment cancelled", iso("Sara") + " · " + slot},
          {"cancelled visit without a time", presented(AlertKind::appointmentCancelled, " Sara "),
           "Appointment cancelled", "Sara"},
          {"urgent request with a reason", presented(AlertKind::urgentRequest, "Ali", {{"reason", " Swollen cheek "}}),
           "Urgent patient waiting", iso("Ali") + " · " + iso("Swollen cheek")},
          {"urgent request waiting since", presented(AlertKind::urgentRequest, "Ali", {{"waitingSinceIso", slotIso}}),
           "Urgent patient waiting", iso("Ali") + " · waiting since " + slot},
          {"urgent request with nothing", presented(AlertKind::urgentRequest, ""), "Urgent patient waiting",
           "Someone is waiting on the list"},
          {"lab case overdue",
           presented(AlertKind::labCaseLate, "Reza",
                     {{"overdue", true}, {"expectedIso", "2024-03-04"}, {"appointmentIso", slotIso}}),
           "Lab case is overdue",
           iso("Reza") + " is booked for " + slot + ", but the case was due back Mar 4, 2024 and is still at the lab"},
          {"lab case due back before the clinic's today",
           presented(AlertKind::labCaseLate, "", {{"expectedIso", "2024-03-05"}, {"appointmentIso", slotIso}}),
           "Lab case is overdue",
           "Booked for " + slot + ", but the case was due back Mar 5, 2024 and is still at the lab"},
          {"lab case late",
           presented(AlertKind::labCaseLate, "Reza", {{"expectedIso", "2024-03-08"}, {"appointmentIso", slotIso}}),
           "Lab case will be late",
           iso("Reza") + " is booked for " + slot + ", but the case is not due back until Mar 8, 2024"},
          {"unconfirmed, the clinic's tomorrow",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", 3}, {"dateIso", "2024-03-07"}}),
           "Tomorrow is not confirmed", "3 appointments tomorrow have not been confirmed"},
          {"one unconfirmed, tomorrow",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", 1}, {"dateIso", "2024-03-07"}}),
           "Tomorrow is not confirmed", "1 appointment tomorrow has not been confirmed"},
          {"unconfirmed, a later working day",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", 2}, {"dateIso", "2024-03-09"}}),
           "Saturday, March 9, 2024 is not confirmed", "2 appointments on Mar 9, 2024 have not been confirmed"},
          {"unconfirmed with a count that is not a number",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", "x"}, {"dateIso", "2024-03-07"}}),
           "Tomorrow is not confirmed", "0 appointments tomorrow have not been confirmed"},
          {"medical alert",
           presented(AlertKind::medicalAlertToday, "Sara",
                     {{"alerts", "Penicillin · Diabetes ·  "}, {"startIso", slotIso}}),
           "Medical alert today", iso("Sara") + " · " + iso("Penicillin") + " · " + iso("Diabetes") + " · " + slot},
          {"medical alert without a time", presented(AlertKind::medicalAlertToday, "Sara", {{"alerts", "Latex"}}),
           "Medical alert today", iso("Sara") + " · " + iso("Latex")},
          {"medical alert with blank labels and no name",
           presented(AlertKind::medicalAlertToday, " ", {{"alerts", " · "}}), "Medical alert today", "Unnamed item"},
          {"overdue balance", presented(AlertKind::overdueBalance, "Sara", {{"amount", 1250}, {"days", 61.9}}),
           "Balance overdue", iso("Sara") + " owes $1,250, more than 61 days"},
          {"overdue balance, no name", presented(AlertKind::overdueBalance, "", {{"amount", "?"}, {"days", 60}}),
           "Balance overdue", "$0 owed for more than 60 days"},
          {"interview emergency with the answers' rules",
           presented(AlertKind::interviewUrgent, "Sara",
                     {{"tier", "emergency"}, {"rules", "fever, post_op.fever,swelling"}}),
           "Pre-visit interview: emergency",
           iso("Sara") + " — " + iso("The answers mention: fever, swelling") + ". Tell the dentist now."},
          {"interview judged by the assistant",
           presented(AlertKind::interviewUrgent, "",
                     {{"tier", "today"}, {"assistant", true}, {"why", "Swelling near the eye. "}}),
           "Pre-visit interview: must be seen today",
           iso("The assistant judged it urgent: Swelling near the eye") + ". Make sure they are seen today."},
          {"interview without a reason", presented(AlertKind::interviewUrgent, "Sara", {{"tier", "today"}}),
           "Pre-visit interview: must be seen today",
           iso("Sara") + "'s answers raised it. Make sure they are seen today."},
          {"interview problem", presented(AlertKind::interviewProblem, "Sara", {{"category", "broken"}}),
           "Pre-visit form: the patient reported a problem",
           iso("Sara") + ": Something on the screen didn't work. Go and help them."},
          {"interview problem of an unknown kind, no name",
           presented(AlertKind::interviewProblem, "", {{"category", "weird"}}),
           "Pre-visit form: the patient reported a problem", "Something else went wrong"},
          {"orphaned prescriptions", presented(AlertKind::orphanedRxDrafts, "", {{"count", 3}}),
           "3 unsigned prescriptions were left by staff whose access was turned off",
           "Review each one, then sign or delete it."},
          {"one orphaned prescription", presented(AlertKind::orphanedRxDrafts, "", {{"count", 1}}),
           "1 unsigned prescription was left by staff whose access was turned off",
           "Review each one, then sign or delete it."},
          {"overdue follow-ups", presented(AlertKind::followUpsOverdue, "", {{"count", 1}}), "1 follow-up is overdue",
           "Patients waiting for a call. Open the list and work through them."},
          {"a problem after treatment", presented(AlertKind::followUpProblem, "Sara"),
           iso("Sara") + " has a problem after treatment", "Call them back and let the treating doctor know."},
          {"a problem after treatment, no name", presented(AlertKind::followUpProblem, ""),
           "A patient has a problem after treatment", "Call them back and let the treating doctor know."},
          {"support reply", presented(AlertKind::supportReply, "Printer fixed?", {{"number", 42.0}}),
           "Qiv support replied", "T-42: " + iso("Printer fixed?")},
          {"support reply without number", presented(AlertKind::supportReply, "Printer fixed?"), "Qiv support replied",
           iso("Printer fixed?")},
          {"support reply without excerpt", presented(AlertKind::supportReply, "", {{"number", 7}}),
           "Qiv support replied", "T-7"},
      });
}

// The same arguments as in English, but more than the words changes: digits, separators, calendar,
// the place of the currency and the order of the sentence. An amount of 1250 reads ۱٬۲۵۰ with the
// currency after it, where English has "$1,250". The ticket number of a support reply is the
// exception: T-9 keeps its Latin digits.
TEST_F(AlertPresenter, EachKindIsWordedInPersianWithPersianDigitsAndTheJalaliCalendar) {
  // SetUp writes the dollar sign again before every test of this fixture, so the change does not
  // reach the tests that run after this one.
  ClinicConfig::instance().currencySymbol = QStringLiteral("تومان");
  const QString slotIso = QStringLiteral("2024-03-07T06:00:00Z");
  // The same instant as in the English test. 7 March 2024 is 17 Esfand 1402, so the other dates
  // follow by counting days: the 4th is the 14th of Esfand, the 8th the 18th and the 9th the 19th.
  // The time has no AM or PM.
  const QString slot = QStringLiteral("۱۷ اسفند ۱۴۰۲، ۹:۳۰");
  // A quantity of -1 counts as out of stock, so the limit is zero or less, and its minus is U+2212
  // after a left-to-right mark, which keeps the sign in front of the digit. The count passed as
  // false is read as 0. A single overdue follow-up is spelled as a word, while a single
  // prescription keeps the digit. An interview rule without wording of its own becomes a general
  // phrase, and rules and the assistant's judgement are joined when both are present.
  expectWorded(
      persian(),
      {
          {"low stock",
           presented(AlertKind::lowStock, "Gloves", {{"quantity", 12}, {"reorderLevel", 1500}, {"unit", "جعبه"}}),
           iso("Gloves") + " رو به اتمام است", "۱۲ " + iso("جعبه") + " باقی مانده، نقطهٔ سفارش: ۱٬۵۰۰"},
          {"low stock, out, no name", presented(AlertKind::lowStock, "", {{"quantity", -1}}),
           iso("قلم بی‌نام") + " تمام شده است", QStringLiteral("\u200E\u2212۱ باقی مانده، نقطهٔ سفارش: ۰")},
          {"cancelled visit", presented(AlertKind::appointmentCancelled, "سارا", {{"startIso", slotIso}}),
           "نوبت لغو شد", iso("سارا") + "، " + slot},
          {"urgent request waiting since", presented(AlertKind::urgentRequest, "علی", {{"waitingSinceIso", slotIso}}),
           "بیمار فوری در انتظار", iso("علی") + "، از " + slot + " در انتظار"},
          {"lab case not due back",
           presented(AlertKind::labCaseLate, "", {{"expectedIso", "2024-03-08"}, {"appointmentIso", slotIso}}),
           "کار لابراتوار دیر می‌رسد",
           "نوبت " + slot + " است، کار تا ۱۸ اسفند ۱۴۰۲ برنمی‌گردد"},
          {"lab case overdue",
           presented(AlertKind::labCaseLate, "Reza",
                     {{"overdue", true}, {"expectedIso", "2024-03-04"}, {"appointmentIso", slotIso}}),
           "کار لابراتوار دیر کرده است",
           "نوبت " + iso("Reza") + " " + slot + " است، کار قرار بود ۱۴ اسفند ۱۴۰۲ برگردد و هنوز در لابراتوار است"},
          {"unconfirmed, the clinic's tomorrow",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", 12}, {"dateIso", "2024-03-07"}}),
           "نوبت‌های فردا تأیید نشده", "۱۲ نوبت فردا هنوز تأیید نشده است"},
          // Only exactly one takes the singular: a count read as 0 keeps the count first.
          {"unconfirmed, a count of 0",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", false}, {"dateIso", "2024-03-07"}}),
           "نوبت‌های فردا تأیید نشده", "۰ نوبت فردا هنوز تأیید نشده است"},
          {"unconfirmed, a later day",
           presented(AlertKind::unconfirmedTomorrow, "", {{"count", 1}, {"dateIso", "2024-03-09"}}),
           "نوبت‌های شنبه ۱۹ اسفند ۱۴۰۲ تأیید نشده",
           "۱ نوبت روز ۱۹ اسفند ۱۴۰۲ هنوز تأیید نشده است"},
          {"overdue balance", presented(AlertKind::overdueBalance, "Sara", {{"amount", 1250}, {"days", 60}}),
           "بدهی معوق", iso("Sara") + " مبلغ ۱٬۲۵۰ تومان بدهکار است، بیش از ۶۰ روز"},
          {"interview without a reason", presented(AlertKind::interviewUrgent, "Sara", {{"tier", "emergency"}}),
           "مصاحبهٔ پیش از ویزیت: اورژانس",
           "جواب‌های " + iso("Sara") + " آن را روشن کرد. همین حالا به دکتر بگویید."},
          {"interview with rules and the assistant",
           presented(AlertKind::interviewUrgent, "",
                     {{"tier", "today"}, {"rules", "breathing,unknown.rule"}, {"assistant", true}}),
           "مصاحبهٔ پیش از ویزیت: همین امروز دیده شود",
           iso("در جواب‌ها آمده: تنگی نفس، یک کلمهٔ خطر؛ دستیار فوری دانست") +
               ". امروز حتماً دیده شود."},
          {"interview problem", presented(AlertKind::interviewProblem, "سارا", {{"category", "unclear"}}),
           "فرم پیش از ویزیت: بیمار مشکلی گزارش داد", iso("سارا") + ": یک سؤال را خوب نفهمید. به کمکش بروید."},
          {"one orphaned prescription", presented(AlertKind::orphanedRxDrafts, "", {{"count", 1}}),
           "۱ نسخهٔ امضانشده از کارمندی مانده که دسترسی‌اش قطع شده است",
           "هر کدام را بررسی کنید و بعد امضا یا حذفش کنید."},
          {"one overdue follow-up spells the word", presented(AlertKind::followUpsOverdue, "", {{"count", 1}}),
           "یک پیگیری عقب افتاده است",
           "بیمارانی منتظر تماس شما هستند. فهرست را باز کنید و یکی‌یکی پیش بروید."},
          {"overdue follow-ups", presented(AlertKind::followUpsOverdue, "", {{"count", 4}}), "۴ پیگیری عقب افتاده است",
           "بیمارانی منتظر تماس شما هستند. فهرست را باز کنید و یکی‌یکی پیش بروید."},
          {"a problem after treatment", presented(AlertKind::followUpProblem, "Sara"),
           iso("Sara") + " بعد از درمان مشکل دارد", "با بیمار تماس بگیرید و درمانگرش را خبر کنید."},
          {"support reply", presented(AlertKind::supportReply, "چاپگر", {{"number", 9}}), "پشتیبانی قیو پاسخ داد",
           "T-9: " + iso("چاپگر")},
      });
}

// Checks the short texts around an alert, which depend on its kind or severity alone, and the
// colours, which depend on the severity. A new kind needs a row here, because the table is written
// by hand and does not walk the catalog.
TEST_F(AlertPresenter, ActionsSeveritiesKindNamesAndTonesFollowTheCatalog) {
  // The Persian texts are UTF-16 literals and the English ones plain narrow literals, which is why
  // the loop converts them with two different functions. The name column also labels the failures.
  const struct {
    AlertKind kind;
    const char* action;
    const char16_t* actionFa;
    const char* name;
    const char16_t* nameFa;
  } kinds[] = {
      {AlertKind::lowStock, "Order", u"سفارش", "Low stock", u"موجودی کم"},
      {AlertKind::appointmentCancelled, "Fill slot", u"پر کردن", "Cancelled appointment", u"نوبت لغوشده"},
      {AlertKind::urgentRequest, "Book", u"ثبت نوبت", "Urgent patient", u"بیمار فوری"},
      {AlertKind::labCaseLate, "Chase", u"پیگیری", "Lab case late", u"تأخیر کار لابراتوار"},
      {AlertKind::unconfirmedTomorrow, "Call", u"تماس", "Unconfirmed next working day",
       u"تأییدنشده‌های روز کاری بعد"},
      {AlertKind::medicalAlertToday, "Review", u"بررسی", "Medical alert today", u"هشدار پزشکی امروز"},
      {AlertKind::overdueBalance, "Chase", u"پیگیری", "Overdue balance", u"بدهی معوق"},
      {AlertKind::interviewUrgent, "Review", u"بررسی", "Urgent pre-visit interview", u"مصاحبهٔ فوری پیش از ویزیت"},
      {AlertKind::interviewProblem, "Review", u"بررسی", "Problem with the pre-visit form", u"مشکل در فرم پیش از ویزیت"},
      {AlertKind::orphanedRxDrafts, "Review", u"بررسی", "Unsigned prescriptions from former staff",
       u"نسخه‌های امضانشدهٔ کارکنان سابق"},
      {AlertKind::followUpsOverdue, "Call", u"تماس", "Overdue follow-ups",
       u"پیگیری‌های عقب‌افتاده"},
      {AlertKind::followUpProblem, "Call", u"تماس", "A problem after treatment", u"مشکل بعد از درمان"},
      {AlertKind::supportReply, "Read", u"خواندن", "Replies from Qiv support",
       u"پاسخ‌های پشتیبانی قیو"},
  };
  for (const auto& k : kinds) {
    // The alert has a label but no arguments, so every kind must manage without the values it
    // usually carries, such as a count, a date or a tier.
    const Alert a = presented(k.kind, QStringLiteral("x"));
    EXPECT_EQ(alertAction(english(), a), QString::fromUtf8(k.action)) << k.name;
    EXPECT_EQ(alertAction(persian(), a), QString::fromUtf16(k.actionFa)) << k.name;
    EXPECT_EQ(alertKindName(english(), k.kind), QString::fromUtf8(k.name));
    EXPECT_EQ(alertKindName(persian(), k.kind), QString::fromUtf16(k.nameFa)) << k.name;
    // Only that a title exists: its wording is covered by the two tables above. An empty title
    // would mean a kind that the presenter does not handle when its arguments are absent.
    EXPECT_FALSE(alertTitle(english(), a).isEmpty()) << k.name;
  }
  EXPECT_EQ(alertSeverityLabel(english(), AlertSeverity::info), u"Good to know");
  EXPECT_EQ(alertSeverityLabel(persian(), AlertSeverity::attention), u"نیاز به رسیدگی");
  EXPECT_EQ(alertSeverityLabel(persian(), AlertSeverity::urgent), u"فوری");

  // Both palettes are tried because a tone is picked from the palette passed in. Comparing with
  // the palette's own fields, and not with colour values, lets a shade change without touching
  // this test.
  for (const OrvaneColors& c : {OrvaneColors::light(), OrvaneColors::dark()}) {
    EXPECT_EQ(alertTone(c, AlertSeverity::urgent).foreground, c.dangerDeep);
    EXPECT_EQ(alertTone(c, AlertSeverity::urgent).background, c.dangerTint);
    EXPECT_EQ(alertTone(c, AlertSeverity::attention).foreground, c.warnDeep) << "read at 4.5:1, not the gold";
    // Information sits on the neutral sunken surface, not on a tint like the urgent tone, so it
    // does not call for action by its colour.
    EXPECT_EQ(alertTone(c, AlertSeverity::info).background, c.surfaceSunken);
  }
  // An alert marked critical is drawn urgent whatever its kind.
  EXPECT_EQ(presented(AlertKind::lowStock, "x", {{"critical", true}}).severity(), AlertSeverity::urgent);
}

// Covers the body alone, as a function of the list of new alerts; which alerts count as new is the
// notifier's concern and is not decided here.
TEST_F(AlertPresenter, ANotificationNamesOneAlertAboutNoPersonAndOnlyCountsTheRest) {
  // The two samples differ in what the label names: an item here, a patient in the next one. That
  // difference decides whether a single alert may be named.
  const Alert stock = presented(AlertKind::lowStock, "Gloves", {{"quantity", 1}});
  const Alert balance = presented(AlertKind::overdueBalance, "Sara Ahmadi", {{"amount", 90}});
  // The body depends first on how many alerts there are. None gives an empty text. Exactly one is
  // worded by its title if it is about an item, and by the count if it is about a person. From two
  // on there is only the count, even when all are about stock, as the row with the same stock
  // alert twice shows. Twelve checks a count of two digits: "12" and "۱۲".
  const struct {
    const char* what;
    QList<Alert> alerts;
    QString english;
    QString persian;
  } cases[] = {
      {"none", {}, "", ""},
      {"one about stock", {stock}, iso("Gloves") + " is running low", iso("Gloves") + " رو به اتمام است"},
      {"one about a patient names nobody", {balance}, "1 new alert", "۱ هشدار جدید"},
      {"two", {stock, stock}, "2 new alerts", "۲ هشدار جدید"},
      {"twelve", QList<Alert>(12, balance), "12 new alerts", "۱۲ هشدار جدید"},
  };
  for (const auto& c : cases) {
    // The same list goes through both languages, so the rule about naming cannot hold in one and
    // fail in the other.
    EXPECT_EQ(alertNotificationBody(english(), c.alerts), c.english) << c.what;
    EXPECT_EQ(alertNotificationBody(persian(), c.alerts), c.persian) << c.what;
  }
}

}  // namespace
}  // namespace qiv

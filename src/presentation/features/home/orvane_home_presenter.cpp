/*
 * Turns the home's state into the texts, rows and tiles that the dashboard shows, in Persian or
 * English by the fa flag. The functions work from their arguments alone and share a few helpers:
 * argInt reads numbers out of an item's argument map, count writes them in the language's digits,
 * and homeMoney sets how amounts are written. Row builders such as queueRows and upNextRows call
 * the smaller text functions for each item. An empty optional means there is nothing to show or
 * nowhere to go.
 */
#include "presentation/features/home/orvane_home_presenter.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"

#include <QLocale>
#include <cmath>

namespace qiv {

namespace {

// English takes "one" for 1 only; Persian for 0 and 1, whose "one" texts
// spell the number themselves, so a count of 0 takes the count-first form.
bool takesOne(qint64 n) { return n == 1; }

}  // namespace

// Reads through double, so a number stored as an integer, a real or numeric text is accepted
// alike. The fraction is cut toward zero: 2.9 gives 2 and -1.5 gives -1. A missing key, or a value
// that is no number, gives 0, which callers then treat as a count of zero.
int OrvaneHomePresenter::argInt(const QVariantMap& args, const QString& key) {
  const QVariant v = args.value(key);
  return v.isValid() ? int(std::trunc(v.toDouble())) : 0;
}

// The locale also groups thousands, so 1234 becomes "1,234" in English. Use it for counts inside
// sentences, not for text that is parsed again or put into a route.
QString OrvaneHomePresenter::count(bool fa, qint64 n) {
  return fa ? QLocale(QLocale::Persian, QLocale::Iran).toString(n) : QLocale(QLocale::English).toString(n);
}

QString OrvaneHomePresenter::notAvailableYet(bool fa) {
  return pick(fa, QStringLiteral("Not available yet"), QStringLiteral("هنوز در دسترس نیست"));
}

// The first value tells whether the figure rose or stayed level, the second is the size of the
// change in whole percent, without a sign. 1200 against 1000 gives {true, 20}; 900 against 1000
// gives {false, 10}; equal figures give {true, 0}. A base of zero has no percentage, so the result
// is empty instead of a division by zero.
std::optional<std::pair<bool, qint64>> OrvaneHomePresenter::pctChangeOf(const Money& current, const Money& base) {
  if (base == Money()) return std::nullopt;
  const double change = (current.toReal() - base.toReal()) / base.toReal();
  return std::pair<bool, qint64>{change >= 0, qint64(std::llround(std::abs(change) * 100))};
}

// The tile's shown label is the key, so fa must be the language the label was written in. The
// texts here must match those in kpiTiles letter for letter: a label reworded in one place alone
// falls through to the end and its tile loses its route.
std::optional<QString> OrvaneHomePresenter::kpiRoute(bool fa, const QString& title) {
  if (title ==
      pick(fa, QStringLiteral("A/R outstanding"), QStringLiteral("مانده‌های پرداخت‌نشده")))
    return QStringLiteral("/insights/outstanding-ar");
  if (title == pick(fa, QStringLiteral("Case acceptance · MTD"), QStringLiteral("پذیرش طرح درمان، این ماه")))
    return QStringLiteral("/insights/unscheduled-treatment");
  if (title == pick(fa, QStringLiteral("Production · MTD"), QStringLiteral("کارکرد، این ماه")) ||
      title == pick(fa, QStringLiteral("Collected"), QStringLiteral("وصول‌شده")) ||
      title == pick(fa, QStringLiteral("New patients · MTD"), QStringLiteral("بیماران جدید، این ماه")))
    return QStringLiteral("/reporting");
  return std::nullopt;
}

QList<OrvaneKpiTileData> OrvaneHomePresenter::kpiTiles(bool fa, const OrvaneHomeState& s) {
  const MoneyContext money = homeMoney(fa, s);
  const QString percentSign = fa ? QStringLiteral("٪") : QStringLiteral("%");
  // Passes on the empty result of pctChangeOf, so a tile without a prior figure has no delta at
  // all, which differs from a delta of 0%.
  const auto delta = [&](const Money& current, const Money& base) -> std::optional<std::pair<bool, QString>> {
    const auto change = pctChangeOf(current, base);
    if (!change) return std::nullopt;
    return std::pair<bool, QString>{change->first, count(fa, change->second) + percentSign};
  };
  QList<OrvaneKpiTileData> tiles;
  OrvaneKpiTileData production;
  production.label = pick(fa, QStringLiteral("Production · MTD"), QStringLiteral("کارکرد، این ماه"));
  production.value = money.money(s.productionMtd.toReal(), 0);
  production.delta = delta(s.productionMtd, s.productionPriorMtd);
  production.sparkline = s.monthProduction;
  tiles.append(production);

  OrvaneKpiTileData collected;
  collected.label = pick(fa, QStringLiteral("Collected"), QStringLiteral("وصول‌شده"));
  collected.value = money.money(s.collectionsMtd.toReal(), 0);
  // Collections as a share of production, in whole percent: 4500 collected on 6000 produced gives
  // 75. Without production the share is 0, which avoids the division. It may pass 100 when more is
  // collected than produced in the month.
  const qint64 share = s.productionMtd.toReal() > 0
                           ? qint64(std::llround(s.collectionsMtd.toReal() / s.productionMtd.toReal() * 100))
                           : 0;
  collected.caption = count(fa, share) + pick(fa, QStringLiteral("% of production"), QStringLiteral("٪ از کارکرد"));
  collected.delta = delta(s.collectionsMtd, s.collectionsPriorMtd);
  tiles.append(collected);

  OrvaneKpiTileData receivables;
  receivables.label =
      pick(fa, QStringLiteral("A/R outstanding"), QStringLiteral("مانده‌های پرداخت‌نشده"));
  receivables.value = money.money(s.outstandingAr.toReal(), 0);
  receivables.aging = s.aging;
  tiles.append(receivables);

  OrvaneKpiTileData acceptance;
  acceptance.label = pick(fa, QStringLiteral("Case acceptance · MTD"), QStringLiteral("پذیرش طرح درمان، این ماه"));
  // A dash stands for "no rate to show", so that it is not read as a real rate of zero percent.
  acceptance.value = s.hasAcceptance ? money.percent(s.acceptanceRate) : QStringLiteral("—");
  tiles.append(acceptance);

  OrvaneKpiTileData patients;
  patients.label = pick(fa, QStringLiteral("New patients · MTD"), QStringLiteral("بیماران جدید، این ماه"));
  patients.value = QString::number(s.newPatients);
  tiles.append(patients);

  // Runs after all tiles are in the list, since each route is found from the finished label.
  for (OrvaneKpiTileData& tile : tiles) tile.route = kpiRoute(fa, tile.label);
  return tiles;
}

// The two languages divide the day differently: English has one text for noon and afternoon and
// one for evening and night, while Persian has one for afternoon and evening. The slots therefore
// stay separate even where two texts are equal.
QString OrvaneHomePresenter::greetingLead(bool fa, GreetingSlot slot) {
  switch (slot) {
    case GreetingSlot::morning: return pick(fa, QStringLiteral("Good morning,"), QStringLiteral("صبح بخیر،"));
    case GreetingSlot::noon: return pick(fa, QStringLiteral("Good afternoon,"), QStringLiteral("ظهر بخیر،"));
    case GreetingSlot::afternoon: return pick(fa, QStringLiteral("Good afternoon,"), QStringLiteral("عصر بخیر،"));
    case GreetingSlot::evening: return pick(fa, QStringLiteral("Good evening,"), QStringLiteral("عصر بخیر،"));
    case GreetingSlot::night: return pick(fa, QStringLiteral("Good evening,"), QStringLiteral("شب بخیر،"));
  }
  return {};
}

// The instant is first turned into the clinic's time of day. Persian uses the 24-hour form without
// a leading zero, so five past nine is written ۹:۰۵; English uses the US short form, with AM or
// PM.
QString OrvaneHomePresenter::clock(bool fa, const DateTime& instant) {
  const QTime time = ClinicClock::timeOf(instant);
  if (fa) return faDigits(time.toString(QStringLiteral("H:mm")));
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QLocale::ShortFormat);
}

QString OrvaneHomePresenter::dateKicker(bool fa, const DateTime& now) {
  // MoneyContext serves here only for its separator between date and time; no amount is written.
  return AppDate::formatAtFor(now, fa, true) + MoneyContext(fa).sep() + clock(fa, now);
}

// Joins the day's pace and the first item of the needs list, so the order of state.needs decides
// the headline. The pace needs all of these: the viewer may see money, the money figures are
// available, a daily goal is set and the clinic is open today. With neither part the result is an
// empty string.
QString OrvaneHomePresenter::statusSentence(bool fa, const OrvaneHomeState& state, bool showsMoney) {
  const QString headline = state.needs.isEmpty() ? QString() : needsTitle(fa, state.needs.first());
  if (showsMoney && state.moneyAvailable && state.dailyGoal > 0 && state.openToday) {
    const MoneyContext money = homeMoney(fa, state);
    const QString pace =
        money.money(std::abs(state.paceDelta), 0) +
        (state.paceDelta >= 0
             ? pick(fa, QStringLiteral(" ahead of pace"), QStringLiteral(" جلوتر از روند روز"))
             : pick(fa, QStringLiteral(" behind pace"), QStringLiteral(" عقب‌تر از روند روز")));
    return headline.isEmpty() ? pace : pace + money.sep() + headline;
  }
  return headline;
}

// Most kinds build their sentence around the "count" argument; a missing one reads as 0 and takes
// the plural form. The same text serves as the row's title in queueRows and as the headline in
// statusSentence, so a change of wording shows in both.
QString OrvaneHomePresenter::needsTitle(bool fa, const NeedsQueueItem& item) {
  const int n = argInt(item.args, QStringLiteral("count"));
  const QString N = count(fa, n);
  const bool one = takesOne(n);
  switch (item.kind) {
    case NeedsKind::unscheduledTreatment:
      if (fa)
        return (one ? QStringLiteral("۱") : N) + QStringLiteral(" طرح درمان زمان‌بندی‌نشده");
      return one ? QStringLiteral("1 treatment plan not scheduled")
                 : N + QStringLiteral(" treatment plans not scheduled");
    case NeedsKind::overdueBalance:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" حساب با پرداخت معوق");
      return one ? QStringLiteral("1 account past due") : N + QStringLiteral(" accounts past due");
    case NeedsKind::balancesOwed:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" بیمار بدهکار");
      return one ? QStringLiteral("1 patient owes") : N + QStringLiteral(" patients owe");
    case NeedsKind::scheduleGap: {
      // A gap is told by its length, so "minutes" is read here and the count is left unused.
      const QString d = durationLabel(fa, argInt(item.args, QStringLiteral("minutes")));
      return d + pick(fa, QStringLiteral(" of open chair time today"), QStringLiteral(" صندلی خالی امروز"));
    }
    case NeedsKind::labCase:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" کار لابراتوار باید برگردد");
      return one ? QStringLiteral("1 lab case due back") : N + QStringLiteral(" lab cases due back");
    case NeedsKind::lowStock:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" قلم با موجودی کم");
      return one ? QStringLiteral("1 item low on stock") : N + QStringLiteral(" items low on stock");
    case NeedsKind::followUps:
      if (fa)
        return one ? QStringLiteral("امروز یک پیگیری با شماست")
                   : QStringLiteral("امروز ") + N + QStringLiteral(" پیگیری با شماست");
      return one ? QStringLiteral("1 follow-up for you today") : N + QStringLiteral(" follow-ups for you today");
    case NeedsKind::wrapups:
      if (fa) return N + QStringLiteral(" ویزیت جمع‌بندی امضاشده ندارد");
      return one ? QStringLiteral("1 visit has no signed wrap-up")
                 : N + QStringLiteral(" visits have no signed wrap-up");
    case NeedsKind::urgentInterview:
      // Only "see today" ones are not called urgent: their patients wait for their turn today.
      if (argInt(item.args, QStringLiteral("now")) == 0) {
        if (fa)
          return (one ? QStringLiteral("۱") : N) + (one ? QStringLiteral(" مصاحبهٔ پیش از ویزیت: امروز دیده شود")
                                                        : QStringLiteral(" مصاحبهٔ پیش از ویزیت: امروز دیده شوند"));
        return one ? QStringLiteral("1 pre-visit interview to see today")
                   : N + QStringLiteral(" pre-visit interviews to see today");
      }
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" مصاحبهٔ فوری پیش از ویزیت");
      return one ? QStringLiteral("1 urgent pre-visit interview") : N + QStringLiteral(" urgent pre-visit interviews");
  }
  return {};
}

// Only the schedule gap and the interviews read the item's arguments; the other kinds have one
// fixed sentence per language, whatever the count.
QString OrvaneHomePresenter::needsSubtitle(bool fa, const NeedsQueueItem& item) {
  switch (item.kind) {
    case NeedsKind::unscheduledTreatment:
      return pick(fa, QStringLiteral("Accepted work waiting to be booked"),
                  QStringLiteral("کار پذیرفته‌شده در انتظار نوبت"));
    case NeedsKind::overdueBalance:
      return pick(fa, QStringLiteral("Good payment-plan candidates \u2014 reach out"),
                  QStringLiteral("گزینه‌های خوب برای قسط‌بندی؛ پیگیری کنید"));
    case NeedsKind::balancesOwed:
      return pick(fa, QStringLiteral("Outstanding balances, on the Worklist"),
                  QStringLiteral("مانده‌های پرداخت‌نشده، در فهرست کارها"));
    case NeedsKind::scheduleGap: {
      const int gaps = argInt(item.args, QStringLiteral("gaps"));
      const QString largest = durationLabel(fa, argInt(item.args, QStringLiteral("largestMinutes")));
      // "Largest" is said only when there is something to compare. One gap gives "1 gap" and its
      // length; three give "3 gaps", then "largest" and the length of the longest.
      if (fa)
        return (takesOne(gaps) ? QStringLiteral("۱ بازه، ")
                               : count(fa, gaps) + QStringLiteral(" بازه، بزرگ‌ترین ")) +
               largest + QStringLiteral("؛ از فهرست انتظار پر کنید");
      return (takesOne(gaps) ? QStringLiteral("1 gap \u00B7 ")
                             : count(fa, gaps) + QStringLiteral(" gaps \u00B7 largest ")) +
             largest + QStringLiteral(" \u2014 fill from the waitlist");
    }
    case NeedsKind::labCase:
      return pick(fa, QStringLiteral("Confirm delivery or rebook the seat"),
                  QStringLiteral("تحویل را تأیید یا نوبت را جابه‌جا کنید"));
    case NeedsKind::lowStock:
      return pick(fa, QStringLiteral("Reorder before you run out"),
                  QStringLiteral("پیش از تمام‌شدن سفارش دهید"));
    case NeedsKind::followUps:
      return pick(
          fa, QStringLiteral("Patients to call: unfinished treatment, check-ups, missed visits"),
          QStringLiteral(
              "بیمارانی که باید تماس بگیرید: درمان نیمه‌تمام، موعد مراجعه، نوبت ازدست‌رفته"));
    case NeedsKind::urgentInterview: {
      // Each interview's own tier: "now" for an emergency, "today" for the rest.
      const int all = argInt(item.args, QStringLiteral("count"));
      const int now = argInt(item.args, QStringLiteral("now"));
      const int today = all - now;
      // Both tiers are present, so each gets its own number: "count" 5 with "now" 2 gives "2 call
      // for the dentist now · 3 must be seen today". Persian also needs a singular and a plural
      // verb for the second part, where the English "must" fits both.
      if (now > 0 && today > 0) {
        if (fa)
          return count(fa, now) +
                 (takesOne(now) ? QStringLiteral(" همین حالا دکتر را لازم دارد")
                                : QStringLiteral(" همین حالا دکتر را لازم دارند")) +
                 QStringLiteral(" · ") + count(fa, today) +
                 (takesOne(today) ? QStringLiteral(" امروز دیده شود") : QStringLiteral(" امروز دیده شوند"));
        return count(fa, now) +
               (takesOne(now) ? QStringLiteral(" calls for the dentist now")
                              : QStringLiteral(" call for the dentist now")) +
               QStringLiteral(" · ") + count(fa, today) + QStringLiteral(" must be seen today");
      }
      // From here on the interviews are of one tier, so no numbers are needed and the total alone
      // picks singular or plural.
      const bool one = takesOne(all);
      if (now > 0)
        return fa ? (one ? QStringLiteral(
                               "جواب‌های بیمار همین حالا دکتر را لازم دارد")
                         : QStringLiteral(
                               "جواب‌های این بیماران همین حالا دکتر را لازم دارد"))
                  : (one ? QStringLiteral("A patient's answers call for the dentist now")
                         : QStringLiteral("Patients' answers call for the dentist now"));
      return fa ? (one ? QStringLiteral(
                             "جواب‌های بیمار می‌گوید همین امروز دیده شود")
                       : QStringLiteral(
                             "جواب‌های این بیماران می‌گوید همین امروز دیده شوند"))
                : (one ? QStringLiteral("A patient's answers ask for them to be seen today")
                       : QStringLiteral("Patients' answers ask for them to be seen today"));
    }
    case NeedsKind::wrapups:
      return pick(
          fa, QStringLiteral("Your visits marked done \u2014 the record is signed in a minute"),
          QStringLiteral(
              "ویزیت‌های انجام‌شدهٔ شما — امضای پرونده یک دقیقه است"));
  }
  return {};
}

// Depends on the kind alone, so the button keeps its text whatever the count or amount. Both kinds
// of unpaid balance share one action.
QString OrvaneHomePresenter::needsAction(bool fa, NeedsKind kind) {
  switch (kind) {
    case NeedsKind::unscheduledTreatment: return pick(fa, QStringLiteral("Send"), QStringLiteral("ارسال"));
    case NeedsKind::overdueBalance:
    case NeedsKind::balancesOwed: return pick(fa, QStringLiteral("Collect"), QStringLiteral("وصول"));
    case NeedsKind::scheduleGap: return pick(fa, QStringLiteral("Fill slot"), QStringLiteral("پر کردن"));
    case NeedsKind::labCase: return pick(fa, QStringLiteral("Review"), QStringLiteral("بررسی"));
    case NeedsKind::lowStock: return pick(fa, QStringLiteral("Order"), QStringLiteral("سفارش"));
    case NeedsKind::followUps: return pick(fa, QStringLiteral("Call"), QStringLiteral("تماس"));
    case NeedsKind::wrapups: return pick(fa, QStringLiteral("Wrap up"), QStringLiteral("جمع‌بندی"));
    case NeedsKind::urgentInterview: return pick(fa, QStringLiteral("See it"), QStringLiteral("دیدن"));
  }
  return {};
}

// Takes the first kQueueRows needs in the order given; sorting is left to whoever fills
// state.needs. The amount is left out both when the item has none and when showsMoney is false, so
// the right to see money is kept here and not in the view.
QList<OrvaneQueueRowData> OrvaneHomePresenter::queueRows(bool fa, const OrvaneHomeState& state, bool showsMoney) {
  QList<OrvaneQueueRowData> rows;
  const MoneyContext money = homeMoney(fa, state);
  for (int i = 0; i < std::min<int>(kQueueRows, int(state.needs.size())); ++i) {
    const NeedsQueueItem& item = state.needs[i];
    OrvaneQueueRowData row;
    // Padded to two digits: the item at index 0 gets "01", the tenth "10".
    row.number = QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'));
    row.title = needsTitle(fa, item);
    row.subtitle = needsSubtitle(fa, item);
    if (item.amount && showsMoney) row.amount = money.money(item.amount->toReal(), 0);
    row.actionLabel = needsAction(fa, item.kind);
    row.route = item.route;
    // Maps the older report paths to the present ones, so that items still carrying an old path
    // open the right page. The whole route is compared: one with a query or a further segment
    // passes through unchanged.
    for (const auto& [older, present] :
         {std::pair{u"/reporting/unscheduled-treatment", u"/insights/unscheduled-treatment"},
          std::pair{u"/reporting/outstanding-ar", u"/insights/outstanding-ar"},
          std::pair{u"/reporting/past-due", u"/insights/past-due"}})
      if (row.route == older) row.route = QString::fromUtf16(present);
    rows.append(row);
  }
  return rows;
}

// Gives the open minutes still ahead at the time now, and how much of the day is booked. The
// percentage is measured against the full open time, including what has already passed, so it does
// not drift as the clock moves: 300 booked and 100 open minutes give 75 all day, while the minutes
// left shrink.
OrvaneRibbonStats OrvaneHomePresenter::ribbonStats(const OrvaneHomeState& state, const DateTime& now) {
  int booked = 0, open = 0, left = 0;
  for (const ChairLane& lane : state.lanes)
    for (const LaneBlock& b : lane.blocks)
      if (b.status == LaneBlockStatus::booked || b.status == LaneBlockStatus::inChair ||
          b.status == LaneBlockStatus::completed)
        booked += b.minutes;
  for (const OpenChairTime& o : HomeMetrics::openChairTime(state.lanes)) {
    open += o.block.minutes;
    left += HomeMetrics::remainingOpenMinutes(o.block, now);
  }
  const int total = booked + open;
  // With neither booked nor open time the percentage is 0, which avoids dividing by zero.
  return {left, total > 0 ? int(std::lround(double(booked) / total * 100.0)) : 0};
}

// Empty on a day the clinic is closed, and also when the lanes hold no time other than closed
// blocks. Without the second check such a day would read as 0% booked with no open time, as if
// there were chairs to fill.
std::optional<QString> OrvaneHomePresenter::bookedOpenLabel(bool fa, const OrvaneHomeState& state,
                                                            const DateTime& now) {
  if (!state.openToday) return std::nullopt;
  int minutes = 0;
  for (const ChairLane& lane : state.lanes)
    for (const LaneBlock& b : lane.blocks)
      if (b.status != LaneBlockStatus::closed) minutes += b.minutes;
  if (minutes <= 0) return std::nullopt;
  const OrvaneRibbonStats stats = ribbonStats(state, now);
  const QString d = durationLabel(fa, stats.openMinutesLeft);
  if (fa) return count(fa, stats.bookedPercent) + QStringLiteral("٪ پر، ") + d + QStringLiteral(" خالی");
  return count(fa, stats.bookedPercent) + QStringLiteral("% booked \u00B7 ") + d + QStringLiteral(" open");
}

// A block leads to its patient's page only if it is taken and carries a patient id. Open blocks,
// and taken ones without an id, lead to the schedule; the id check also keeps a bare "/patients/"
// from being opened.
QString OrvaneHomePresenter::ribbonRoute(const LaneBlock& block) {
  if (block.status != LaneBlockStatus::open && !block.patientId.isEmpty())
    return QStringLiteral("/patients/") + block.patientId;
  return QStringLiteral("/schedule");
}

QString OrvaneHomePresenter::hourLabel(int hour, bool fa) {
  const QString text = QString::number(hour) + QStringLiteral(":00");
  return fa ? faDigits(text) : text;
}

QString OrvaneHomePresenter::ribbonTitle(bool fa, const RibbonWindow& window) {
  // The window's edges are minutes from midnight. Integer division keeps whole hours: 480 becomes
  // 8 and is written "8:00", and minutes past the hour are dropped.
  const QString start = hourLabel(window.startMin / 60, fa), end = hourLabel(window.endMin / 60, fa);
  if (fa) return QStringLiteral("روز کاری، ") + start + QStringLiteral(" تا ") + end;
  return QStringLiteral("The day \u00B7 ") + start + QStringLiteral(" \u2192 ") + end;
}

// The lines come in a fixed order: waiting patients, declined, then unconfirmed appointments. A
// count of zero adds no line. The waiting room is written before the availability check because
// its count does not depend on the confirmation service, so it is still shown when that one is not
// available.
QStringList OrvaneHomePresenter::frontDeskLines(bool fa, const OrvaneHomeState& state) {
  QStringList lines;
  if (state.waitingCount > 0) {
    const int n = state.waitingCount;
    if (fa) lines << (takesOne(n) ? QStringLiteral("۱") : count(fa, n)) + QStringLiteral(" بیمار در اتاق انتظار");
    else
      lines << (takesOne(n) ? QStringLiteral("1 patient in the waiting room")
                            : count(fa, n) + QStringLiteral(" patients in the waiting room"));
  }
  if (!state.frontDeskAvailable) {
    // The confirmation counts wait for their service: never "all caught up" without them.
    lines << pick(fa, QStringLiteral("Confirmations: not available yet"),
                  QStringLiteral("تأیید نوبت‌ها: هنوز در دسترس نیست"));
    return lines;
  }
  if (state.declinedCount > 0) {
    const int n = state.declinedCount;
    if (fa)
      lines
          << (takesOne(n)
                  ? QStringLiteral("۱ نوبت پیشِرو را بیمار رد کرده؛ برای نوبت تازه با او تماس بگیرید")
                  : count(fa, n) +
                        QStringLiteral(
                            " نوبت پیشِرو را بیماران رد کرده‌اند؛ برای نوبت تازه با آن‌ها تماس بگیرید"));
    else
      lines << (takesOne(n) ? QStringLiteral("1 upcoming appointment declined \u2014 call the patient to rebook")
                            : count(fa, n) +
                                  QStringLiteral(" upcoming appointments declined \u2014 call the patients to rebook"));
  }
  if (state.unconfirmedCount > 0) {
    const int n = state.unconfirmedCount;
    if (fa)
      lines << (takesOne(n) ? QStringLiteral("۱") : count(fa, n)) +
                   QStringLiteral(" نوبت پیشِرو تأییدنشده؛ یادآورها در صف");
    else
      lines << (takesOne(n)
                    ? QStringLiteral("1 upcoming appointment unconfirmed \u2014 reminders queued")
                    : count(fa, n) + QStringLiteral(" upcoming appointments unconfirmed \u2014 reminders queued"));
  }
  // Reached only with the confirmation counts available, so an empty list means that no one is
  // waiting, nothing is declined and nothing is unconfirmed.
  if (lines.isEmpty())
    lines << pick(fa, QStringLiteral("Front desk is all caught up"), QStringLiteral("پذیرش به‌روز است"));
  return lines;
}

// The visit's own progress comes first: a patient who has arrived shows as arrived, whatever was
// answered to the reminder. The confirmation is asked only for visits that have not got that far.
// Cancelled and missed visits return before it, so an earlier "confirmed" cannot colour their
// chip.
OrvaneChipStatus OrvaneHomePresenter::chipOf(const QString& visitStatus, const std::optional<QString>& confirmation) {
  const QString s = VisitStatus::normalize(visitStatus);
  if (s == VisitStatus::inChair) return OrvaneChipStatus::inChair;
  if (s == VisitStatus::arrived) return OrvaneChipStatus::arrived;
  if (s == VisitStatus::completed || s == VisitStatus::checkedOut) return OrvaneChipStatus::completed;
  if (s == VisitStatus::cancelled || s == VisitStatus::noShow) return OrvaneChipStatus::unconfirmed;
  const QString e = ConfirmationStatus::effective(confirmation, visitStatus);
  if (e == u"confirmed") return OrvaneChipStatus::confirmed;
  // A declined appointment ends here too, as the chip has no colour of its own for it; statusLabel
  // tells the two apart in words.
  return OrvaneChipStatus::unconfirmed;
}

// The words beside the chip, found by the same order of checks as in chipOf. Keep the two in step,
// or a row could show one status in colour and another in text.
QString OrvaneHomePresenter::statusLabel(bool fa, const QString& visitStatus,
                                         const std::optional<QString>& confirmation) {
  const QString s = VisitStatus::normalize(visitStatus);
  if (s == VisitStatus::inChair) return pick(fa, QStringLiteral("In chair"), QStringLiteral("روی صندلی"));
  if (s == VisitStatus::arrived) return pick(fa, QStringLiteral("Arrived"), QStringLiteral("مراجعه‌کرده"));
  if (s == VisitStatus::completed || s == VisitStatus::checkedOut)
    return pick(fa, QStringLiteral("Done"), QStringLiteral("انجام‌شده"));
  // Cancelled and missed visits skip the confirmation and take the last text, just as chipOf gives
  // them the unconfirmed chip.
  if (s != VisitStatus::cancelled && s != VisitStatus::noShow) {
    const QString e = ConfirmationStatus::effective(confirmation, visitStatus);
    if (e == u"confirmed") return pick(fa, QStringLiteral("Confirmed"), QStringLiteral("تأییدشده"));
    if (e == u"declined")
      return pick(fa, QStringLiteral("Can't come"), QStringLiteral("نمی‌تواند بیاید"));
  }
  return pick(fa, QStringLiteral("Unconfirmed"), QStringLiteral("تأییدنشده"));
}

// Takes the first kUpNextRows visits in the order given. Each row is shown to everyone who sees
// the list, but it gets a route only if the visit has a patient id and allowsLocation accepts that
// patient's page.
QList<OrvaneUpNextRowData> OrvaneHomePresenter::upNextRows(bool fa, const OrvaneHomeState& state,
                                                           const std::function<bool(const QString&)>& allowsLocation) {
  QList<OrvaneUpNextRowData> rows;
  const MoneyContext ctx = homeMoney(fa, state);
  for (int i = 0; i < std::min<int>(kUpNextRows, int(state.upNext.size())); ++i) {
    const UpNextItem& item = state.upNext[i];
    OrvaneUpNextRowData row;
    row.name = item.patientName;
    row.detail = ctx.joinParts({clock(fa, item.start), item.providerName});
    row.status = chipOf(item.visitStatus, item.confirmationStatus);
    row.statusLabel = statusLabel(fa, item.visitStatus, item.confirmationStatus);
    if (!item.patientId.isEmpty()) {
      const QString route = QStringLiteral("/patients/") + item.patientId;
      // Without a route check no row gets a route: a missing rule counts as a refusal.
      if (allowsLocation && allowsLocation(route)) row.route = route;
    }
    rows.append(row);
  }
  return rows;
}

// The one place that decides whether amounts carry a currency. Amounts written by the other
// functions should go through it, so that they agree with the notice from regionNotice.
MoneyContext OrvaneHomePresenter::homeMoney(bool fa, const OrvaneHomeState& state) {
  return MoneyContext(fa, !state.currencyUnset);
}

// The case with both settings missing must be tested first; otherwise the currency notice would be
// returned and the time zone left unmentioned. With both set there is no notice.
std::optional<QString> OrvaneHomePresenter::regionNotice(bool fa, const OrvaneHomeState& state) {
  if (state.currencyUnset && state.zoneUnset)
    return pick(
        fa,
        QStringLiteral("This clinic's currency and time zone are not set, so amounts show no currency and "
                       "the day follows this device's clock."),
        QStringLiteral(
            "واحد پول و منطقهٔ زمانی مطب تعیین نشده است؛ مبلغ‌ها بی واحد پول "
            "نوشته می‌شوند و روز با ساعت همین دستگاه حساب می‌شود."));
  if (state.currencyUnset)
    return pick(
        fa, QStringLiteral("This clinic's currency is not set, so amounts show no currency."),
        QStringLiteral(
            "واحد پول مطب تعیین نشده است؛ مبلغ‌ها بی واحد پول نوشته می‌شوند."));
  if (state.zoneUnset)
    return pick(
        fa, QStringLiteral("This clinic's time zone is not set, so the day follows this device's clock."),
        QStringLiteral(
            "منطقهٔ زمانی مطب تعیین نشده است؛ روز با ساعت همین دستگاه حساب می‌شود."));
  return std::nullopt;
}

// The sentence for one item of the morning brief. The state is needed only for the way an amount
// is written; numbers and names come from the item's own arguments.
QString OrvaneHomePresenter::briefText(bool fa, const MorningBriefItem& item, const OrvaneHomeState& state) {
  const int n = argInt(item.args, QStringLiteral("count"));
  const QString N = count(fa, n);
  const bool one = takesOne(n);
  switch (item.kind) {
    case BriefKind::recalls:
      if (fa)
        return QStringLiteral("مراجعهٔ دوره‌ای عقب افتاد؛ ") + (one ? QStringLiteral("۱") : N) +
               QStringLiteral(" بیمار موعدگذشته");
      return one ? QStringLiteral("Recall slipped \u2014 1 patient overdue for recare")
                 : QStringLiteral("Recall slipped \u2014 ") + N + QStringLiteral(" patients overdue for recare");
    case BriefKind::declined:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" نوبت پیشِرو رد شده؛ برای نوبت تازه تماس بگیرید");
      return one ? QStringLiteral("1 upcoming appointment declined \u2014 call to rebook")
                 : N + QStringLiteral(" upcoming appointments declined \u2014 call to rebook");
    case BriefKind::unconfirmed:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" نوبت پیشِرو هنوز تأییدنشده");
      return one ? QStringLiteral("1 upcoming appointment still unconfirmed")
                 : N + QStringLiteral(" upcoming appointments still unconfirmed");
    case BriefKind::lowStock:
      if (fa) return (one ? QStringLiteral("۱") : N) + QStringLiteral(" قلم به نقطهٔ سفارش رسیده");
      return one ? QStringLiteral("1 supply at or below its reorder level")
                 : N + QStringLiteral(" supplies at or below their reorder level");
    case BriefKind::unscheduledValue: {
      // The amount is read as a real and not through argInt, which would cut its fraction before
      // the money format rounds it. "count" is the number of plans behind the amount.
      const QString m = homeMoney(fa, state).money(item.args.value(QStringLiteral("amount")).toDouble(), 0);
      if (fa)
        return m + QStringLiteral(" درمان پذیرفته‌شدهٔ بدون نوبت (") +
               (one ? QStringLiteral("۱") : N) + QStringLiteral(" طرح)");
      return m + QStringLiteral(" of accepted treatment not yet booked (") +
             (one ? QStringLiteral("1 plan") : N + QStringLiteral(" plans")) + u')';
    }
    case BriefKind::longestCase: {
      const QString name =
          QStringLiteral("\u2068") + item.args.value(QStringLiteral("patient")).toString() + QStringLiteral("\u2069");
      const QString d = durationLabel(fa, argInt(item.args, QStringLiteral("minutes")));
      if (fa) return QStringLiteral("طولانی‌ترین کار امروز: ") + name + QStringLiteral("، ") + d;
      return QStringLiteral("Longest case today \u2014 ") + name + QStringLiteral(", ") + d;
    }
    case BriefKind::allClear:
      return pick(fa, QStringLiteral("All clear \u2014 nothing needs you right now"),
                  QStringLiteral("همه‌چیز مرتب است؛ فعلاً کاری لازم نیست"));
  }
  return {};
}

// All three counts are written even when zero, so the line keeps its shape through the day, for
// example "4 done · 1 in · 3 to go".
QString OrvaneHomePresenter::flowCounts(bool fa, const OrvaneHomeState& state) {
  if (fa)
    return count(fa, state.doneCount) + QStringLiteral(" انجام‌شده، ") + count(fa, state.inChairCount) +
           QStringLiteral(" روی صندلی، ") + count(fa, state.toGoCount) + QStringLiteral(" باقی‌مانده");
  return count(fa, state.doneCount) + QStringLiteral(" done \u00B7 ") + count(fa, state.inChairCount) +
         QStringLiteral(" in \u00B7 ") + count(fa, state.toGoCount) + QStringLiteral(" to go");
}

// A member without a role gets an empty string. The switch has no default, so a compiler with
// switch warnings on can point out a newly added role that has no text yet.
QString OrvaneHomePresenter::roleLabel(bool fa, UserRole role) {
  switch (role) {
    case UserRole::owner: return pick(fa, QStringLiteral("Owner"), QStringLiteral("مالک"));
    case UserRole::manager: return pick(fa, QStringLiteral("Manager"), QStringLiteral("مدیر"));
    case UserRole::dentist: return pick(fa, QStringLiteral("Dentist"), QStringLiteral("دندان‌پزشک"));
    case UserRole::assistant: return pick(fa, QStringLiteral("Assistant"), QStringLiteral("دستیار"));
    case UserRole::receptionist: return pick(fa, QStringLiteral("Receptionist"), QStringLiteral("منشی"));
    case UserRole::lab: return pick(fa, QStringLiteral("Lab technician"), QStringLiteral("تکنسین لابراتوار"));
    case UserRole::none: break;
  }
  return {};
}

}  // namespace qiv

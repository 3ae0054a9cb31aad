#pragma once

// The arithmetic behind the clinic home: the chairs' lanes of the day, free
// chair time, the needs-you-first queue, the morning brief, next week's
// booked share, the pace against the daily goal and the greeting slot.
// Minutes are whole minutes of the clinic day on the clinic's wall clock
// (0 = its midnight). Nothing here reads storage, a setting or the clock.

#include "core/utils/date_time.h"
#include "core/utils/money.h"
#include "domain/appointments/visit_rules.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <optional>

namespace qiv {

// One visit of the day as the home sees it.
struct OrvaneAppt {
  QString id;
  QString operatoryId;  // the chair name the visit is booked on
  QString patientId;
  DateTime start;
  int minutes = 0;
  QString visitStatus;  // as stored
  QString patientName;
  std::optional<quint32> providerColor;  // 0xAARRGGBB
  friend bool operator==(const OrvaneAppt&, const OrvaneAppt&) = default;
};

enum class LaneBlockStatus { booked, inChair, completed, open, closed };

struct LaneBlock {
  DateTime start;
  int minutes = 0;
  LaneBlockStatus status = LaneBlockStatus::open;
  QString appointmentId;  // empty for open and closed time
  QString patientId;
  QString patientName;
  std::optional<quint32> providerColor;
  int overlaps = 0;  // other visits of the same chair overlapping this one inside the window
  DateTime end() const { return start.add(std::chrono::minutes(minutes)); }
  friend bool operator==(const LaneBlock&, const LaneBlock&) = default;
};

struct ChairLane {
  QString operatoryId;
  QList<LaneBlock> blocks;  // in time order, covering the window
  bool unlisted = false;    // a chair the clinic does not list, named by a visit
  friend bool operator==(const ChairLane&, const ChairLane&) = default;
};

struct RibbonWindow {
  int startMin = 480;
  int endMin = 1020;
  // A window of at least one hour even when the hours are crossed.
  static RibbonWindow hours(int startHour, int endHour);
  friend bool operator==(const RibbonWindow&, const RibbonWindow&) = default;
};

struct ScheduleGap {
  QString operatoryId;
  DateTime start;  // the first free instant still ahead
  int minutes = 0;
  friend bool operator==(const ScheduleGap&, const ScheduleGap&) = default;
};

struct OpenChairTime {
  LaneBlock block;
  QString operatoryId;
  friend bool operator==(const OpenChairTime&, const OpenChairTime&) = default;
};

enum class NeedsKind {
  unscheduledTreatment,
  overdueBalance,
  balancesOwed,
  scheduleGap,
  labCase,
  lowStock,
  followUps,
  wrapups,
  urgentInterview
};

struct NeedsQueueItem {
  NeedsKind kind = NeedsKind::scheduleGap;
  QString textKey;
  QVariantMap args;
  std::optional<Money> amount;
  QString route;
  friend bool operator==(const NeedsQueueItem&, const NeedsQueueItem&) = default;
};

enum class BriefKind { recalls, declined, unconfirmed, unscheduledValue, lowStock, longestCase, allClear };

struct MorningBriefItem {
  BriefKind kind = BriefKind::allClear;
  QString textKey;
  QVariantMap args;
  friend bool operator==(const MorningBriefItem&, const MorningBriefItem&) = default;
};

struct BookedCapacity {
  double bookedMinutes = 0;
  double capacityMinutes = 0;
  double pct() const;
  static BookedCapacity sum(const QList<BookedCapacity>& list);
  friend bool operator==(const BookedCapacity&, const BookedCapacity&) = default;
};

struct NextWeekDay {
  DateTime day;  // local midnight of the date
  BookedCapacity capacity;
  friend bool operator==(const NextWeekDay&, const NextWeekDay&) = default;
};

struct MonthPoint {
  int year = 0;
  int month = 0;
  double production = 0;
  double collections = 0;
  friend bool operator==(const MonthPoint&, const MonthPoint&) = default;
};

enum class GreetingSlot { morning, noon, afternoon, evening, night };

// Which balances the home reads for the member: none, what is owed, or what is past due.
enum class BalancesRow { none, owed, pastDue };

// The figures that other services provide to the queue and the brief; none
// while a service is not there, so that nothing looks like a real zero.
struct NeedsCounts {
  int owedCount = 0;
  int followUpsMine = 0;
  int labCasesDue = 0;
  int lowStock = 0;
  int overdueCount = 0;
  Money overdueAmount;
  Money unscheduledValue;
  int unscheduledCount = 0;
  int wrapupsMine = 0;
  // The clinic's open alerts of an urgent pre-visit interview, and how many
  // of them call for the dentist now (the rest: seen today).
  int urgentInterviews = 0;
  int urgentInterviewsNow = 0;
};

struct BriefCounts {
  int declined = 0;
  int lowStock = 0;
  int recalls = 0;
  int unconfirmed = 0;
  Money unscheduledValue;
  int unscheduledCount = 0;
};

struct HomeMetrics {
  static constexpr int kGapLeastMinutes = 15;
  static constexpr int kQueueGapMinutes = 30;
  static constexpr int kBriefLimit = 3;

  // One lane per listed chair (clinic order), then chairs only visits name.
  static QList<ChairLane> chairLanes(const QList<OrvaneAppt>& appts, const std::optional<Shift>& pause,
                                     const DateTime& day, bool closedToday, int windowEnd, int windowStart,
                                     const QStringList& operatories);
  // The stretch of the day the strip shows: the open hours, widened to whole
  // hours that take in every live visit booked before or after them.
  static RibbonWindow shownWindow(const QList<OrvaneAppt>& appts, int windowStart, int windowEnd);
  // Lanes drawn over a wider stretch than the open hours: their free time
  // outside [openStart, openEnd) is closed, not open.
  static QList<ChairLane> closeOutside(QList<ChairLane> lanes, const DateTime& day, int openStart, int openEnd);
  // Free stretches of at least 15 minutes still ahead, largest first.
  static QList<ScheduleGap> scheduleGaps(const QList<OrvaneAppt>& appts, const std::optional<Shift>& pause,
                                         const DateTime& day, int windowEnd, int windowStart, const DateTime& now,
                                         const QStringList& operatories);
  // Open time of every lane, less the time visits on unlisted chairs take.
  static QList<OpenChairTime> openChairTime(const QList<ChairLane>& lanes);
  static int remainingOpenMinutes(const LaneBlock& block, const DateTime& now);
  static QList<NeedsQueueItem> buildNeedsQueue(const NeedsCounts& counts, const QList<ScheduleGap>& gaps);
  static QString waitlistSlotRoute(const DateTime& start);
  // At most three lines; the all-clear line only when `countsKnown` (the
  // counts behind it were read), otherwise nothing.
  static QList<MorningBriefItem> buildMorningBrief(const std::optional<BriefCounts>& counts, int longestMinutes,
                                                   const QString& longestPatient);
  static QList<NextWeekDay> nextWeekByDay(const QList<OrvaneAppt>& appts, const std::optional<Shift>& pause,
                                          int windowEnd, int windowStart, const QList<DateTime>& days, int chairs);
  static BookedCapacity nextWeekBooked(const QList<OrvaneAppt>& dayAppts, const std::optional<Shift>& pause,
                                       int windowEnd, int windowStart, int chairs);
  static double expectedPaceNow(const std::optional<Shift>& pause, int windowEnd, int windowStart, const DateTime& now,
                                double goal);
  static GreetingSlot greetingSlotFor(const DateTime& now);
  static std::optional<double> lastCompleteMonthDelta(const QList<MonthPoint>& points,
                                                      const std::function<double(const MonthPoint&)>& value);
  static bool sameCalendarDay(const DateTime& a, const DateTime& b);
  static std::chrono::milliseconds durationToNextMinute(const DateTime& now);
  static int openMinutesBetween(int from, int to, const std::optional<Shift>& pause);
  // Minute of the clinic day of an instant, and the instant of a minute of a day.
  static int minOfDay(const DateTime& instant);
  static DateTime atMinute(const DateTime& day, int minute);
};

}  // namespace qiv

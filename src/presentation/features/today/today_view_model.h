#pragma once

// What the today page shows of one board: the schedule in order, the pulse
// of the day, where the line of the current time falls, whether the clinic
// day rolled over, and the worklist alerts in their rank. Pure functions of
// their arguments; the page calls them on every redraw.

#include "data/analytics/operations_rows.h"

#include <QList>
#include <QString>
#include <chrono>
#include <functional>

namespace qiv {

enum class DayHeadline { noneScheduled, allFellThrough, complete, progress };

struct DayPulse {
  int total = 0;
  int live = 0;
  int seen = 0;
  int inChair = 0;
  int waiting = 0;
  int stillToCome = 0;
  int notArriving = 0;
  Micros longestWait{0};

  bool isComplete() const { return live > 0 && seen == live; }
  DayHeadline headline() const;
  // A wait of 15 whole minutes or more.
  bool waitIsLong() const { return longestWaitMinutes() > 14; }
  qint64 longestWaitMinutes() const { return longestWait.count() / 60000000; }

  friend bool operator==(const DayPulse&, const DayPulse&) = default;
};

enum class TodayAlertKey {
  overdueReminders,
  urgentRequests,
  remindersDueToday,
  unconfirmedSoon,
  recallsDue,
  waitingRequests,
  labCasesDue,
  lowStockItems,
  birthdaysSoon,
  insuranceExpiring,
  followUpsDue,
};

struct TodayAlert {
  TodayAlertKey key = TodayAlertKey::overdueReminders;
  int count = 0;
  QString route;
  bool opensSheet = false;
  bool urgent = false;

  bool alarm() const { return urgent && count > 0; }
  friend bool operator==(const TodayAlert&, const TodayAlert&) = default;
};

class TodayView {
 public:
  // Whether the signed-in member may open a location.
  using AllowsLocation = std::function<bool(const QString&)>;

  static QList<TodayAppointment> schedule(const TodayBoard& board);
  static DayPulse pulse(const TodayBoard& board, const DateTime& now);
  static bool isNotArriving(const TodayAppointment& visit, const DateTime& now);
  static int nowLineIndex(const QList<TodayAppointment>& visits, const DateTime& now);
  static bool showsNowLine(const QList<TodayAppointment>& visits, const DateTime& now);
  static bool dayRolledOver(const DateTime& openedOn, const DateTime& now);
  // The alerts the member may open, urgent ones with a count first, then the
  // others with a count, then those at zero; ties keep the table's order.
  // The follow-ups alert is left out while the board has no follow-up figures.
  static QList<TodayAlert> alerts(const TodayBoard& board, const AllowsLocation& allows);
  static bool allClear(const TodayBoard& board, const AllowsLocation& allows);
};

}  // namespace qiv

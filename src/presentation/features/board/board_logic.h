#pragma once

// The flow board's decisions, apart from the page: which day a time belongs
// to and when the board follows midnight, which chair columns it shows, what
// a tap on a card means, whether a step still applies after asking, and what
// an undo may put back. Plain values in, plain values out: none of them reads
// the clock, the store or the screen.

#include "core/utils/date_time.h"
#include "domain/entities/appointment.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

enum class BoardTapKind { advance, confirmDeclined, menu, stale };

enum class BoardLayout { list, fill, scroll };

// One step taken from the board, kept so that it can be undone.
struct BoardAdvance {
  QString appointmentId;
  DateTime startTime;
  QString previousStatus;  // normalized
  QString newStatus;
  QString previousConfirmation;   // normalized
  std::optional<QString> planId;  // only when a plan line was noted
  QSet<QString> plannedItemIds;
  // The visit the status write found and left: the undo puts back only what it changed.
  std::optional<Appointment> before;
  std::optional<Appointment> after;

  friend bool operator==(const BoardAdvance&, const BoardAdvance&) = default;
};

struct BoardTap {
  BoardTapKind kind = BoardTapKind::stale;
  std::optional<QString> next;

  friend bool operator==(const BoardTap&, const BoardTap&) = default;
};

struct BoardUndoPlan {
  QSet<QString> linesToRestore;
  bool allowed = false;

  friend bool operator==(const BoardUndoPlan&, const BoardUndoPlan&) = default;
};

class BoardRules {
 public:
  static constexpr int kListBelow = 600;
  static constexpr int kColumnWidth = 240;
  static constexpr int kGap = 12;
  static constexpr int kEdges = 32;

  // Midnight of the calendar day of `time` (its own year, month and day).
  static DateTime boardDayOf(const DateTime& time);
  // The day to move to because the clinic's midnight passed: only a board
  // that showed the old today follows.
  static std::optional<DateTime> boardRollover(const DateTime& today, const DateTime& now, const DateTime& day);
  // The clinic's chairs in their order, then chairs found only on visits, in
  // order of first appearance.
  static QStringList boardChairs(const QStringList& clinicChairs, const QList<Appointment>& appointments);
  static BoardLayout layoutFor(int width, int chairs);
  static BoardTap boardTapFor(const std::optional<Appointment>& fresh, bool isToday, const QString& shownStatus);
  // The step after the user agreed to check in a patient who had declined:
  // only while the visit still has the status it had when asked.
  static std::optional<QString> boardStepAfterAsking(const Appointment& asked, bool isToday,
                                                     const std::optional<Appointment>& fresh);
  static BoardUndoPlan boardUndoPlan(const BoardAdvance& advance, const QHash<QString, QString>& lineStatuses,
                                     const std::optional<QString>& currentStatus);
};

}  // namespace qiv

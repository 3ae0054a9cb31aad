#pragma once

#include "core/utils/date_time.h"

#include <QString>
#include <optional>

namespace qiv {

// The step of an appointment in the visit flow. Stored as free text that
// arrives from older rows, imports and other devices; every reader folds it
// to one of the eight canonical codes first. Never fails.
struct VisitStatus {
  static inline const QString scheduled = QStringLiteral("scheduled");
  static inline const QString confirmed = QStringLiteral("confirmed");
  static inline const QString arrived = QStringLiteral("arrived");
  static inline const QString inChair = QStringLiteral("in_chair");
  static inline const QString completed = QStringLiteral("completed");
  static inline const QString checkedOut = QStringLiteral("checked_out");
  static inline const QString noShow = QStringLiteral("no_show");
  static inline const QString cancelled = QStringLiteral("cancelled");

  static QString normalize(const std::optional<QString>& text);
  static bool hasArrived(const std::optional<QString>& text);
  static bool isTerminal(const std::optional<QString>& text);
  static bool countsAsCompleted(const std::optional<QString>& text);
  // The next step of the flow; nothing after "checked_out" and for no-shows
  // and cancellations. "confirmed" counts as "scheduled".
  static std::optional<QString> next(const std::optional<QString>& text);
  // The older display word written into the appointment's `status` column.
  static QString toLegacy(const std::optional<QString>& text);
  static QString label(const std::optional<QString>& text, bool persian);
};

// Whole minutes waited since `since`; 0 without it or when it lies ahead.
int waitMinutes(const std::optional<DateTime>& since, const DateTime& now);

// The status of a charted finding or procedure on a tooth, folded from free
// text to one of six upper-case codes. Never fails.
struct ToothStatus {
  static inline const QString planned = QStringLiteral("PLANNED");
  static inline const QString inProgress = QStringLiteral("IN_PROGRESS");
  static inline const QString completed = QStringLiteral("COMPLETED");
  static inline const QString referred = QStringLiteral("REFERRED");
  static inline const QString watch = QStringLiteral("WATCH");
  static inline const QString existing = QStringLiteral("EXISTING");

  static QString normalize(const std::optional<QString>& text);
  static bool isEstablished(const std::optional<QString>& text);
  // Breaks ties between established findings of one tooth surface dated
  // alike: completed 3, in progress 2, existing 1, anything else 0.
  static int establishedPriority(const std::optional<QString>& text);
  static QString label(const std::optional<QString>& text, bool persian);
};

}  // namespace qiv

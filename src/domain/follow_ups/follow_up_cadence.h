#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One contact of a follow-up's series: its number in the series and the days
// after the series' start day on which it falls due.
struct CadenceStep {
  int n = 0;
  int day = 0;
  friend bool operator==(const CadenceStep&, const CadenceStep&) = default;
};

struct CadenceKind {
  QList<CadenceStep> steps;
  // Used instead of `steps`, counted from the missed day, when a follow-up of
  // another kind records that the patient missed a visit ("missedOn").
  QList<CadenceStep> missedSteps;
  friend bool operator==(const CadenceKind&, const CadenceKind&) = default;
};

struct CadenceNext {
  DateTime day;
  // The step fell due before the message type was switched on.
  bool backlog = false;
  CadenceStep step;
  friend bool operator==(const CadenceNext&, const CadenceNext&) = default;
};

struct CadenceSeries {
  DateTime start;
  QList<CadenceStep> steps;
};

// On which days after its anchor the clinic contacts the patient of a
// follow-up, per kind code, as the app's rules file says.
class FollowUpCadence {
 public:
  QHash<QString, CadenceKind> kinds;
  // A step more than this many days overdue is no longer sent.
  int lateDays = 14;

  // Text that is not a JSON object gives a cadence with no kinds; a
  // "version", "late_days", "quiet" or kind "category" of the wrong type
  // gives none (the file is broken, not empty).
  static std::optional<FollowUpCadence> fromJson(const QString& text);

  std::optional<CadenceSeries> seriesOf(const DateTime& anchor, const QString& kindCode, const Json& reason) const;
  // The first step after today not yet sent.
  std::optional<CadenceNext> upcomingStep(const DateTime& anchor, const QString& kindCode, std::optional<int> lastSent,
                                          const Json& reason, const DateTime& now) const;
  // The latest step due by today not yet sent; dropped when more than the
  // late days overdue unless it fell due before `since` (the day the message
  // type was switched on), when it is backlog.
  std::optional<CadenceNext> nextStep(const DateTime& anchor, const QString& kindCode, std::optional<int> lastSent,
                                      const Json& reason, const std::optional<DateTime>& since,
                                      const DateTime& now) const;

  // Whole days from a's date to b's date.
  static int daysBetween(const DateTime& a, const DateTime& b);

  friend bool operator==(const FollowUpCadence&, const FollowUpCadence&) = default;
};

}  // namespace qiv

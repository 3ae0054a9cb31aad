#pragma once

#include "core/utils/date_time.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// When a patient is due back for a check-up, on the clinic's wall clock.
struct RecallService {
  // The last visit's wall time moved forward by whole months (the day lowered
  // to the end of a shorter month, hour and minute kept); with working days
  // (1 = Monday ... 7 = Sunday; others ignored) moved on, at most a week, to
  // the next working day. A zone given is the clinic's, as ClinicClock takes it.
  static DateTime nextRecallDue(const DateTime& lastVisit, int intervalMonths, const QList<int>& workingDays = {},
                                const std::optional<QString>& zone = std::nullopt);
  // Due from the start of the clinic day that holds the due time.
  static bool isDue(const DateTime& recallDue, const DateTime& now);
  // The first working day at or after `date` (a calendar day); no valid day
  // listed means every day works.
  static QDate nextWorkingDay(QDate date, const QList<int>& workingDays);
  // When the staff's reminder of a recall set now falls due: tomorrow at
  // 09:00 on the clinic's wall, moved on to a working day.
  static DateTime staffReminderDue(const DateTime& now, const QList<int>& workingDays);
};

}  // namespace qiv

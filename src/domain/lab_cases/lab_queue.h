#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/inventory_item.h"

#include <QList>

namespace qiv {

// The number of calendar days from `from`'s date to `to`'s, positive when
// `to` is later; the hours and any daylight-saving shift play no part.
int calendarDaysBetween(const DateTime& from, const DateTime& to);

// Out at the lab with its due day before the clinic's today.
bool labCaseOverdue(const LabCase& labCase, const DateTime& now);
// Out at the lab and due back on the clinic's today.
bool labCaseDueToday(const LabCase& labCase, const DateTime& now);

// The lab's work queue: overdue cases, then the others still out, then the
// ones back, then the done ones; within each by due day, then id. A new list.
QList<LabCase> labWorkQueue(const QList<LabCase>& cases, const DateTime& now);

struct LabQueueStats {
  int dueToday = 0;
  int open = 0;
  int overdue = 0;
  friend bool operator==(const LabQueueStats&, const LabQueueStats&) = default;
};
LabQueueStats labQueueStats(const QList<LabCase>& cases, const DateTime& now);

}  // namespace qiv

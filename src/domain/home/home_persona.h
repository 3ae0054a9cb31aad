#pragma once

// Which home a member lands on, and which of today's visits the home lists
// as coming up next. Pure: values in, values out.

#include "core/utils/date_time.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/status_codes.h"

#include <QList>
#include <algorithm>
#include <chrono>

namespace qiv {

enum class HomePersona { lab, owner, clinician, frontDesk };

// A lab member gets the lab bench even when carrying the owner flag; owners
// and managers, clinicians and the front desk share the clinic dashboard.
HomePersona homePersonaFor(bool isOwner, bool isProvider, UserRole role);

struct DashboardLogic {
  static constexpr int kUpNextLimit = 4;

  // Patients on site first (arrived or in the chair, in start order), then
  // those still expected: started less than an hour ago or later. A visit
  // that began over an hour ago without an arrival is taken as not coming.
  // `statusOf` gives a row's visit status text, `startOf` its start.
  template <typename Row, typename StatusOf, typename StartOf>
  static QList<Row> upNext(const QList<Row>& rows, const DateTime& now, StatusOf statusOf, StartOf startOf) {
    QList<Row> open;
    for (const Row& row : rows)
      if (!VisitStatus::isTerminal(statusOf(row))) open.append(row);
    std::stable_sort(open.begin(), open.end(),
                     [&](const Row& a, const Row& b) { return startOf(a).isBefore(startOf(b)); });
    QList<Row> onSite, coming;
    const DateTime cutoff = now.subtract(std::chrono::hours(1));
    for (const Row& row : open) {
      const QString status = VisitStatus::normalize(statusOf(row));
      if (status == VisitStatus::arrived || status == VisitStatus::inChair) onSite.append(row);
      else if (startOf(row).isAfter(cutoff)) coming.append(row);
    }
    QList<Row> result = onSite + coming;
    if (result.size() > kUpNextLimit) result.resize(kUpNextLimit);
    return result;
  }
};

}  // namespace qiv

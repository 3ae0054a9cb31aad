#pragma once

// Which wrap-up chip an appointment's card shows: signed, still a draft,
// missing although owed, or one that may now be started; none when the
// member has nothing to do with the visit's wrap-up.

#include "core/utils/date_time.h"
#include "domain/entities/visit_record.h"
#include "domain/wrapup/kept_rows.h"

#include <QString>
#include <optional>

namespace qiv {

enum class WrapupChipState { signed_, draft, missing, start };

// `kindName`: the visit type's kind ("exam" without a type); `visitState`:
// visitStateOf the appointment's two statuses.
std::optional<WrapupChipState> wrapupChipState(const QString& kindName, WrapupDuty duty, bool clinicalEvent,
                                               const DateTime& now, const std::optional<VisitRecord>& record,
                                               const DateTime& start, const QString& visitState);

}  // namespace qiv

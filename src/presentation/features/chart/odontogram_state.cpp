/*
 * Answers which findings and days the chart shows, from the full history once it is read and from
 * the live findings until then.
 */
#include "presentation/features/chart/odontogram_state.h"

#include "core/utils/clinic_clock.h"

namespace qiv {

std::vector<ClinicalRecord> OdontogramState::asOfRecords() const {
  if (!asOf) return records;
  return history ? ToothChart::historyAsOf(*history, *asOf) : ToothChart::recordsAsOf(records, *asOf);
}

std::vector<DateTime> OdontogramState::historyDays() const {
  return history ? ToothChart::historyDays(*history) : ToothChart::chartedDays(records);
}

std::optional<DateTime> OdontogramState::viewedDay() const {
  if (!asOf) return std::nullopt;
  // asOf is an exclusive end, so an instant one microsecond earlier falls inside the viewed day.
  return ClinicClock::today(asOf->subtract(Micros(1)));
}

}  // namespace qiv

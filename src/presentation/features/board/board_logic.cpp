/*
 * Turns visits, times and widths into the board's decisions and keeps no state between calls. Days
 * are compared only after being cut to local midnight, and statuses only after
 * VisitStatus::normalize, so a difference that normalize removes does not count as a change. The
 * step after a question goes through the tap decision again, so both judge a visit by the same
 * rules.
 */
#include "presentation/features/board/board_logic.h"

#include "core/utils/clinic_clock.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"

#include <algorithm>

namespace qiv {

DateTime BoardRules::boardDayOf(const DateTime& time) { return DateTime::local(time.year(), time.month(), time.day()); }

// With today on 4 May and now at 00:01 on 5 May, a board on 4 May moves to 5 May, while one on 6
// May gets nothing and stays.
std::optional<DateTime> BoardRules::boardRollover(const DateTime& today, const DateTime& now, const DateTime& day) {
  const DateTime newToday = ClinicClock::dayOf(now);
  const DateTime oldToday = boardDayOf(today);
  if (boardDayOf(newToday) == oldToday) return std::nullopt;
  if (boardDayOf(day) == oldToday) return boardDayOf(newToday);
  return std::nullopt;
}

QStringList BoardRules::boardChairs(const QStringList& clinicChairs, const QList<Appointment>& appointments) {
  QStringList chairs = clinicChairs;
  for (const Appointment& a : appointments)
    if (!chairs.contains(a.operatoryId)) chairs.append(a.operatoryId);
  return chairs;
}

BoardLayout BoardRules::layoutFor(int width, int chairs) {
  if (width < kListBelow) return BoardLayout::list;
  // No chairs count as one. Three chairs need 3 * 240 + 2 * 12 + 32 = 776, so a width of 775
  // scrolls and 776 fills.
  const int n = std::max(1, chairs);
  const int needed = n * kColumnWidth + (n - 1) * kGap + kEdges;
  return width < needed ? BoardLayout::scroll : BoardLayout::fill;
}

BoardTap BoardRules::boardTapFor(const std::optional<Appointment>& fresh, bool isToday, const QString& shownStatus) {
  if (!fresh) return {BoardTapKind::stale, std::nullopt};
  const QString status = VisitStatus::normalize(fresh->visitStatus);
  if (status != VisitStatus::normalize(shownStatus)) return {BoardTapKind::stale, std::nullopt};
  if (isToday) {
    if (const auto next = VisitStatus::next(status)) {
      // A declined answer only matters before arrival; after it the step goes ahead without a
      // question.
      if (ConfirmationStatus::normalize(fresh->confirmationStatus) == u"declined" && !VisitStatus::hasArrived(status))
        return {BoardTapKind::confirmDeclined, next};
      return {BoardTapKind::advance, next};
    }
  }
  return {BoardTapKind::menu, std::nullopt};
}

std::optional<QString> BoardRules::boardStepAfterAsking(const Appointment& asked, bool isToday,
                                                        const std::optional<Appointment>& fresh) {
  const BoardTap tap = boardTapFor(fresh, isToday, asked.visitStatus);
  if (tap.kind == BoardTapKind::advance || tap.kind == BoardTapKind::confirmDeclined) return tap.next;
  return std::nullopt;
}

BoardUndoPlan BoardRules::boardUndoPlan(const BoardAdvance& advance, const QHash<QString, QString>& lineStatuses,
                                        const std::optional<QString>& currentStatus) {
  // A visit that is gone or has moved on gives the default plan, which is not allowed.
  if (!currentStatus || VisitStatus::normalize(*currentStatus) != VisitStatus::normalize(advance.newStatus)) return {};
  BoardUndoPlan plan;
  plan.allowed = true;
  // An id absent from lineStatuses reads as an empty string, so it is left out like a line in any
  // other state.
  for (const QString& id : advance.plannedItemIds)
    if (lineStatuses.value(id) == u"In-Progress") plan.linesToRestore.insert(id);
  return plan;
}

}  // namespace qiv

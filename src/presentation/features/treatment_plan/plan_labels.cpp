/*
 * Maps a stored status code to a label or a colour by comparing it with PlanCodes, and builds
 * count and money texts. The language comes in as fa on each text call; planMoney alone reads
 * shared state, the ClinicConfig singleton. A status that matches no code falls through to a
 * neutral answer instead of failing.
 */
#include "presentation/features/treatment_plan/plan_labels.h"

#include "core/utils/digits.h"
#include "data/session/clinic_config.h"
#include "domain/plans/plan_rules.h"
#include "uikit/theme/orvane_colors.h"

namespace qiv {

QString countText(bool fa, int n) {
  const QString latin = QString::number(n);
  return fa ? faDigits(latin) : latin;
}

QString planMoney(bool fa, Money amount, int decimals) {
  return ClinicConfig::instance().money(fa, amount.toReal(), decimals);
}

QString planStatusLabel(bool fa, const QString& status) {
  if (status == PlanCodes::proposed) return fa ? QStringLiteral("پیشنهادشده") : QStringLiteral("Proposed");
  if (status == PlanCodes::accepted) return fa ? QStringLiteral("پذیرفته‌شده") : QStringLiteral("Accepted");
  if (status == PlanCodes::inProgress) return fa ? QStringLiteral("در حال انجام") : QStringLiteral("In progress");
  if (status == PlanCodes::completed) return fa ? QStringLiteral("انجام‌شده") : QStringLiteral("Completed");
  return status;
}

QColor planStatusColor(const OrvaneColors& c, const QString& status) {
  if (status == PlanCodes::proposed) return c.warn;
  if (status == PlanCodes::accepted) return c.brand;
  if (status == PlanCodes::inProgress) return c.warnDeep;
  if (status == PlanCodes::completed) return c.brandDeep;
  return c.inkMuted;
}

// Differs from planStatusColor for proposed, accepted and completed. Proposed and under way share
// warnDeep here, so on a chip the label alone tells them apart.
QColor planStatusChipColor(const OrvaneColors& c, const QString& status) {
  if (status == PlanCodes::proposed || status == PlanCodes::inProgress) return c.warnDeep;
  if (status == PlanCodes::accepted) return c.brandDeep;
  if (status == PlanCodes::completed) return c.upInk;
  return c.inkMuted;
}

QString procedureCountText(bool fa, int count) {
  if (fa) return countText(true, count) + QStringLiteral(" خدمت");
  // Only exactly 1 is singular: 0 gives "0 procedures". The Persian noun above keeps one form for
  // every count.
  return count == 1 ? QStringLiteral("1 procedure") : QString::number(count) + QStringLiteral(" procedures");
}

QString doneOfText(bool fa, int done, int of) {
  if (fa) return countText(true, done) + QStringLiteral(" از ") + countText(true, of) + QStringLiteral(" انجام شده");
  return QString::number(done) + QStringLiteral(" of ") + QString::number(of) + QStringLiteral(" done");
}

}  // namespace qiv

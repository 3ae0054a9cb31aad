/*
 * Carries the 3D chart's switches between the controller and the preferences store. Reads and
 * accepted writes fill known_, and set consults it so that repeated notifications with unchanged
 * values do not write again.
 */
#include "presentation/features/chart/three_d/chart_view_prefs.h"

#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "presentation/features/chart/three_d/chart_3d_controller.h"

namespace qiv {

bool ChartViewPrefs::read(const QString& key, bool fallback) const {
  std::optional<bool> stored;
  // A failed read is logged and then treated like an absent key: the caller gets the fallback.
  try {
    stored = prefs_.getBool(key);
  } catch (const PreferencesException& e) {
    AppLogger::failure(QStringLiteral("Odontogram"), QStringLiteral("reading the chart's view choices failed"), e);
  }
  known_[key] = stored.value_or(fallback);
  if (!stored) known_.erase(key);  // absent: a write of any value is a change
  return stored.value_or(fallback);
}

void ChartViewPrefs::set(const QString& key, bool value) {
  const auto it = known_.find(key);
  if (it != known_.end() && it->second == value) return;
  if (!prefs_.setBool(key, value)) {
    AppLogger::failure(QStringLiteral("Odontogram"), QStringLiteral("remembering the chart's view choices failed"),
                       std::runtime_error(("the preferences store refused " + key).toStdString()));
    // Forgetting the key makes the next set of it try the store again, even with the same value.
    known_.erase(key);
    return;
  }
  known_[key] = value;
}

void ChartViewPrefs::applyTo(Chart3DController& controller) const {
  controller.setShowGums(gums());
  controller.setShowLabels(numbers());
  controller.setXray(xray());
}

void ChartViewPrefs::remember(const Chart3DController& controller) {
  for (const auto& [key, value] :
       {std::pair{kGums, controller.showGums()}, {kNumbers, controller.showLabels()}, {kXray, controller.xray()}}) {
    // An absent key stays out of known_, so the set below writes it; a stored equal value is
    // skipped.
    if (!known_.count(key)) read(key, !value);  // first time: learn what the store holds
    set(key, value);
  }
}

}  // namespace qiv

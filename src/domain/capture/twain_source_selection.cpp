/*
 * Picks the capture source from a listing, or reports that the user has to choose.
 */
#include "domain/capture/twain_source_selection.h"

namespace qiv {

QString TwainSourceChoice::toString() const {
  return QStringLiteral("TwainSourceChoice(source: %1, needsChoice: %2)")
      .arg(source.value_or(QStringLiteral("null")), needsChoice ? QStringLiteral("true") : QStringLiteral("false"));
}

TwainSourceChoice resolveTwainSource(const QStringList& sources, const std::optional<QString>& remembered) {
  if (sources.isEmpty()) return {};
  // A remembered source no longer listed falls through, so a sole remaining source replaces it
  // without asking.
  if (remembered && sources.contains(*remembered)) return {*remembered, false};
  if (sources.size() == 1) return {sources.first(), false};
  return {std::nullopt, true};
}

}  // namespace qiv

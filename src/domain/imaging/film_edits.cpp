/*
 * Merges two edited copies of a film's annotations against their common base, and checks or
 * composes the film's capture date. The merge works per id: a change on one side beats no change
 * or a deletion on the other, and where both sides changed an annotation the local one wins.
 */
#include "domain/imaging/film_edits.h"

#include "core/utils/clinic_clock.h"

#include <QHash>
#include <QSet>

namespace qiv {

namespace {

// Serialised text stands in for equality, so any field that toJson writes counts as a change.
QString annotationText(const ImageAnnotation& a) { return QString::fromStdString(a.toJson().dump()); }

}  // namespace

QList<ImageAnnotation> mergeAnnotations(const QList<ImageAnnotation>& base, const QList<ImageAnnotation>& local,
                                        const QList<ImageAnnotation>& remote) {
  QHash<QString, QString> baseText;
  for (const ImageAnnotation& a : base) baseText.insert(a.id, annotationText(a));
  QHash<QString, const ImageAnnotation*> remoteById;
  // The pointers refer into the caller's list, which must stay unaltered until the merge returns.
  for (const ImageAnnotation& a : remote) remoteById.insert(a.id, &a);
  const auto textOf = [](const ImageAnnotation* a) { return a ? std::optional(annotationText(*a)) : std::nullopt; };
  const auto baseOf = [&baseText](const QString& id) {
    const auto it = baseText.constFind(id);
    return it == baseText.cend() ? std::nullopt : std::optional(*it);
  };

  QList<ImageAnnotation> merged;
  QSet<QString> seen;
  for (const ImageAnnotation& here : local) {
    seen.insert(here.id);
    const std::optional<QString> was = baseOf(here.id);
    const ImageAnnotation* there = remoteById.value(here.id);
    // An id absent from the base has no text, which differs from any text, so a new annotation
    // counts as changed here.
    const bool changedHere = was != annotationText(here);
    const bool changedThere = was != textOf(there);
    if (!changedHere && changedThere) {
      if (there) merged.append(*there);  // changed elsewhere only: theirs; deleted elsewhere only: gone
      continue;
    }
    merged.append(here);
  }
  for (const ImageAnnotation& there : remote) {
    if (seen.contains(there.id)) continue;
    // Deleted here and unchanged there: it stays deleted.
    if (baseOf(there.id) == annotationText(there)) continue;
    // Reached by annotations added elsewhere, and by those deleted here but edited there. They
    // follow the local ones in the result.
    merged.append(there);
  }
  return merged;
}

bool isPlausibleCaptureDate(const DateTime& date, const DateTime& now) {
  // Up to five minutes ahead is tolerated, which leaves room for clocks that disagree slightly.
  if (date.isAfter(now.add(std::chrono::seconds(300)))) return false;
  return date.year() >= 1900;
}

DateTime captureDateOnDay(const DateTime& day, const DateTime& now, const DateTime& current) {
  const DateTime at = ClinicClock::wall(current);
  const DateTime onDay = ClinicClock::instant(DateTime::local(
      day.year(), day.month(), day.day(), at.hour(), at.minute(), at.second(), at.millisecond(), at.microsecond()));
  // Keeping the old time of day can land later today: a film timed 15:30 moved to today at 10:00
  // gets 10:00 instead. The equality holds only when the day is given in the same form as
  // ClinicClock::today returns.
  if (day == ClinicClock::today(now) && onDay.isAfter(now)) return now;
  return onDay;
}

}  // namespace qiv

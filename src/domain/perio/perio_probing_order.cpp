/*
 * Works out the order in which a keyboard walk visits the teeth and their sites, and the labels
 * those sites carry. A cursor stores a step, which is a position in drawing order, and order
 * translates it to the stored site number by joining the two rows from perioSitesOnScreen. Moving
 * by advance and back stays within one tooth, while nextToothCursor crosses to another, so a
 * caller has to combine them to walk the whole mouth.
 */
#include "domain/perio/perio_probing_order.h"

#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"

#include <QHashFunctions>
#include <QStringList>
#include <algorithm>

namespace qiv {

namespace {

constexpr int kPastLastSite = 6;

// The tens digit of the tooth number is the quadrant: 16 gives 1 and is on the right, 26 gives 2
// and is not.
bool onPatientsRight(int tooth) {
  const int quadrant = tooth / 10;
  return quadrant == 1 || quadrant == 4 || quadrant == 5 || quadrant == 8;
}

}  // namespace

std::optional<int> PerioCursor::site() const {
  if (step < 0 || step >= kPastLastSite) return std::nullopt;
  return PerioProbingOrder::siteAt(tooth, step);
}

PerioCursor PerioCursor::copyWith(std::optional<PerioField> nextField, std::optional<int> nextStep) const {
  return {tooth, nextField.value_or(field), nextStep.value_or(step)};
}

QString PerioCursor::toString() const {
  const QString fieldName = field == PerioField::depth ? QStringLiteral("depth") : QStringLiteral("recession");
  return QStringLiteral("PerioCursor(%1, PerioField.%2, %3)").arg(tooth).arg(fieldName).arg(step);
}

// Hashes the same three fields that equality compares, so equal cursors land on the same hash.
size_t qHash(const PerioCursor& cursor, size_t seed) {
  return qHashMulti(seed, cursor.tooth, int(cursor.field), cursor.step);
}

PerioProbingOrder PerioProbingOrder::fullMouth(bool primary, QSet<int> skip) {
  static const QList<int> kPermanent = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28,
                                        48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
  static const QList<int> kPrimary = {55, 54, 53, 52, 51, 61, 62, 63, 64, 65, 85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
  return PerioProbingOrder(primary ? kPrimary : kPermanent, std::move(skip));
}

// Tooth 26 gives 0, 1, 2, 3, 4, 5. Tooth 16 is mirrored within each row and gives 2, 1, 0, 5, 4,
// 3, so its step 0 is the distal site 2.
QList<int> PerioProbingOrder::order(int tooth) {
  return perioSitesOnScreen(tooth, false) + perioSitesOnScreen(tooth, true);
}

int PerioProbingOrder::siteAt(int tooth, int step) { return order(tooth).value(step, -1); }

int PerioProbingOrder::stepOf(int tooth, int site) { return int(order(tooth).indexOf(site)); }

PerioCursor PerioProbingOrder::advance(const PerioCursor& cursor) {
  // Step 5 still moves on to 6, the resting place where site() is none. From there the cursor
  // stays put until the caller picks another tooth.
  if (cursor.step >= kPastLastSite) return cursor;
  return cursor.copyWith(std::nullopt, cursor.step + 1);
}

PerioCursor PerioProbingOrder::back(const PerioCursor& cursor) {
  if (cursor.step <= 0) return cursor;
  // The cap comes before the subtraction, so a step beyond 6 also returns to 5, the last site.
  return cursor.copyWith(std::nullopt, std::min(cursor.step, kPastLastSite) - 1);
}

std::optional<int> PerioProbingOrder::nextTooth(int tooth) const {
  const qsizetype at = teeth_.indexOf(tooth);
  if (at < 0) return std::nullopt;
  // Skipped teeth remain in teeth_, so the walk can still continue from one of them. With 17
  // skipped, 18 leads to 16.
  for (qsizetype i = at + 1; i < teeth_.size(); ++i)
    if (!skip_.contains(teeth_[i])) return teeth_[i];
  return std::nullopt;
}

std::optional<PerioCursor> PerioProbingOrder::nextToothCursor(const PerioCursor& cursor) const {
  const auto next = nextTooth(cursor.tooth);
  if (!next) return std::nullopt;
  // The field carries over, so someone entering recession stays in recession on the next tooth,
  // starting at its first drawn site.
  return PerioCursor{*next, cursor.field, 0};
}

QList<int> perioSitesOnScreen(int tooth, bool lingual) {
  const int first = lingual ? 3 : 0;
  QList<int> sites = {first, first + 1, first + 2};
  if (onPatientsRight(tooth)) std::reverse(sites.begin(), sites.end());
  return sites;
}

QString perioSiteTag(int tooth, int site) {
  const int position = tooth % 10;
  QString letter;
  if (site < 3) letter = position > 3 ? QStringLiteral("B") : QStringLiteral("F");
  else letter = ToothAnatomy::isUpper(tooth) ? QStringLiteral("P") : QStringLiteral("L");
  // The remainder gives the place within a face, whichever face it is. Site 5 of tooth 16 has
  // remainder 2 and lies on the palatal face, hence "DP".
  switch (site % 3) {
    case 0: return QStringLiteral("M") + letter;
    case 2: return QStringLiteral("D") + letter;
    default: return letter;
  }
}

QString perioFaceHeading(bool persian, int tooth, bool lingual) {
  if (lingual)
    return ToothAnatomy::isUpper(tooth) ? pick(persian, u"Palatal", u"پالاتال") : pick(persian, u"Lingual", u"لینگوال");
  return tooth % 10 > 3 ? pick(persian, u"Buccal", u"باکال") : pick(persian, u"Facial", u"فاسیال");
}

QString perioColumnTag(const QList<int>& teeth, int site) {
  QStringList tags;
  for (int tooth : teeth) {
    const QString tag = perioSiteTag(tooth, site);
    // Tags keep the order of their first appearance: teeth 14 and 13 at site 0 give "MB/MF", and
    // adding 15 changes nothing.
    if (!tags.contains(tag)) tags.append(tag);
  }
  return tags.join(u'/');
}

}  // namespace qiv

#pragma once

// The path keyboard entry walks through a mouth: tooth after tooth, and in a
// tooth site after site as the sites are drawn. Sites are numbered 0-5 in the
// stored order: mesial, middle and distal on the facial face, then on the
// lingual (palatal) face. The patient's right (quadrants 1, 4, 5, 8) is drawn
// on the viewer's left.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace qiv {

enum class PerioField { depth, recession };

struct PerioCursor {
  int tooth = 0;
  PerioField field = PerioField::depth;
  int step = 0;  // 0-5 index the tooth's walking order; 6 is past its last site

  // The site under the cursor; none at step 6.
  std::optional<int> site() const;
  PerioCursor copyWith(std::optional<PerioField> field, std::optional<int> step) const;
  // "PerioCursor(16, PerioField.depth, 2)".
  QString toString() const;
  friend bool operator==(const PerioCursor&, const PerioCursor&) = default;
};
size_t qHash(const PerioCursor& cursor, size_t seed = 0);

class PerioProbingOrder {
 public:
  // The whole permanent (or primary) dentition: the upper arch from the
  // patient's right to left, then the lower arch the same way.
  static PerioProbingOrder fullMouth(bool primary, QSet<int> skip = {});

  const QList<int>& teeth() const { return teeth_; }
  const QSet<int>& skip() const { return skip_; }

  // The six sites of a tooth in walking order: the facial row as drawn, then the lingual row.
  static QList<int> order(int tooth);
  static int siteAt(int tooth, int step);
  // -1 when the site is not one of the tooth's.
  static int stepOf(int tooth, int site);

  static PerioCursor advance(const PerioCursor& cursor);
  static PerioCursor back(const PerioCursor& cursor);
  // The next tooth of the walk that is not skipped; none past the end (the
  // walk never wraps) or for a tooth not in this order.
  std::optional<int> nextTooth(int tooth) const;
  std::optional<PerioCursor> nextToothCursor(const PerioCursor& cursor) const;

 private:
  PerioProbingOrder(QList<int> teeth, QSet<int> skip) : teeth_(std::move(teeth)), skip_(std::move(skip)) {}
  QList<int> teeth_;
  QSet<int> skip_;
};

// The three sites of one face in left-to-right screen order.
QList<int> perioSitesOnScreen(int tooth, bool lingual);
// "MB", "B", "DB", "MP" ...: the face letter (B on premolars and molars, F in
// front; P in the upper jaw, L in the lower) with its side prefix.
QString perioSiteTag(int tooth, int site);
// "Buccal", "Facial", "Palatal" or "Lingual", in English or Persian.
QString perioFaceHeading(bool persian, int tooth, bool lingual);
// The header of one site column over several teeth: each tooth's tag once, joined by "/".
QString perioColumnTag(const QList<int>& teeth, int site);

}  // namespace qiv

#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"

#include <QList>
#include <QString>
#include <functional>

namespace qiv {

// The lengths every wrap-up text and list is cut to before it is stored or
// uploaded, so no row or payload of these tables grows without bound. Caps
// count code points (a surrogate pair is never split) and never fail a write.
struct WrapupCaps {
  // The text, or its first `cap` code points.
  static QString cut(const QString& text, qsizetype cap);
  static bool fits(QStringView text, qsizetype cap);
  // The first `limit` UTF-16 units, one fewer when the cut would split a
  // surrogate pair (a lone half could not be stored or sent).
  static QString firstUnits(const QString& text, qsizetype limit);
  // The longest prefix of the list whose encoded form fits the cap: items are
  // dropped from the end, never shortened.
  template <typename T>
  static QList<T> fit(const QList<T>& list, qsizetype cap, const std::function<QString(const QList<T>&)>& encode) {
    if (fits(encode(list), cap)) return list;
    qsizetype n = list.size() - 1;
    while (n > 0 && !fits(encode(list.first(n)), cap)) --n;
    return n > 0 ? list.first(n) : QList<T>{};
  }

  static VisitRecord record(const VisitRecord& record);
  static ClinicalEntry entry(const ClinicalEntry& entry);
  static ClinicalProblem problem(const ClinicalProblem& problem);
  static ClinicalSubject subject(const ClinicalSubject& subject);
  static WrapupAnswers answers(const WrapupAnswers& answers);

  static constexpr qsizetype kSummary = 2000;
  static constexpr qsizetype kDigest = 4000;
};

struct NoteCaps {
  static VisitNote note(const VisitNote& note);

  static constexpr qsizetype kBody = 36000;
  static constexpr qsizetype kTeeth = 400;
};

}  // namespace qiv

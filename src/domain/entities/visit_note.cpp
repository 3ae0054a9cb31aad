#include "domain/entities/visit_note.h"

#include "core/utils/json.h"
#include "domain/entities/clinical_entry.h"

#include <limits>
#include <optional>

namespace qiv {

QList<QString> VisitNote::decodeIds(const QString& text) { return decodeStringList(text); }

namespace {

// A number of the array as an integer; none when it is no number or no
// integer holds it.
std::optional<int> visitNoteToothOf(const Json& element) {
  if (!element.is_number()) return std::nullopt;
  const auto n = jsonNumberAsInt(element);
  if (!n || *n < std::numeric_limits<int>::min() || *n > std::numeric_limits<int>::max()) return std::nullopt;
  return int(*n);
}

}  // namespace

QList<int> VisitNote::decodeTeeth(const QString& text) {
  QList<int> teeth;
  for (const Json& element : jsonArrayOrEmpty(text))
    if (const auto tooth = visitNoteToothOf(element)) teeth.append(*tooth);
  return teeth;
}

bool VisitNote::teethFit(const QString& text) {
  for (const Json& element : jsonArrayOrEmpty(text))
    if (element.is_number() && !visitNoteToothOf(element)) return false;
  return true;
}

}  // namespace qiv

#include "domain/entities/visit_note.h"

#include "core/utils/json.h"
#include "domain/entities/clinical_entry.h"

#include <cmath>

namespace qiv {

QList<QString> VisitNote::decodeIds(const QString& text) { return decodeStringList(text); }

QList<int> VisitNote::decodeTeeth(const QString& text) {
  QList<int> teeth;
  for (const Json& element : jsonArrayOrEmpty(text)) {
    if (element.is_number_integer()) teeth.append(int(element.get<qint64>()));
    else if (element.is_number_float()) teeth.append(int(std::trunc(element.get<double>())));
  }
  return teeth;
}

}  // namespace qiv

#pragma once

#include "domain/entities/form_template.h"

#include <QList>
#include <QSet>
#include <QString>

namespace qiv {

// The nineteen forms every clinic starts with, in the order every list of
// templates keeps. A clinic changes one only by storing a row of its own with
// the same code; the library itself never changes while the app runs.
class FormLibrary {
 public:
  // Read once from the embedded ":/forms/form_library.json".
  static const QList<FormTemplate>& templates();
  static QSet<QString> codes();
};

}  // namespace qiv

#pragma once

// What the radiology page's files share.

#include <QString>

namespace qiv {

inline const QString kRadiologyPageTag = QStringLiteral("Radiology");

// A count in the reader's digits.
QString radiologyLocalCount(bool persian, qsizetype n);

}  // namespace qiv

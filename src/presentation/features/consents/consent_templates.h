#pragma once

#include "domain/entities/consent.h"

#include <QList>
#include <QString>

namespace qiv {

// The built-in wording of each consent type, in English and Persian.
class ConsentTemplates {
 public:
  // In the order every list of types follows.
  static const QList<ConsentType>& types();
  static QString titleFor(ConsentType type, bool fa);
  static QString bodyFor(ConsentType type, bool fa);
};

// The direction a stored consent text is shown in: that of its first strong
// letter (right to left for Hebrew and Arabic-script letters and the digits
// and marks of those blocks), else the surrounding direction.
Qt::LayoutDirection consentTextDirection(const QString& text, Qt::LayoutDirection surrounding);

}  // namespace qiv

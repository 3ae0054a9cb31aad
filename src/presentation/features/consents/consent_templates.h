#pragma once

#include "domain/entities/consent.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The built-in wording of each consent type, in English and Persian.
class ConsentTemplates {
 public:
  // In the order every list of types follows.
  static const QList<ConsentType>& types();
  static QString titleFor(ConsentType type, bool fa);
  static QString bodyFor(ConsentType type, bool fa);
  // What a consent says beyond its type's wording, to tell consents of one
  // type apart in a list: its first sentence that is in neither language's
  // built-in text (the treatment or teeth the dentist wrote in), shortened
  // to a line; none for a text left as built in.
  static std::optional<QString> ownSentence(const Consent& consent);
};

// The direction a stored consent text is shown in: that of its first strong
// letter (right to left for Hebrew and Arabic-script letters and the digits
// and marks of those blocks), else the surrounding direction.
Qt::LayoutDirection consentTextDirection(const QString& text, Qt::LayoutDirection surrounding);

}  // namespace qiv

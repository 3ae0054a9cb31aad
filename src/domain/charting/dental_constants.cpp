#include "domain/charting/dental_constants.h"

#include "core/utils/digits.h"

namespace qiv {

QString DentalConstants::toothLabel(int fdi, ToothNumberingSystem system, bool fa) {
  const QString label = toothLabelIn(fdi, system);
  return fa ? faDigits(label) : label;
}

QString DentalConstants::toothLabelIn(int fdi, ToothNumberingSystem system) {
  if (system == ToothNumberingSystem::fdi) return QString::number(fdi);
  const int quadrant = fdi / 10;
  const int position = fdi % 10;
  switch (quadrant) {
    case 1: return QString::number(9 - position);
    case 2: return QString::number(8 + position);
    case 3: return QString::number(25 - position);
    case 4: return QString::number(24 + position);
    case 5: return letter(5 - position);
    case 6: return letter(4 + position);
    case 7: return letter(15 - position);
    case 8: return letter(14 + position);
    default: return QString::number(fdi);
  }
}

QString DentalConstants::letter(int index) {
  if (index < 0 || index > 19) return QStringLiteral("?");
  return QString(QChar(char16_t(u'A' + index)));
}

}  // namespace qiv

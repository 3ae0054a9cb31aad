#pragma once

#include "domain/charting/tooth_numbering.h"

#include <QString>

namespace qiv {

// The vocabulary of the dental chart. Teeth are stored as two-digit FDI
// numbers: quadrant (1-4 permanent, 5-8 primary) and position.
class DentalConstants {
 public:
  // The tooth's label in the numbering system, always in Latin digits unless
  // `fa` asks for Persian digits (letters stay).
  static QString toothLabel(int fdi, ToothNumberingSystem system, bool fa = false);

 private:
  static QString toothLabelIn(int fdi, ToothNumberingSystem system);
  // "A" + index for 0-19, "?" otherwise.
  static QString letter(int index);
};

}  // namespace qiv

#pragma once

#include <QString>

namespace qiv {

// A text as it may leave the device for the interviewing engine: e-mail
// addresses and number runs of seven or more digits (phone, national id,
// dates written out) become "[#]", in Latin, Persian or Arabic-Indic digits
// alike; blanks collapse to one space and the ends are trimmed.
QString scrubForPack(const QString& text);

}  // namespace qiv

#pragma once

#include <QString>

class QRegularExpression;

namespace qiv {

// A text as it may leave the device for the interviewing engine: e-mail
// addresses and number runs of seven or more digits (phone, national id,
// dates written out) become "[#]", in Latin, Persian or Arabic-Indic digits
// alike; blanks collapse to one space and the ends are trimmed.
QString scrubForPack(const QString& text);

// The two patterns every text leaving the device for an AI peer is scrubbed
// with: e-mail addresses, and runs of digits (Latin only: fold other digits
// first) that may be a telephone or an id.
const QRegularExpression& packEmailPattern();
const QRegularExpression& packNumberRunPattern();

}  // namespace qiv

#pragma once

#include <QString>

namespace qiv {

// A phone number as staff read it: Iranian mobile and landline numbers and
// North American numbers in their usual groups, in Latin digits. A number
// the user grouped differently, or one that is no known kind of number,
// stays as typed. `domestic` also groups Iranian numbers written without an
// international prefix.
QString displayPhone(const QString& raw, bool domestic);

// displayPhone inside a left-to-right isolate, so that the number keeps its
// order in Persian text.
QString isolatedPhone(const QString& raw, bool domestic);

}  // namespace qiv

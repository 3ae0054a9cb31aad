#pragma once

#include "core/utils/money.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QObject;

namespace qiv {

// Money, percent and digit shortcuts of one screen, in the screen's language.
class MoneyContext {
 public:
  // The clinic's money text (amount with currency symbol and placement) for a
  // language; the clinic configuration installs it. Without one, amounts are
  // written without currency. Gives back the one it replaces.
  using MoneyText = std::function<QString(bool isFa, double amount, int decimals)>;
  static MoneyText setMoneyText(MoneyText text);

  explicit MoneyContext(const QObject* screen);
  explicit MoneyContext(bool isFa) : isFa_(isFa) {}
  // `withCurrency` false: amounts as plain numbers, for a clinic that has not
  // said its currency (a wrong sign would read as real).
  MoneyContext(bool isFa, bool withCurrency) : isFa_(isFa), withCurrency_(withCurrency) {}

  bool isFa() const { return isFa_; }
  QString money(double amount, int decimals = 2) const;
  QString money(Money amount, int decimals = 2) const { return money(amount.toReal(), decimals); }
  QString percent(double fraction) const;
  // Persian digits in Persian, the text unchanged in English.
  QString localDigits(QStringView text) const;
  QString joinParts(const QList<std::optional<QString>>& parts) const;
  // "، " in Persian, " · " in English.
  QString sep() const;

 private:
  bool isFa_;
  bool withCurrency_ = true;
};

}  // namespace qiv

/*
 * Writes money, percentages and digits for one screen in English or Persian. The clinic's currency
 * writer is one callback shared by all contexts; it is swapped and copied under a mutex, and
 * without it amounts go through formatMoney.
 */
#include "core/utils/money_context.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"

#include <mutex>
#include <utility>

namespace qiv {
namespace {

std::mutex& textMutex() {
  static std::mutex mutex;
  return mutex;
}

MoneyContext::MoneyText& installedText() {
  static MoneyContext::MoneyText text;
  return text;
}

}  // namespace

MoneyContext::MoneyText MoneyContext::setMoneyText(MoneyText text) {
  std::lock_guard lock(textMutex());
  return std::exchange(installedText(), std::move(text));
}

MoneyContext::MoneyContext(const QObject* screen) : isFa_(AppDate::isFa(screen)) {}

QString MoneyContext::money(double amount, int decimals) const {
  MoneyText text;
  if (withCurrency_) {
    // The lock covers only the copy. The callback runs after it is released, so it may call back
    // into money or setMoneyText without deadlock.
    std::lock_guard lock(textMutex());
    text = installedText();
  }
  return text ? text(isFa_, amount, decimals) : formatMoney(isFa_, amount, decimals);
}

QString MoneyContext::percent(double fraction) const { return formatPercent(isFa_, fraction); }

QString MoneyContext::localDigits(QStringView text) const { return isFa_ ? faDigits(text) : text.toString(); }

QString MoneyContext::joinParts(const QList<std::optional<QString>>& parts) const {
  return qiv::joinParts(parts, isFa_);
}

QString MoneyContext::sep() const { return listSeparator(isFa_); }

}  // namespace qiv

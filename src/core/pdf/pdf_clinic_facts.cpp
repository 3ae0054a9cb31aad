/*
 * Hands out clinic facts from a replaceable provider, or default facts when none is set, and fills
 * in plain money and phone formatters where they are missing.
 */
#include "core/pdf/pdf_clinic_facts.h"

#include <QMutex>
#include <QMutexLocker>

namespace qiv {

namespace {

QMutex providerMutex;
std::function<PdfClinicFacts()>& provider() {
  static std::function<PdfClinicFacts()> p;
  return p;
}

// Until the configuration is wired: the amount with two decimals when it has a
// fraction, the symbol before it.
QString plainMoney(const QString& symbol, double amount) {
  // Adding 1 keeps an amount near 0 from being compared with 0, where qFuzzyCompare's relative
  // test does not work.
  const bool whole = qFuzzyCompare(amount + 1, double(qRound64(amount)) + 1);
  const QString digits = whole ? QString::number(qRound64(std::abs(amount)))
                               : QString::number(std::abs(amount), 'f', 2);
  return (amount < 0 && digits != QLatin1String("0") ? QStringLiteral("-") : QString()) + symbol + digits;
}

}  // namespace

PdfClinicFacts PdfClinicFacts::current() {
  std::function<PdfClinicFacts()> p;
  {
    // The lock covers only the copy: the provider runs outside it, so one that calls setProvider
    // does not deadlock on this non-recursive mutex.
    QMutexLocker lock(&providerMutex);
    p = provider();
  }
  PdfClinicFacts facts = p ? p() : PdfClinicFacts{};
  if (!facts.money) facts.money = [symbol = facts.currencySymbol](bool, double amount) {
    return plainMoney(symbol, amount);
  };
  if (!facts.displayPhone) facts.displayPhone = [](const QString& phone) { return phone.trimmed(); };
  return facts;
}

void PdfClinicFacts::setProvider(std::function<PdfClinicFacts()> p) {
  QMutexLocker lock(&providerMutex);
  provider() = std::move(p);
}

void PdfClinicFacts::resetProvider() { setProvider({}); }

}  // namespace qiv

/*
 * Hands out the clinic's printed details from one process-wide provider and fills in either
 * formatting callback the provider left empty, so that callers of current() can call both without
 * testing them.
 */
#include "uikit/pdf/pdf_clinic_facts.h"

#include "core/utils/number_format.h"
#include "domain/patients/phone_display.h"

#include <QMutex>
#include <QMutexLocker>
#include <cmath>

namespace qiv {

namespace {

QMutex providerMutex;
std::function<PdfClinicFacts()>& provider() {
  static std::function<PdfClinicFacts()> p;
  return p;
}

}  // namespace

PdfClinicFacts PdfClinicFacts::current() {
  std::function<PdfClinicFacts()> p;
  {
    QMutexLocker lock(&providerMutex);
    // Copied under the lock but called after its release: a provider that itself calls
    // setProvider() would otherwise deadlock on this non-recursive mutex.
    p = provider();
  }
  PdfClinicFacts facts = p ? p() : PdfClinicFacts{};
  // Until the clinic configuration is wired: the symbol before the grouped amount.
  if (!facts.money)
    facts.money = [symbol = facts.currencySymbol](bool fa, double amount) {
      // The sign goes before the symbol, hence the absolute value: -5 with "$" begins "-$".
      return (amount < 0 ? QStringLiteral("-") : QString()) + symbol + formatMoney(fa, std::abs(amount));
    };
  if (!facts.displayPhone) facts.displayPhone = [](const QString& phone) { return qiv::displayPhone(phone, true); };
  return facts;
}

void PdfClinicFacts::setProvider(std::function<PdfClinicFacts()> p) {
  QMutexLocker lock(&providerMutex);
  provider() = std::move(p);
}

void PdfClinicFacts::resetProvider() { setProvider({}); }

}  // namespace qiv

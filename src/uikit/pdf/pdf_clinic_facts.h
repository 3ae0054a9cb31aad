#pragma once

#include <QString>
#include <functional>

namespace qiv {

// What documents print of the clinic, as the clinic configuration holds it at
// the moment a document is built. The app's wiring installs a provider that
// reads the configuration snapshot; until then (and in tests) the defaults of
// an unconfigured clinic apply.
struct PdfClinicFacts {
  QString documentClinicName;
  QString address;
  QString phone;
  QString brandColorHex;
  QString logoUrl;
  QString documentLogoUrl;
  QString currencySymbol = QStringLiteral("$");
  // The configuration's money text for a language; the symbol placed as the
  // clinic's currency wants it.
  std::function<QString(bool fa, double amount)> money;
  // A phone number as the clinic displays it.
  std::function<QString(const QString& phone)> displayPhone;

  static PdfClinicFacts current();
  static void setProvider(std::function<PdfClinicFacts()> provider);
  static void resetProvider();
};

}  // namespace qiv

#pragma once

// The insurers the app knows by id, and how a claim names its insurer.

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct InsuranceClaim;

// One insurer of the built-in catalog.
struct PayerInfo {
  QString id;  // lower-case ASCII with underscores
  QString kind;
  QString nameEn;
  QString nameFa;
  QString country;

  friend bool operator==(const PayerInfo&, const PayerInfo&) = default;
};

// The built-in insurers. A payer id is one of theirs or "custom:" and a
// random UUID for an insurer the clinic names itself; ids compare as exact text.
class PayerCatalog {
 public:
  // The payer of electronic filing.
  static constexpr const char* kTaminId = "tamin";
  static constexpr const char* kCustomPrefix = "custom:";

  // The 20 rows in catalog order.
  static const QList<PayerInfo>& all();
  static std::optional<PayerInfo> byId(const QString& id);
  // The rows of exactly that kind code, in catalog order (no normalizing).
  static QList<PayerInfo> offered(const QString& kind);
  static bool isCustom(const QString& payerId) { return payerId.startsWith(QLatin1String(kCustomPrefix)); }
  // Sorted by the name of the reader's language (Persian collation), then by id.
  static QList<PayerInfo> inReaderOrder(QList<PayerInfo> payers, bool fa);
};

// The insurer's name of a claim as shown: the catalog's for a catalog payer,
// else the stored name trimmed (empty without one).
QString claimPayerName(const InsuranceClaim& claim, bool fa);

}  // namespace qiv

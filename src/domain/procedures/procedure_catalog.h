#pragma once

#include "core/utils/money.h"
#include "domain/procedures/dental_procedure.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace qiv {

// The procedures plan lines are made from: the built-in list, then the
// clinic's own procedures, with the clinic's fees. The clinic's part is one
// JSON text of the clinic settings:
//   {"fees": {code: fee}, "custom": [{"code", "name", "tooth", "minutes"}]}
// Blank or unreadable text means no fees and no own procedures; a custom
// procedure reusing a code wins every look-up while both stay in the list.
// Immutable and cheap to copy.
class ProcedureCatalog {
 public:
  // The built-in catalog, without fees.
  ProcedureCatalog();
  static const ProcedureCatalog& builtIn();
  // The built-in list plus the fees and own procedures of the settings text;
  // never fails (what cannot be read is left out).
  static ProcedureCatalog fromSettingsJson(const QString& json);

  // Built-in procedures in order, then the clinic's own in settings order.
  const QList<DentalProcedure>& procedures() const { return d_->procedures; }
  std::optional<DentalProcedure> byCode(const QString& code) const;
  // The clinic's fee of a code (always above 0), or none.
  std::optional<Money> feeFor(const QString& code) const;
  const QMap<QString, Money>& fees() const { return d_->fees; }
  // The catalog's name of the code in the language; for a code the catalog
  // lacks, `stored` when not empty, else the code itself.
  QString displayName(const QString& code, bool fa, const QString& stored) const;
  // The usual length; 30 minutes for a code the catalog lacks.
  int minutesFor(const QString& code) const;
  // The procedures whose English name, Persian name or code holds the query
  // (all folded for search), within the category when one is given, in
  // catalog order; an empty query keeps every procedure.
  QList<DentalProcedure> search(const QString& query, std::optional<ProcedureCategory> category = {}) const;

  // Rewrites of the settings text. Each takes and gives whole compact texts,
  // never fails (unreadable text counts as an empty object) and carries every
  // key it does not own through unchanged.
  // The code's fee set when given and above 0, else removed.
  static QString withFee(const QString& json, const QString& code, std::optional<Money> fee);
  // The own procedure added, or the first entry of its code updated in place.
  static QString withCustom(const QString& json, const DentalProcedure& procedure);
  // Every own procedure of the code dropped.
  static QString withoutCustom(const QString& json, const QString& code);
  // Whether two texts hold the same data (key order and 1500 against 1500.0
  // do not matter), so a save that changes nothing can be skipped.
  static bool sameSettingsJson(const QString& a, const QString& b);

 private:
  struct Data {
    QList<DentalProcedure> procedures;
    QMap<QString, Money> fees;
    QHash<QString, qsizetype> index;  // code -> position of its last procedure
  };
  explicit ProcedureCatalog(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
  static ProcedureCatalog make(QList<DentalProcedure> custom, QMap<QString, Money> fees);
  std::shared_ptr<const Data> d_;
};

// At most 8 procedures for the picker's frequent row: the ones picked here
// most often first (equal counts in the given order), topped up from the
// clinic's preferred categories in the given order.
QList<DentalProcedure> rankFrequent(const QList<DentalProcedure>& procedures, const QHash<QString, int>& usageCounts,
                                    const QSet<ProcedureCategory>& categories);
// The categories whose code ("fixedProstho") is among the names.
QSet<ProcedureCategory> procedureCategoriesByName(const QStringList& names);

}  // namespace qiv

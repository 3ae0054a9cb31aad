/*
 * Converts fee text to amounts and back, builds the records of the clinic's own services, and
 * saves edits to the stored procedure catalog. The fee dialogs and the price list page share these
 * rules, so a blank field means the same to both.
 */
#include "presentation/features/settings/services_fees.h"

#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "data/session/clinic_config.h"
#include "data/settings/clinic_settings_repository.h"

#include <QUuid>

namespace qiv {

FeeFieldAffixes feeFieldAffixes(const ClinicConfig& config, bool fa) { return config.amountAffixes(fa); }

// An empty result means invalid text, not a missing fee: blank gives 0, while "-5" gives nothing.
std::optional<Money> parseFeeInput(QStringView text) {
  const QStringView typed = text.trimmed();
  if (typed.isEmpty()) return Money();
  const std::optional<Money> fee = parseMoney(typed);
  if (!fee || fee->isNegative()) return std::nullopt;
  return fee;
}

// The counterpart of parseFeeInput(): a fee of 0 seeds an empty field, which parses back to 0.
QString feeFieldText(const std::optional<Money>& fee) {
  if (!fee || *fee <= Money()) return {};
  return formatAmount(fee->toReal());
}

QString newCustomServiceCode() { return QStringLiteral("CU-") + newUuid().left(8).toLower(); }

DentalProcedure customService(const QString& code, const QString& name, bool toothSpecific,
                              const std::optional<DentalProcedure>& existing) {
  DentalProcedure p;
  p.code = code;
  p.category = ProcedureCategory::adjunct;
  p.nameEn = name;
  p.nameFa = name;
  p.toothSpecific = toothSpecific;
  p.minutes = existing ? existing->minutes : 30;
  p.custom = true;
  return p;
}

// Repository and config are held by reference across the waits, so both must outlive the task.
QCoro::Task<ProcedureCatalog> writeCatalogEdit(ClinicSettingsRepository& repository, QString clinicId,
                                               ClinicConfig& config, CatalogEdit edit) {
  // The stored row, not the page's copy: changes pulled from other devices
  // since the page opened are edited too, never written back over.
  const ClinicSettings stored = co_await repository.baseForWrite(clinicId);
  const QString next = edit(stored.procedureCatalogJson);
  // An edit that changes nothing ends here, with no save and with config untouched.
  if (ProcedureCatalog::sameSettingsJson(stored.procedureCatalogJson, next))
    co_return ProcedureCatalog::fromSettingsJson(stored.procedureCatalogJson);
  ClinicSettings changed = stored;
  changed.procedureCatalogJson = next;
  const ClinicSettings saved = co_await repository.save(changed, stored);
  // Plans opened from now on price with the new list at once.
  config.apply(saved);
  co_return ProcedureCatalog::fromSettingsJson(saved.procedureCatalogJson);
}

}  // namespace qiv

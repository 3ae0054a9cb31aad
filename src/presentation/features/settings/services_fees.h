#pragma once

#include "core/utils/money.h"
#include "domain/procedures/procedure_catalog.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

namespace qiv {

struct AmountAffixes;
class ClinicConfig;
class ClinicSettingsRepository;

// The currency around a fee field, as around every amount field of the clinic.
using FeeFieldAffixes = AmountAffixes;
FeeFieldAffixes feeFieldAffixes(const ClinicConfig& config, bool fa);

// A typed fee: blank is 0 (no fee); otherwise a plain amount of at least 0,
// in either script's digits and grouping. Nothing for anything else.
std::optional<Money> parseFeeInput(QStringView text);

// A fee as a fee field is seeded with: the amount when above 0, else empty.
QString feeFieldText(const std::optional<Money>& fee);

// The code of a new service of the clinic's own: "CU-" and 8 lowercase
// hexadecimal characters of a random UUID.
QString newCustomServiceCode();

// A clinic service as the service dialog saves it: category adjunct, one
// name for both languages, the minutes of the service it replaces or 30.
DentalProcedure customService(const QString& code, const QString& name, bool toothSpecific,
                              const std::optional<DentalProcedure>& existing);

// An edit of the clinic's procedure catalog text: stored text in, new text out.
using CatalogEdit = std::function<QString(const QString&)>;

// Applies `edit` to the catalog text of the clinic's settings row as it is
// stored now (not a copy read earlier), saves the row when the text changed,
// and hands the settings as stored to `config` so that every screen prices
// with them at once. Answers the catalog of the stored row. Throws
// SettingsNotReadyException while the row has not reached the device, and
// what the save throws (AccessRefused for a member who may not change the
// clinic's settings); nothing is written then.
QCoro::Task<ProcedureCatalog> writeCatalogEdit(ClinicSettingsRepository& repository, QString clinicId,
                                               ClinicConfig& config, CatalogEdit edit);

}  // namespace qiv

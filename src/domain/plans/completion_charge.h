#pragma once

// The charge a completed plan line posts to the patient's ledger, the
// provider it is credited to, and how the service text stored on such a
// charge reads on screen.

#include "domain/charting/plan_ports.h"
#include "domain/entities/appointment.h"
#include "domain/procedures/procedure_catalog.h"

#include <QList>
#include <functional>
#include <optional>

namespace qiv {

// The English service name stored on charges: the catalog's name of the code,
// else the line's own description, else the code.
QString storedServiceName(const TreatmentPlanItem& line, const ProcedureCatalog& catalog);
// A "Charge" of `amount` for the procedure `code` at `at`: described by the
// catalog's stored (English) name of the code, else `name`, with " · #" and
// the FDI tooth when there is one, and carrying the code when the catalog has
// it, so every screen and paper names it in its own language. Its id, patient
// and provider are the caller's.
LedgerEntry procedureCharge(const ProcedureCatalog& catalog, const QString& code, const QString& name,
                            std::optional<int> tooth, const Money& amount, const DateTime& at);
// The "Charge" of a completed line ("tp-" + line id; the plan store gives a
// completion after a voided one the next round's id), or none for a line
// without a fee above 0. Its description is the stored service name, with
// " · #" and the FDI tooth when the line has one.
std::optional<LedgerEntry> completionCharge(const DateTime& at, const ProcedureCatalog& catalog,
                                            const TreatmentPlanItem& line, const QString& patientId,
                                            const std::optional<QString>& providerId);
// The provider of the latest attended visit of the line's plan visit; else
// the fallback (the member's own provider link); else the provider of the
// latest attended visit of the same day; else none.
// The provider of work a signed wrap-up completes: the visit's dentist; for a
// record between visits, or a visit booked with no dentist, its signer's.
std::optional<QString> signedWorkProvider(bool betweenVisits, const std::optional<QString>& visitProvider,
                                          const std::optional<QString>& signerProvider);
std::optional<QString> completionProvider(const TreatmentPlanItem& line, const QList<Appointment>& appointments,
                                          const DateTime& at, const std::optional<QString>& fallbackProviderId);
// A stored service name in the interface's language, with "#" and the tooth label.
QString displayStoredService(const QString& name, std::optional<int> tooth, const ProcedureCatalog& catalog, bool fa,
                             const std::function<QString(int)>& toothLabel);
// Any entry's description as shown: completion charges and their reversals
// translated, everything else as stored.
QString displayLedgerDescription(const LedgerEntry& entry, const ProcedureCatalog& catalog, bool fa,
                                 const std::function<QString(int)>& toothLabel);

}  // namespace qiv

#pragma once

// The words every wrap-up screen shares: row kinds, sources, progress and
// certainty codes, addendum kinds, outcomes, interview-report states, the
// notices of a stage or signing that did not go through, and the messages of
// a refused write. Each gives the Persian text when `fa`, else the English;
// none fails, an unknown code takes its fallback. Trust tiers and problem
// statuses are worded beside their types (trustLabel, problemStatusLabel).

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "presentation/shared/records/signatures_shown.h"

#include <QList>
#include <QString>
#include <exception>
#include <optional>

class QWidget;

namespace qiv {

class AppLocalizations;

// The kinds each section offers, in the order the dialogs list them.
QList<QString> sectionKinds(EntrySection section);
QString kindLabel(const QString& kind, bool fa);
QString sourceLabel(const ClinicalEntry& row, bool fa);
// Done, started and not done, in this order, serve every progress choice.
inline const QList<QString> kProgressCodes = {QStringLiteral("done"), QStringLiteral("started"),
                                              QStringLiteral("not_done")};
QString progressLabel(const QString& code, bool fa);
QString certaintyLabel(const QString& code, bool fa);
QString addendumLabel(AddendumKind kind, bool fa);
QString outcomeLabel(VisitOutcome outcome, bool fa);
QString reportStateLabel(const QString& code, bool fa);
QString stageNotice(const QString& code, bool fa);
// By the kind of error, first match wins; the app's general text otherwise.
QString wrapupWriteMessage(const AppLocalizations& texts, const std::exception_ptr& error);
// What a visit record's signature covers, as a page shows it (none while it
// is unsigned): its signer and moment, which an addendum leaves as they are.
std::optional<QStringList> visitSignedAs(const VisitRecord& record);
// Tells the member over `context` that a signature of a visit record this
// desk gave was not kept, and why.
void tellVisitSignatureNotKept(QWidget* context, SignaturesShown::NotKept notKept, bool fa);

}  // namespace qiv

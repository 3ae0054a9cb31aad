#pragma once

#include "domain/entities/clinical_entry.h"

#include <QList>
#include <QString>

namespace qiv {

class ProcedureCatalog;
struct VisitRecord;
struct WrapupCareGroup;
struct WrapupCatalog;
struct WrapupFacts;

// A line of the printed care sheet.
struct CareSheetLine {
  QString kind;
  QString text;
  friend bool operator==(const CareSheetLine&, const CareSheetLine&) = default;
};

// The care groups today's work touches, each once, in the order first met.
QList<WrapupCareGroup> todaysCareGroups(const WrapupCatalog& catalog, const WrapupFacts& facts,
                                        const QList<ClinicalEntry>& rows, const ProcedureCatalog& procedures);
bool isResultChase(const ClinicalEntry& row);
// The template rows to save so the record's care lines and result chases
// follow today's work: new and restored rows, then withdrawn ones. A row the
// dentist edited or deleted is never written; a second run writes nothing.
QList<ClinicalEntry> templateWrites(const WrapupCatalog& catalog, const WrapupFacts& facts,
                                    const ProcedureCatalog& procedures, const VisitRecord& record,
                                    const QList<ClinicalEntry>& rows);
QList<CareSheetLine> careTemplateLines(const QList<WrapupCareGroup>& groups, bool fa);
// The kept care rows: the dentist's first, then answers', then the AI's, by ord.
QList<ClinicalEntry> careSheetLines(const QList<ClinicalEntry>& rows);
// The sheet the patient takes home, in `fa`'s language: every kept care row,
// the clinic's standard lines in that language from the catalog (as they
// were filed when the catalog has no text in it, named in `withoutText`),
// the dentist's own as typed.
struct CareSheet {
  QList<CareSheetLine> lines;
  QList<QString> withoutText;
};
CareSheet careSheetOf(const QList<ClinicalEntry>& rows, const WrapupCatalog& catalog, bool fa);
bool wrapupBlockOrder(const ClinicalEntry& a, const ClinicalEntry& b);

}  // namespace qiv

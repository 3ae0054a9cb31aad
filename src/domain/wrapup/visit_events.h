#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/wrapup/wrapup_facts.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace qiv {

class ProcedureCatalog;
struct CheckWork;
struct PickedProcedure;
struct VisitRecord;
struct WrapupCatalog;

// Something recorded elsewhere during the visit that the wrap-up offers as a
// row. A row listing `id` among its links covers it.
struct VisitEvent {
  QString id;  // "plan:…", "rx:…", "film:…", "chart:…", "consent:…", "lab:…", consult ids, "note:…", "iv:…"
  QString kind;
  QString text;
  QList<int> teeth;
  QString progress;  // "done" for a plan line completed today
  // The words of the row it files as, which keeps its teeth and progress
  // apart (the note says them once); empty: the text as it is.
  QString label{};
  friend bool operator==(const VisitEvent&, const VisitEvent&) = default;
};

struct WorkPiece {
  QString code;
  QList<int> teeth;
  friend bool operator==(const WorkPiece&, const WorkPiece&) = default;
};

// Completed plan lines, prescriptions, films, chart records, consents, labs,
// consults, notes and chair checks of the visit, in that order.
QList<VisitEvent> visitEvents(const WrapupFacts& facts);
QString eventSlot(const QString& eventId);
// The visit's plan lines neither completed nor declined.
QList<WrapupPlanLine> remainingPlanned(const WrapupFacts& facts);
// Plan lines completed today, then procedure rows done or started.
QList<WorkPiece> todaysWork(const WrapupFacts& facts, const QList<ClinicalEntry>& rows);
// Each piece of today's work with the care group of its procedure (pieces
// without one left out), for the chair checks of the next visit.
std::vector<CheckWork> todaysCheckWork(const WrapupCatalog& catalog, const WrapupFacts& facts,
                                       const QList<ClinicalEntry>& rows, const ProcedureCatalog& procedures);
bool workShown(const QList<ClinicalEntry>& rows, const WrapupFacts* facts = nullptr);
// New done procedure rows for the picked procedures, each taking a plan line
// of its code and tooth no other row holds yet.
QList<ClinicalEntry> workRows(const WrapupFacts& facts, const QList<ClinicalEntry>& rows, int ordFrom,
                              const std::vector<PickedProcedure>& picked, const std::optional<QString>& problemId,
                              const ProcedureCatalog& procedures, const VisitRecord& record);
// Plan lines that kept procedure rows of other signed records left started.
QSet<QString> earlierStartedLines(const QList<ClinicalEntry>& signedRows, const QString& recordId);

}  // namespace qiv

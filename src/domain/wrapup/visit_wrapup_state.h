#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"
#include "domain/wrapup/wrapup_catalog.h"
#include "domain/wrapup/wrapup_facts.h"

#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <set>

namespace qiv {

class ProcedureCatalog;
class SuggestTree;
class VisitNarrative;
struct CheckPick;
struct SyncItem;
struct VisitDigest;
struct VisitEvent;
struct WrapupWarning;
enum class SuggestGroup;
enum class WrapupMode;

// One visit's wrap-up as its pages draw it: what was stored and read, and the
// screen's flags. A value: the holder makes a changed copy for every change.
// The views below are computed from the fields on every call, cache nothing
// and are defined (empty, none or false) before anything is loaded.
struct VisitWrapupState {
  bool loading = true;
  std::optional<VisitRecord> record;
  // Shared: one read of the facts is handed from state to state.
  std::shared_ptr<const WrapupFacts> facts;
  WrapupCatalog catalog;
  QList<ClinicalEntry> rows;  // struck rows included
  QList<VisitWrapupRun> runs;
  QList<VisitNote> notes;
  int page = 0;  // 0 visit, 1 review, 2 plan
  bool aiOn = false;
  std::optional<WrapupStage> running;
  std::optional<QString> notice;
  bool signing = false;
  QList<QString> skipped;
  // The visit's state before the signing marked it done; none when it did not.
  std::optional<QString> markedDoneFrom;
  std::optional<QString> error;  // "not_found" or "failed"
  bool mayWrite = false;
  // What bars writing (the chart write refusal or the dentist scope), the
  // last failed save and the last failed read of the facts; null for none.
  std::exception_ptr writeBlocker;
  std::exception_ptr saveError;
  std::exception_ptr factsError;
  QSet<QString> earlierStarted;

  // Persian unless the facts say otherwise (the wrap-up's texts are Persian).
  bool fa() const { return !facts || facts->fa; }

  QList<ClinicalEntry> live() const;
  QList<ClinicalEntry> kept() const;
  // Procedure rows of the entry section, struck ones only when edited first.
  QList<ClinicalEntry> work() const;
  QList<ClinicalEntry> asks() const;
  QList<ClinicalEntry> treeRows() const;
  std::optional<VisitWrapupRun> latestPrepare() const;
  std::optional<VisitWrapupRun> latestAnalyze() const;
  std::optional<VisitWrapupRun> latestPlan() const;
  WrapupMode mode() const;
  QList<Json> questions() const;
  QList<WrapupWarning> warnings() const;
  // Red warnings not settled by "proceed" with a reason.
  QList<WrapupWarning> openRed() const;
  // The visit's events no live row accounts for, kept or dismissed.
  QList<VisitEvent> events() const;
  QList<VisitEvent> droppedEvents() const;
  std::optional<VisitOutcome> outcome() const;
  std::optional<VisitOutcome> outcomeDefault() const;
  bool outcomeByDefault() const;
  QList<QString> offeredQuick() const;
  bool markDoneOffered(const DateTime& now) const;
  bool markVisitDone(const DateTime& now) const;
  bool visitDoneAtSigning(const DateTime& now) const;
  QList<SyncItem> syncItems(const DateTime& now, const ProcedureCatalog& procedures) const;
  // How many rows signing writes into the other features: the ticked items
  // and the next steps it adds to the plan.
  int changesAtSigning(const DateTime& now, const ProcedureCatalog& procedures) const;
  std::optional<VisitDigest> digest() const;
  VisitNarrative narrative() const;
  bool narrativeFits() const;
  std::optional<DateTime> time() const;
  // The narrative changed since the analysis landed.
  bool analysisStale() const;
  // The tree the dentist already ticked, else the newest usable prepare run's.
  std::optional<SuggestTree> tree() const;
  NodePicks picks() const;
  bool hasTicks() const;
  std::set<SuggestGroup> coveredGroups() const;
  const NextChecksBook* checksBook() const;
  std::vector<CheckPick> checkSuggestions(const ProcedureCatalog& procedures) const;
  QList<int> workTeeth() const;

 private:
  // The prepare run the tree is read from: the newest one with picks stored,
  // else the newest usable one. Only its id is needed by most views.
  const VisitWrapupRun* treeRun() const;

  // The live and kept rows, worked out once for the rows they were made
  // from. They hold those rows, so any change to `rows` makes the list
  // detach and the next view works them out again: never stale. A state is
  // read on one thread.
  struct RowViews {
    QList<ClinicalEntry> source;
    QList<ClinicalEntry> live;
    QList<ClinicalEntry> kept;
  };
  const RowViews& rowViews() const;
  mutable std::shared_ptr<const RowViews> rowViews_;
};

// The longest narrative note the record takes.
inline constexpr qsizetype kNarrativeNoteChars = 30000;

}  // namespace qiv

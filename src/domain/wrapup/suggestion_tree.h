#pragma once

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace qiv {

enum class SuggestGroup { exam, diagnosis, work, prescription, next, patient };
enum class SuggestKind { check, choice, value };
// Where a brief line comes from, by its first cite.
enum class BriefSource { patient, written, assistant, earlier, record };

std::optional<SuggestGroup> suggestGroupFromCode(const QString& text);
QString suggestGroupCode(SuggestGroup group);

struct BriefLine {
  QString topic;
  QString text;
  QList<QString> cites;
  friend bool operator==(const BriefLine&, const BriefLine&) = default;
};

struct SuggestNode {
  QString id;
  SuggestGroup group = SuggestGroup::exam;
  SuggestKind kind = SuggestKind::check;
  QString label;
  QString parent;  // empty at the top
  QString key;
  QList<int> teeth;
  bool required = false;
  // The ok / problem / skip choices (and the problem's "what") added under
  // each question about the patient.
  bool local = false;
  friend bool operator==(const SuggestNode&, const SuggestNode&) = default;
};

// The prepare stage's brief of the visit and its tree of suggestions.
class SuggestTree {
 public:
  // None unless the run is a usable prepare run of an accepted contract.
  static std::optional<SuggestTree> of(const std::optional<VisitWrapupRun>& run);
  static std::optional<SuggestTree> of(const VisitWrapupRun* run);

  const QString& runId() const { return runId_; }
  const QList<BriefLine>& brief() const { return brief_; }
  const QList<SuggestNode>& nodes() const { return nodes_; }
  // A repeated id is the later node.
  const SuggestNode* byId(const QString& id) const;
  // The nodes under the parent in tree order; at the top, those of the group.
  QList<SuggestNode> childrenOf(const QString& parent, std::optional<SuggestGroup> group = std::nullopt) const;

 private:
  QString runId_;
  QList<BriefLine> brief_;
  QList<SuggestNode> nodes_;
  QHash<QString, qsizetype> byId_;
};

// The dentist's picks of one tree, key to text in the order made: a check or
// choice with the empty text, a value with its text, "none:<group>" and
// "other:<group>" (the group's free text).
using SuggestPicks = NodePicks;

QString noneNodeId(SuggestGroup group);
QString otherNodeId(SuggestGroup group);
QString treeRowId(const QString& recordId, const QString& runId, const QString& nodeId);

// The picks that still count: of nodes shown (every ancestor picked), and
// the groups' none and other keys.
SuggestPicks livePicks(const SuggestTree& tree, const SuggestPicks& picks);
// The picks after the dentist touched one node, a group's "none" or its "other".
SuggestPicks touch(const SuggestTree& tree, const SuggestPicks& picks, const QString& key, const QString& value = {});

struct TreeRecord {
  QList<DraftProblem> problems;
  QList<ClinicalEntry> rows;
};
// The draft problems and rows the live picks make.
TreeRecord treeRecord(bool fa, const QList<ClinicalProblem>& openProblems, const SuggestPicks& picks,
                      const VisitRecord& record, const SuggestTree& tree);
// The writes that bring the record's rows in line with the tree's rows:
// never over a row the dentist edited; the tree's own rows no pick makes any
// more are retired.
QList<ClinicalEntry> treeWrites(const QList<ClinicalEntry>& rows, const QString& runId,
                                const QList<ClinicalEntry>& treeRows);
QStringList treeProblemCandidates(const QString& recordId, const SuggestTree& tree,
                                  const QList<ClinicalProblem>& openProblems);
// The record's draft problems with the tree's, those it no longer proposes
// dropped unless edited or still pointed at; none when nothing changes.
std::optional<QList<DraftProblem>> withTreeProblems(const QStringList& candidates, const QList<DraftProblem>& problems,
                                                    const QList<ClinicalEntry>& liveRows,
                                                    const QList<DraftProblem>& treeProblems);
BriefSource briefSourceOf(const QList<QString>& cites);

}  // namespace qiv

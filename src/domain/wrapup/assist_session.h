#pragma once

#include "core/utils/date_time.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_wrapup_run.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace qiv {

struct VisitRecord;

struct AssistEvidence {
  QString side;
  QString cite;
  QString quote;
  QString text;
  friend bool operator==(const AssistEvidence&, const AssistEvidence&) = default;
};

// A line of the assistant's reasoning about one problem ("prob:…", "new:<title>",
// or empty for the visit as a whole).
struct AssistPath {
  QString id;
  QString runId;
  QString problem;
  QString claim;
  QString status;
  QString change;
  QList<AssistEvidence> evidence;
  friend bool operator==(const AssistPath&, const AssistPath&) = default;
};

struct AssistRedFlag {
  QString cite;
  QString quote;
  QString text;
  friend bool operator==(const AssistRedFlag&, const AssistRedFlag&) = default;
};

struct AssistOption {
  QString id;
  QString label;
  QString key;
  friend bool operator==(const AssistOption&, const AssistOption&) = default;
};

// What the assistant asks the dentist. Answers attach to the chain: a later
// round repeating the request ("repeat_of") keeps its chain id.
struct AssistRequest {
  QString id;  // "<run id>/<request id>"
  QString chainId;
  QString kind;
  QString text;
  QString problem;
  QString why;
  QString level;  // "normal" when blank
  QString about;
  QList<int> teeth;
  QList<AssistOption> options;
  friend bool operator==(const AssistRequest&, const AssistRequest&) = default;
};

// One usable assist run, read.
struct AssistRound {
  QString runId;
  int seq = 0;
  std::optional<DateTime> finishedAt;
  bool partial = false;
  QList<QString> headline;
  QList<AssistPath> paths;
  QString answer;
  QList<AssistRedFlag> redFlags;
  QList<AssistRequest> requests;
  // Problem reference to phase, in first-seen order; a later entry replaces.
  QList<std::pair<QString, QString>> phases;
  QString visitSoFar;
  friend bool operator==(const AssistRound&, const AssistRound&) = default;
};

// The assistant's rounds over one visit and the notes written about it, folded
// once; every operation only reads.
class AssistSession {
 public:
  AssistSession(QList<AssistRound> rounds, QList<VisitNote> notes);

  const QList<AssistRound>& rounds() const { return rounds_; }
  const QList<VisitNote>& notes() const { return notes_; }
  const AssistRound* last() const { return rounds_.isEmpty() ? nullptr : &rounds_.last(); }
  bool lastComplete() const { return rounds_.isEmpty() || !rounds_.last().partial; }
  // The latest request of each chain, in the order the chains first appeared.
  const QList<AssistRequest>& chains() const { return chains_; }
  // The chain's answer notes, earliest first.
  QList<VisitNote> answersOf(const QString& chainId) const;
  // The signer's last answer, else the last of all.
  std::optional<VisitNote> answerOf(const QString& chainId) const;
  bool isClosed(const QString& chainId) const;
  // Safety requests nobody answered that later rounds dropped, then the last
  // round's requests whose chain is not closed.
  QList<AssistRequest> shown() const;
  QList<QString> problems() const;
  bool finished() const;
  bool inTreatment() const;
  // The last other answer, by someone other than the chosen answer's author.
  std::optional<VisitNote> previousAnswerOf(const QString& chainId) const;

 private:
  QList<AssistRound> rounds_;
  QList<VisitNote> notes_;
  QList<AssistRequest> chains_;
};

AssistSession assistSession(const QList<VisitWrapupRun>& runs, const QList<VisitNote>& notes);

// The answer codes a request offers besides its own options.
QList<QString> codeOptionsFor(const AssistRequest& request);
// Whether answers may still be written: never to a signed record; until the
// patient's next visit starts.
bool assistSessionOpen(const std::optional<DateTime>& nextVisitStart, const DateTime& now, const VisitRecord& record);
// The answer note of a tapped choice, and the dentist's reply to a path.
VisitNote tapLine(const DateTime& now, const QString& userId, bool fa, const QString& id, const QString& key,
                  const QString& label, const AssistRequest& request, const VisitRecord& record);
VisitNote pathLine(const DateTime& now, const QString& userId, bool fa, const QString& id, const QString& key,
                   const QString& label, const AssistPath& path, const VisitRecord& record, const QString& detail);
// "The AI asked: <question> — answer: <answer>" (or "The AI's reading: …").
QString aiExchangeLine(const QString& answer, const QString& question, bool fa, bool claim = false);
// A path whose evidence cites only what the interview said.
bool fromInterviewOnly(const AssistPath& path);

}  // namespace qiv

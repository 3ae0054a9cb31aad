#pragma once

#include "core/utils/date_time.h"
#include "domain/clinical_notes/visit_note_kind.h"
#include "domain/entities/visit_note.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

struct VisitRecord;

// The notes that count: not deleted and not replaced by a live note.
QList<VisitNote> liveNotes(const QList<VisitNote>& notes);
// A live note that reads as a line of the visit's narrative: a narrative or
// a message with text, or a free answer (no answer key) with text.
bool isNarrativeNote(const VisitNote& note);

struct NarrativeLine {
  QString id;  // "legacy:" + record id for the record's own narrative
  QString text;
  DateTime writtenAt;
  bool bySigner = false;
  std::optional<QString> createdBy;
  VisitNoteKind kind = VisitNoteKind::narrative;
  friend bool operator==(const NarrativeLine&, const NarrativeLine&) = default;
};

// What people wrote about a visit, by writing time, then id.
class VisitNarrative {
 public:
  static constexpr qsizetype kPacketLimit = 12000;  // UTF-16 units

  explicit VisitNarrative(QList<NarrativeLine> lines = {});
  const QList<NarrativeLine>& lines() const { return lines_; }
  bool isNotEmpty() const { return !lines_.isEmpty(); }
  QString text() const { return join(lines_); }
  QString signerText() const;
  QString staffText() const;
  // Every narrative line whole, then the newest other lines that fit the
  // packet's limit, with a count of those left out.
  QString packetText() const;
  // The lines' trimmed texts, blank ones skipped, a blank line between.
  static QString join(const QList<NarrativeLine>& lines);

 private:
  QList<NarrativeLine> lines_;
};

VisitNarrative visitNarrative(const VisitRecord& record, const QList<VisitNote>& notes);
// The record's own narrative as a line of its author, until the author
// writes a narrative note.
std::optional<NarrativeLine> legacyNarrative(const VisitRecord& record, const QList<VisitNote>& liveNotes);
// The member's notes that reached a signed record after its signature
// (withdrawn there, to be added as addenda): changed after it, or set aside
// on this device because it came first; by writing time.
QList<VisitNote> linesAfterSignature(const VisitRecord& record, const QList<VisitNote>& notes,
                                     const std::optional<QString>& userId);

}  // namespace qiv

/*
 * Reduces a visit's notes to the ones that still stand, turns them into lines in time order and
 * renders those lines as text. visitNarrative drives this: it takes the record's own notes, passes
 * them through liveNotes and isNarrativeNote, adds the line from legacyNarrative, and hands the
 * result to the constructor, which sorts it. The text methods rely on that order and end in join.
 * linesAfterSignature stands apart and looks at deleted notes, which the narrative leaves out.
 */
#include "domain/wrapup/visit_narrative.h"

#include "domain/entities/visit_record.h"
#include "domain/wrapup/wrapup_caps.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

// Equal times fall back to the id, so the same notes read in the same order however they were
// loaded.
bool lineBefore(const NarrativeLine& a, const NarrativeLine& b) {
  if (a.writtenAt.isBefore(b.writtenAt)) return true;
  if (b.writtenAt.isBefore(a.writtenAt)) return false;
  return a.id < b.id;
}

}  // namespace

QList<VisitNote> liveNotes(const QList<VisitNote>& notes) {
  QSet<QString> replaced;
  // A deleted note replaces nothing, so deleting a replacement brings the older note back. A note
  // that is itself replaced still hides what it replaced: if B replaces A and C replaces B, only C
  // is live.
  for (const VisitNote& n : notes)
    if (!n.deleted)
      for (const QString& id : n.replaces) replaced.insert(id);
  QList<VisitNote> live;
  for (const VisitNote& n : notes)
    if (!n.deleted && !replaced.contains(n.id)) live.append(n);
  return live;
}

bool isNarrativeNote(const VisitNote& note) {
  if (note.body.trimmed().isEmpty()) return false;
  switch (note.kind) {
    case VisitNoteKind::narrative:
    case VisitNoteKind::message: return true;
    case VisitNoteKind::answer: return note.answerKey.isEmpty();
    case VisitNoteKind::digest:
    case VisitNoteKind::ask: return false;
  }
  return false;
}

VisitNarrative::VisitNarrative(QList<NarrativeLine> lines) : lines_(std::move(lines)) {
  std::stable_sort(lines_.begin(), lines_.end(), lineBefore);
}

QString VisitNarrative::join(const QList<NarrativeLine>& lines) {
  QStringList texts;
  for (const NarrativeLine& l : lines) {
    const QString t = l.text.trimmed();
    if (!t.isEmpty()) texts.append(t);
  }
  return texts.join(QStringLiteral("\n\n"));
}

QString VisitNarrative::signerText() const {
  QList<NarrativeLine> mine;
  for (const NarrativeLine& l : lines_)
    if (l.bySigner) mine.append(l);
  return join(mine);
}

QString VisitNarrative::staffText() const {
  QList<NarrativeLine> theirs;
  for (const NarrativeLine& l : lines_)
    if (!l.bySigner) theirs.append(l);
  return join(theirs);
}

QString VisitNarrative::packetText() const {
  const QString whole = text();
  // A text within the limit goes out unchanged, without a count; the selection below is for longer
  // ones.
  if (whole.size() <= kPacketLimit) return whole;
  QList<bool> kept(lines_.size(), false);
  QList<qsizetype> candidates;  // newest first
  for (qsizetype i = lines_.size() - 1; i >= 0; --i) {
    if (lines_[i].kind == VisitNoteKind::narrative) kept[i] = true;
    else candidates.append(i);
  }
  // Puts the chosen lines back into writing order, though they are picked newest first, and adds
  // the count of lines left out.
  const auto render = [this](const QList<bool>& set, qsizetype leftOut) {
    QList<NarrativeLine> shown;
    for (qsizetype i = 0; i < lines_.size(); ++i)
      if (set[i]) shown.append(lines_[i]);
    QString out = join(shown);
    if (leftOut != 0) out += QStringLiteral("\n\n(… ") + QString::number(leftOut) + u')';
    return out;
  };
  qsizetype leftOut = candidates.size();
  for (qsizetype i : candidates) {
    QList<bool> trial = kept;
    trial[i] = true;
    // The trial is measured with the count it would carry, so that suffix is inside the limit too.
    // The first line that does not fit ends the search, even if an older one is shorter. With 2000
    // units of narrative and others of 5000, 4000 and 6000, newest first, two fit (11004 units and
    // a 7-unit suffix) and the count reads 1.
    if (render(trial, leftOut - 1).size() > kPacketLimit) break;
    kept = trial;
    --leftOut;
  }
  // Narrative lines are kept without a size check, so they alone can pass the limit; this cut
  // holds it then.
  return WrapupCaps::firstUnits(render(kept, leftOut), kPacketLimit);
}

std::optional<NarrativeLine> legacyNarrative(const VisitRecord& record, const QList<VisitNote>& live) {
  const QString text = record.narrative.trimmed();
  if (text.isEmpty()) return std::nullopt;
  for (const VisitNote& n : live) {
    if (n.kind != VisitNoteKind::narrative) continue;
    // A record without an author gives way to a live narrative note by anyone; otherwise a
    // colleague's note leaves the record's own text standing.
    if (!record.createdBy || n.createdBy == record.createdBy) return std::nullopt;
  }
  // A createdAt of zero counts as unset, and the visit's own time places the line instead. With
  // bySigner set, the line goes to signerText.
  return NarrativeLine{
      .id = QStringLiteral("legacy:") + record.id,
      .text = text,
      .writtenAt = record.createdAt.microsecondsSinceEpoch() != 0 ? record.createdAt : record.occurredAt,
      .bySigner = true,
      .createdBy = record.createdBy,
      .kind = VisitNoteKind::narrative};
}

VisitNarrative visitNarrative(const VisitRecord& record, const QList<VisitNote>& notes) {
  QList<VisitNote> own;
  for (const VisitNote& n : notes)
    if (n.recordId == record.id) own.append(n);
  // Replacements are resolved among this record's notes, so a note of another record cannot hide
  // one here.
  const QList<VisitNote> live = liveNotes(own);
  QList<NarrativeLine> lines;
  for (const VisitNote& n : live) {
    if (!isNarrativeNote(n)) continue;
    lines.append({.id = n.id,
                  .text = n.body.trimmed(),
                  .writtenAt = n.writtenAt,
                  .bySigner = n.bySigner,
                  .createdBy = n.createdBy,
                  .kind = n.kind});
  }
  if (auto legacy = legacyNarrative(record, live)) lines.append(std::move(*legacy));
  return VisitNarrative(std::move(lines));
}

QList<VisitNote> linesAfterSignature(const VisitRecord& record, const QList<VisitNote>& notes,
                                     const std::optional<QString>& userId) {
  // All three are needed below: signedAt is dereferenced, and an empty userId would equal the
  // missing author of a note.
  if (!record.isSigned() || !record.signedAt || !userId) return {};
  QList<VisitNote> out;
  for (const VisitNote& n : notes) {
    if (n.recordId != record.id || !n.deleted || n.createdBy != userId || n.body.trimmed().isEmpty()) continue;
    // Set aside here because the signature came first, whatever the desks' clocks say.
    if (n.setAside || n.updatedAt.isAfter(*record.signedAt)) out.append(n);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const VisitNote& a, const VisitNote& b) { return a.writtenAt.isBefore(b.writtenAt); });
  return out;
}

}  // namespace qiv

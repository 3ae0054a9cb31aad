/*
 * Grades one row by who vouches for its words. Deletion, an open AI proposal and the signature are
 * settled first, in that order, and only a doctorSaid row of an unsigned record is traced back to
 * the notes. The trace looks for the row's quote in the note bodies and keeps the weightier grade
 * among the notes that hold it; trustLabel then turns a grade into screen text.
 */
#include "domain/wrapup/trust_tier.h"

#include "domain/wrapup/visit_narrative.h"

namespace qiv {
namespace {

// Only the dentist's own word and a colleague's note are ever weighed
// against each other: the dentist's wins.
int weightOf(TrustTier tier) { return tier == TrustTier::doctorUnsigned ? 2 : tier == TrustTier::staff ? 1 : 0; }

QString flattened(const QString& text) { return text.simplified().toLower(); }

}  // namespace

TrustTier trustOfRow(const ClinicalEntry& row, const QList<VisitNote>& notes, bool recordSigned) {
  if (row.deleted) return TrustTier::out;
  const bool fromAi = row.source == EntrySource::wrapupAi || row.source == EntrySource::dentalAi;
  // Tested before the signature, so a proposal still open in a signed record reads as ai, not as
  // out.
  if (fromAi && row.status == u"proposed") return TrustTier::ai;
  if (recordSigned) return row.isConfirmed() ? TrustTier::doctorConfirmed : TrustTier::out;
  if (row.source != EntrySource::doctorSaid) return TrustTier::doctorUnsigned;
  const QString quote = flattened(row.quote);
  // An empty quote is contained in any text, so without this exit the first counted note would
  // decide the grade.
  if (quote.isEmpty()) return TrustTier::doctorUnsigned;
  std::optional<TrustTier> tier;
  for (const VisitNote& note : liveNotes(notes)) {
    const bool counts = isNarrativeNote(note) || (note.kind == VisitNoteKind::answer && !note.answerKey.isEmpty());
    if (!counts || !flattened(note.body).contains(quote)) continue;
    const TrustTier found = note.bySigner ? TrustTier::doctorUnsigned : TrustTier::staff;
    if (!tier || weightOf(found) > weightOf(*tier)) tier = found;
  }
  return tier.value_or(TrustTier::doctorUnsigned);
}

QString trustLabel(TrustTier tier, bool fa) {
  switch (tier) {
    case TrustTier::doctorConfirmed:
      return fa ? QStringLiteral("تأییدشدهٔ دندان‌پزشک") : QStringLiteral("Dentist's confirmed");
    case TrustTier::doctorUnsigned:
      return fa ? QStringLiteral("گفتهٔ دندان‌پزشک، امضانشده")
                : QStringLiteral("Dentist's word, unsigned");
    case TrustTier::staff: return fa ? QStringLiteral("نوشتهٔ کارمند") : QStringLiteral("A colleague's note");
    case TrustTier::ai:
      return fa ? QStringLiteral("پیشنهاد هوش مصنوعی، تأییدنشده") : QStringLiteral("AI suggestion, unconfirmed");
    case TrustTier::out: return {};
  }
  return {};
}

}  // namespace qiv

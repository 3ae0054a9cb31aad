/*
 * Picks or builds the text that stands for a visit, and derives the smaller facts shown beside it.
 * visitDigest tries its sources in turn and returns at the first that has text, with the template
 * built from the rows as the last resort. A plan run's text is used only while digestBasis over
 * the present rows equals the value kept in the record's answers under "digest:basis", so both
 * must come from the same recipe. The functions work on what they are passed and change none of
 * it.
 */
#include "domain/wrapup/visit_digest.h"

#include "core/utils/digits.h"

#include "core/utils/json_as_text.h"
#include "domain/appointments/visit_rules.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_caps.h"
#include "domain/wrapup/wrapup_ids.h"

#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

const QString kEllipsis = QStringLiteral("…");

// Counts a surrogate pair as one, unlike QString::size(), so the budget in digestTemplate is in
// the same unit as kDigestLength.
qsizetype codePointCount(const QString& text) { return text.toUcs4().size(); }

QString itemSeparator(bool fa) { return fa ? QStringLiteral("، ") : QStringLiteral(", "); }

QString teethText(const ClinicalEntry& row, bool fa) {
  QStringList teeth;
  for (int t : row.subject.teeth) teeth.append(fa ? faDigits(QString::number(t)) : QString::number(t));
  return teeth.join(itemSeparator(fa));
}

QString withTeeth(const ClinicalEntry& row, bool fa) {
  return row.subject.teeth.isEmpty() ? row.text : row.text + u' ' + teethText(row, fa);
}

// A progress word not listed here, the empty one included, adds nothing to the line.
QString progressSuffix(const QString& progress, bool fa) {
  if (progress == u"done") return fa ? QStringLiteral(" (انجام شد)") : QStringLiteral(" (done)");
  if (progress == u"started") return fa ? QStringLiteral(" (شروع شد)") : QStringLiteral(" (started)");
  if (progress == u"not_done") return fa ? QStringLiteral(" (انجام نشد)") : QStringLiteral(" (not done)");
  return {};
}

QString outcomeLine(const std::optional<VisitOutcome>& outcome, bool fa) {
  if (!outcome) return {};
  switch (*outcome) {
    case VisitOutcome::done:
      return fa ? QStringLiteral("نتیجه: کار انجام شد") : QStringLiteral("Outcome: the work was done");
    case VisitOutcome::partial:
      return fa ? QStringLiteral("نتیجه: کار نیمه‌کاره ماند")
                : QStringLiteral("Outcome: left partly done");
    case VisitOutcome::notDone:
      return fa ? QStringLiteral("نتیجه: کار برنامه‌ریزی‌شده انجام نشد")
                : QStringLiteral("Outcome: the planned work was not done");
    case VisitOutcome::noClinicalWork:
      return fa ? QStringLiteral("نتیجه: کار درمانی نداشت") : QStringLiteral("Outcome: no treatment work");
  }
  return {};
}

// Blank items are dropped before joining, so no stray separators appear, and a heading with no
// items left gives an empty string that piece() skips.
QString part(const QString& word, const QStringList& items, bool fa) {
  QStringList kept;
  for (const QString& item : items) {
    const QString t = item.trimmed();
    if (!t.isEmpty()) kept.append(t);
  }
  return kept.isEmpty() ? QString() : word + QStringLiteral(": ") + kept.join(itemSeparator(fa));
}

// One line for a group of rows. A finding "Caries" and a procedure "Filling" with progress done,
// both on tooth 16 under the label "Pain", give "Pain — Found: Caries 16; Done: Filling 16
// (done)". Rows of other kinds are passed over, so the result can be empty although rows were
// given.
QString piece(const QList<ClinicalEntry>& rows, const QString& label, bool fa) {
  QStringList found, done, decided, prescribed;
  for (const ClinicalEntry& row : rows) {
    if (row.kind == u"finding" || row.kind == u"test" || row.kind == u"diagnosis") found.append(withTeeth(row, fa));
    else if (row.kind == u"procedure") done.append(withTeeth(row, fa) + progressSuffix(row.progress, fa));
    else if (row.kind == u"decision") decided.append(row.text);
    else if (row.kind == u"prescription") prescribed.append(row.text);
  }
  QStringList parts;
  for (const QString& p : {part(fa ? QStringLiteral("یافته") : QStringLiteral("Found"), found, fa),
                           part(fa ? QStringLiteral("کار") : QStringLiteral("Done"), done, fa),
                           part(fa ? QStringLiteral("تصمیم") : QStringLiteral("Decided"), decided, fa),
                           part(fa ? QStringLiteral("نسخه") : QStringLiteral("Prescribed"), prescribed, fa)}) {
    if (!p.isEmpty()) parts.append(p);
  }
  if (parts.isEmpty()) return {};
  const QString joined = parts.join(fa ? QStringLiteral("؛ ") : QStringLiteral("; "));
  return label.isEmpty() ? joined : label + QStringLiteral(" — ") + joined;
}

// The newest usable run of the stage, of the record when one is named.
const VisitWrapupRun* newestUsable(const QList<VisitWrapupRun>& runs, WrapupStage stage,
                                   const std::optional<QString>& recordId) {
  return latestUsableIn(runs, stage, recordId ? &*recordId : nullptr);
}

// A run whose output is no object, or lacks the key, reads as empty text, which callers treat as
// having no digest.
QString outputText(const VisitWrapupRun& run, const char* key) {
  if (!run.output.is_object()) return {};
  const auto it = run.output.find(key);
  return it == run.output.end() ? QString() : jsonAsText(*it).trimmed();
}

bool fromAi(const ClinicalEntry& row) {
  return row.source == EntrySource::wrapupAi || row.source == EntrySource::dentalAi;
}

VisitDigest templateDigest(bool fa, const QList<VisitNote>& notes, const VisitRecord& record,
                           const QList<ClinicalEntry>& rows, const QString& interviewLine, const QString& nextStep,
                           bool stale) {
  return {.text = digestTemplate(fa, visitNarrative(record, notes).text(), record, rows, interviewLine),
          .source = DigestSource::template_,
          .confirmed = record.isSigned(),
          .nextStep = nextStep,
          .stale = stale};
}

}  // namespace

// The ellipsis takes one of the allowed code points: at 800, a longer text keeps at most 799 and
// then "…". A limit below 1 gives an empty string, which digestTemplate relies on when its budget
// runs out.
QString digestCap(const QString& text, qsizetype max) {
  const QString t = text.trimmed();
  if (max < 1) return {};
  if (WrapupCaps::fits(t, max)) return t;
  return WrapupCaps::cut(t, max - 1) + kEllipsis;
}

QString digestTemplate(bool fa, const QString& narrativeText, const VisitRecord& record,
                       const QList<ClinicalEntry>& rows, const QString& interviewLine) {
  QList<ClinicalEntry> entries;
  // A signed record is told from its kept rows alone, while a draft shows its entry rows as they
  // stand, less the deleted ones.
  for (const ClinicalEntry& row : record.isSigned() ? keptRows(rows) : rows)
    if (row.section == EntrySection::entry && !row.deleted) entries.append(row);

  const QString line = interviewLine.trimmed();
  const QString complaint =
      line.isEmpty() ? QString()
                     : (fa ? QStringLiteral("شکایت") : QStringLiteral("Complaint")) + QStringLiteral(": ") + line;

  // Groups by problem, in the order they first occur.
  QList<std::pair<std::optional<QString>, QList<ClinicalEntry>>> groups;
  // A linear search keeps the order of first occurrence, which a hash would lose. Rows without a
  // problem share one group, whose key is the empty optional.
  for (const ClinicalEntry& row : entries) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == row.problemId; });
    if (it == groups.end()) groups.append({row.problemId, {row}});
    else it->second.append(row);
  }
  QStringList pieces;
  // The record's problem order decides the order of the lines. Each group is erased once used, so
  // that what remains below is just the rows with no problem or with one the record doesn't list;
  // those are merged into a single line without a title.
  for (const DraftProblem& problem : record.problems) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == problem.id; });
    if (it == groups.end()) continue;
    const QString p = piece(it->second, problem.title, fa);
    groups.erase(it);
    if (!p.isEmpty()) pieces.append(p);
  }
  QList<ClinicalEntry> rest;
  for (const auto& g : groups) rest.append(g.second);
  if (const QString p = piece(rest, QString(), fa); !p.isEmpty()) pieces.append(p);

  const QString outcome = outcomeLine(record.outcome, fa);
  if (pieces.isEmpty() && !narrativeText.trimmed().isEmpty()) {
    // Only the narrative is shortened, so that the outcome after it survives the final cap. Each
    // other line costs its length plus one for the line break: with a complaint of 30 and an
    // outcome of 20 code points, the narrative gets 800 - 31 - 21 = 748.
    qsizetype budget = kDigestLength;
    if (!complaint.isEmpty()) budget -= codePointCount(complaint) + 1;
    if (!outcome.isEmpty()) budget -= codePointCount(outcome) + 1;
    if (const QString n = digestCap(narrativeText, budget); !n.isEmpty()) pieces.append(n);
  }
  QStringList lines;
  if (!complaint.isEmpty()) lines.append(complaint);
  lines.append(pieces);
  if (!outcome.isEmpty()) lines.append(outcome);
  return digestCap(lines.join(u'\n'));
}

// The fields joined here are the only ones whose change makes an AI digest stale. Altering the
// recipe, even the order of the fields, would make a basis stored earlier stop matching. Sorting
// both lists keeps a mere reordering of rows or problems from doing the same.
QString digestBasis(const VisitRecord& record, const QList<ClinicalEntry>& rows) {
  QStringList rowTexts;
  for (const ClinicalEntry& row : keptRows(rows)) {
    if (row.section != EntrySection::entry) continue;
    rowTexts.append(QStringList{row.id, row.kind, row.text, row.progress, row.certainty, row.polarity}.join(u':'));
  }
  QStringList problemTexts;
  for (const DraftProblem& p : record.problems)
    problemTexts.append(QStringList{p.id, p.title, code(p.status)}.join(u':'));
  std::sort(rowTexts.begin(), rowTexts.end());
  std::sort(problemTexts.begin(), problemTexts.end());
  const QString outcome = record.outcome ? code(*record.outcome) : QString();
  return shortRef(QString(), rowTexts.join(u'|') + u'#' + outcome + u'#' + problemTexts.join(u'|'));
}

// The account stands only while what the run could have seen is still so. Three passes follow:
// rows the dentist has since acted on void it, changed or deleted older notes void it, and
// narrative written later is added below it.
std::optional<QString> assistSoFar(const QList<VisitNote>& notes, const VisitRecord& record,
                                   const QList<ClinicalEntry>& rows, const QList<VisitWrapupRun>& runs) {
  const auto run = newestUsable(runs, WrapupStage::assist, record.id);
  if (!run || !run->finishedAt) return std::nullopt;
  const QString text = outputText(*run, "visit_so_far");
  if (text.isEmpty()) return std::nullopt;
  const DateTime& finished = *run->finishedAt;
  for (const ClinicalEntry& row : rows) {
    if (row.recordId != record.id || !row.updatedAt.isAfter(finished)) continue;
    // A later update alone isn't enough, since rows can also change without the dentist. What
    // voids the account is an edited or manually entered row, a deleted row that didn't come from
    // AI, or an AI row now confirmed. An AI row that is merely still proposed, or was deleted
    // unedited, leaves it standing.
    if (row.edited || row.source == EntrySource::doctorManual || (row.deleted && !fromAi(row)) ||
        (row.isConfirmed() && fromAi(row)))
      return std::nullopt;
  }
  for (const VisitNote& note : notes) {
    if (note.recordId != record.id) continue;
    // A creation time at the epoch means none was recorded, so the writing time stands in for it.
    // Notes newer than the run are skipped here because they can't contradict it.
    const DateTime created = note.createdAt.microsecondsSinceEpoch() != 0 ? note.createdAt : note.writtenAt;
    if (created.isAfter(finished)) continue;
    if (note.deleted || note.updatedAt.isAfter(finished)) return std::nullopt;
  }
  QStringList lines{text};
  for (const VisitNote& note : liveNotes(notes)) {
    if (note.recordId == record.id && isNarrativeNote(note) && note.writtenAt.isAfter(finished))
      lines.append(note.body.trimmed());
  }
  return digestCap(lines.join(u'\n'));
}

VisitDigest visitDigest(bool fa, const QList<VisitNote>& notes, const VisitRecord& record,
                        const QList<ClinicalEntry>& rows, const QList<VisitWrapupRun>& runs,
                        const QString& interviewLine) {
  // Worked out before the source is chosen, because each return below carries the same next step.
  const QString nextStep = nextStepOf(rows, fa);
  if (record.isSigned()) {
    const QString stored = record.digest.trimmed();
    if (stored.isEmpty()) return templateDigest(fa, notes, record, rows, interviewLine, nextStep, false);
    return {.text = stored, .source = record.digestSource, .confirmed = true, .nextStep = nextStep};
  }
  std::optional<VisitNote> dentist;
  for (const VisitNote& note : liveNotes(notes)) {
    if (note.kind != VisitNoteKind::digest || note.recordId != record.id || note.body.trimmed().isEmpty()) continue;
    // The latest writing time wins; of two notes with equal times, the one earlier in the list is
    // kept.
    if (!dentist || note.writtenAt.isAfter(dentist->writtenAt)) dentist = note;
  }
  if (dentist) return {.text = dentist->body.trimmed(), .source = DigestSource::dentist, .nextStep = nextStep};

  // Unlike the assist lookup, this one names no record, so the choice rests on the runs the caller
  // passes.
  const auto plan = newestUsable(runs, WrapupStage::plan, std::nullopt);
  const QString aiText = plan ? outputText(*plan, "digest") : QString();
  if (!aiText.isEmpty()) {
    // A missing basis counts as a changed one. In both cases the AI text is withheld and the
    // template is returned marked stale, without falling through to the assist run.
    const auto basis = record.answers.choiceFor(u"digest:basis");
    if (basis && basis->choice == digestBasis(record, rows))
      return {.text = digestCap(aiText), .source = DigestSource::ai, .nextStep = nextStep};
    return templateDigest(fa, notes, record, rows, interviewLine, nextStep, true);
  }
  if (const auto soFar = assistSoFar(notes, record, rows, runs))
    return {.text = *soFar, .source = DigestSource::ai, .nextStep = nextStep};
  return templateDigest(fa, notes, record, rows, interviewLine, nextStep, false);
}

QString nextStepOf(const QList<ClinicalEntry>& rows, bool fa) {
  // Kept steps are consulted only when there are no treatment steps, and the first step of the
  // chosen list is the one named.
  QList<ClinicalEntry> steps = treatmentSteps(rows);
  if (steps.isEmpty()) steps = keptSteps(rows);
  if (steps.isEmpty()) return {};
  return (fa ? QStringLiteral("قدم بعد") : QStringLiteral("Next step")) + QStringLiteral(": ") +
         steps.first().text.trimmed();
}

QString digestWithAddendum(const QString& digest, const QString& line) {
  const QString l = line.trimmed();
  if (l.isEmpty()) return digest;
  if (digest.trimmed().isEmpty()) return l;
  // Only trailing space is stripped, so the addendum starts on the very next line and the digest's
  // own text and inner breaks stay as they were. The result isn't capped.
  QString head = digest;
  while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
  return head + u'\n' + l;
}

DateTime recordTime(const VisitRecord& record, const std::optional<DateTime>& appointmentStart) {
  if (record.isSigned() || record.kind == VisitRecordKind::between || !appointmentStart) return record.occurredAt;
  return *appointmentStart;
}

bool visitCounts(const VisitRecord& record, const std::optional<QString>& status, const DateTime& now,
                 const std::optional<DateTime>& start, const std::optional<QString>& visitStatus) {
  if (record.deleted) return false;
  // A known start decides by the appointment's state. Without an appointment, the record's own
  // time must not lie in the future. When there is an appointment but no start for it, only a
  // signature shows that the visit took place.
  if (start) return visitBegun(now, *start, visitStateOf(status, visitStatus));
  if (!record.appointmentId) return !record.occurredAt.isAfter(now);
  return record.isSigned();
}

std::optional<FoundRow> foundRowOf(const QString& key) {
  const QStringList parts = key.split(u':');
  if (parts.size() < 2 || parts[1].isEmpty()) return std::nullopt;
  // Only the first colon, or the first two for a test, separate fields; later ones belong to the
  // value. "test:cold:no:reply" gives test "cold" with result "no:reply", and "dx:a:b" gives the
  // diagnosis "a:b". A key with nothing after its first colon, such as "dx:", was already refused
  // above.
  const QStringList rest = parts.mid(1);
  if (parts[0] == u"test") {
    FoundRow row{.attrs = {{QStringLiteral("test"), rest[0]}}, .kind = QStringLiteral("test")};
    if (rest.size() >= 2) {
      const QString result = rest.mid(1).join(u':');
      if (!result.isEmpty()) row.attrs.append({QStringLiteral("result"), result});
    }
    return row;
  }
  if (parts[0] == u"dx")
    return FoundRow{.attrs = {{QStringLiteral("dx"), rest.join(u':')}}, .kind = QStringLiteral("diagnosis")};
  if (parts[0] == u"site") return FoundRow{.kind = QStringLiteral("finding"), .site = rest.join(u':')};
  return std::nullopt;
}

}  // namespace qiv

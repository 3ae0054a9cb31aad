/*
 * Writes the texts that outlast a visit: the four-part note, the one-line summary and the handover
 * per clinical problem. buildSoap sorts the kept rows by section and kind into bullet blocks and
 * joins them with interview facts, settled warnings and the narrative by author. buildSummary
 * works on rows its caller has already filtered, while buildHandover filters each signed record's
 * rows itself. The small helpers return empty text when they have nothing to say, and the builders
 * depend on that to leave out headings and separators.
 */
#include "domain/wrapup/visit_texts.h"

#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/wrapup/code_checks.h"
#include "domain/wrapup/kept_rows.h"
#include "domain/wrapup/visit_narrative.h"
#include "domain/wrapup/wrapup_caps.h"
#include "domain/wrapup/wrapup_facts.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace qiv {
namespace {

QString soapSeparator(bool fa) { return fa ? QStringLiteral("، ") : QStringLiteral(", "); }

// In the note's own digits: a Persian note reads its teeth in Persian digits.
QString soapTeeth(const QList<int>& teeth, bool fa) {
  QStringList parts;
  for (int t : teeth) parts.append(QString::number(t));
  return MoneyContext(fa).localDigits(parts.join(soapSeparator(fa)));
}

// Certainty is left out here; callers that want it add certaintySuffix behind this phrase.
QString rowPhrase(const ClinicalEntry& row, bool fa) {
  QString phrase = row.text;
  if (!row.subject.teeth.isEmpty()) phrase = soapTeeth(row.subject.teeth, fa) + QStringLiteral(": ") + phrase;
  if (row.polarity == u"absent") phrase += QStringLiteral(" (") + pick(fa, "absent", "ندارد") + u')';
  return phrase;
}

// Blank lines get no bullet, so a list of nothing but blanks gives an empty text and joinBlocks
// then drops the whole block.
QString bulletBlock(const QList<QString>& lines) {
  QStringList out;
  for (const QString& line : lines)
    if (!line.trimmed().isEmpty()) out.append(QStringLiteral("• ") + line);
  return out.join(u'\n');
}

QString headed(const QString& heading, const QString& body) { return heading + QStringLiteral(":\n") + body; }

// Skipping empty blocks keeps separators from doubling or standing at either end.
QString joinBlocks(const QList<QString>& blocks, const QString& separator) {
  QStringList kept;
  for (const QString& b : blocks)
    if (!b.isEmpty()) kept.append(b);
  return kept.join(separator);
}

QString progressWord(const QString& progress, bool fa) {
  if (progress == u"done") return pick(fa, "done", "انجام شد");
  if (progress == u"started") return pick(fa, "started", "شروع شد");
  if (progress == u"not_done") return pick(fa, "not done", "انجام نشد");
  return {};
}

QString certaintySuffix(const QString& certainty, bool fa) {
  if (certainty == u"provisional") return pick(fa, " (provisional)", " (احتمالی)");
  if (certainty == u"differential") return pick(fa, " (differential)", " (افتراقی)");
  if (certainty == u"ruled_out") return pick(fa, " (ruled out)", " (رد شد)");
  return {};
}

// Finished work gets no mark in the summary, unlike in progressWord, where "done" has its own
// word.
QString summarySuffix(const QString& progress, bool fa) {
  if (progress == u"started") return pick(fa, " (started)", " (شروع شد)");
  if (progress == u"not_done") return pick(fa, " (not done)", " (انجام نشد)");
  return {};
}

bool kindIn(const ClinicalEntry& row, std::initializer_list<const char16_t*> kinds) {
  for (const char16_t* k : kinds)
    if (row.kind == QStringView(k)) return true;
  return false;
}

// Work and diagnoses of a group of rows, else its first finding; with the
// label in front when there is one.
QString summaryPiece(const QList<ClinicalEntry>& rows, const QString& label, bool fa) {
  QStringList items;
  for (const ClinicalEntry& r : rows)
    if (r.kind == u"procedure") items.append(r.text + summarySuffix(r.progress, fa));
  // Diagnoses come in a second pass so that work stands first whatever the row order. A ruled-out
  // diagnosis adds nothing, so a group with no other work or diagnosis falls through to its
  // finding.
  for (const ClinicalEntry& r : rows)
    if (r.kind == u"diagnosis" && r.certainty != u"ruled_out") items.append(r.text);
  if (items.isEmpty()) {
    for (const ClinicalEntry& r : rows) {
      if (r.kind == u"finding") {
        items.append(r.text);
        break;
      }
    }
  }
  // A label alone is no piece: a group with only history rows, for instance, yields nothing and
  // the callers skip it.
  if (items.isEmpty()) return {};
  const QString piece = items.join(soapSeparator(fa));
  return label.isEmpty() ? piece : label + QStringLiteral(": ") + piece;
}

// Sort key for buildHandover; the lower rank comes first.
int statusRank(ProblemStatus status) {
  switch (status) {
    case ProblemStatus::active: return 0;
    case ProblemStatus::monitoring: return 1;
    case ProblemStatus::resolved: return 2;
  }
  return 0;
}

QList<ClinicalEntry> keptCare(const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& r : keptRows(rows))
    if (r.section == EntrySection::care) out.append(r);
  return out;
}

// The narrative's lines by author, each under its author's name: the
// signer's as the dentist's narrative, every other author's as written by her.
struct AuthoredBlocks {
  // Bare text, because buildSoap heads it in a visit's plan but not in a note between visits. The
  // texts in `others` already carry their headings.
  QString signer;
  QList<QString> others;
};

AuthoredBlocks authoredBlocks(bool fa, const VisitNarrative& narrative, const NarrativeAuthors& authors) {
  AuthoredBlocks out;
  // Without a known signer the lines can only be split by their bySigner flag, and all staff lines
  // share one heading.
  if (!authors.signerId) {
    out.signer = narrative.signerText();
    const QString staff = narrative.staffText();
    if (!staff.isEmpty()) out.others.append(headed(pick(fa, "Written by staff", "نوشتهٔ کارمند"), staff));
    return out;
  }
  QList<NarrativeLine> mine;
  // QHash keeps no order of its own, so this list remembers the authors in the order their first
  // lines appear.
  QList<std::optional<QString>> order;
  QHash<QString, QList<NarrativeLine>> byAuthor;
  QList<NarrativeLine> unknown;
  for (const NarrativeLine& line : narrative.lines()) {
    // signerId is set at this point, so a line without an author cannot match it and goes to
    // `unknown`.
    if (line.createdBy == authors.signerId) {
      mine.append(line);
    } else if (!line.createdBy) {
      unknown.append(line);
    } else {
      if (!byAuthor.contains(*line.createdBy)) order.append(line.createdBy);
      byAuthor[*line.createdBy].append(line);
    }
  }
  out.signer = VisitNarrative::join(mine);
  for (const std::optional<QString>& id : order) {
    const QString text = VisitNarrative::join(byAuthor.value(*id));
    if (text.isEmpty()) continue;
    const QString name = authors.names.value(*id).trimmed();
    // An author missing from the names map, or with a blank name, gets the general heading, still
    // in a block of their own. Lines with no author id share one block at the end.
    out.others.append(headed(name.isEmpty() ? pick(fa, "Written by a colleague", "نوشتهٔ یک همکار")
                                            : pick(fa, "Written by ", "نوشتهٔ ") + name,
                             text));
  }
  if (const QString text = VisitNarrative::join(unknown); !text.isEmpty())
    out.others.append(headed(pick(fa, "Written by a colleague", "نوشتهٔ یک همکار"), text));
  return out;
}

}  // namespace

// Gives, for example, "36: Caries (provisional)". The assessment in buildSoap joins the same two
// parts for its diagnoses, so the two places have to change together.
QString signedRowPhrase(const ClinicalEntry& row, bool fa) {
  return rowPhrase(row, fa) + certaintySuffix(row.certainty, fa);
}

SoapTexts buildSoap(bool fa, const WrapupFacts& facts, const VisitNarrative& narrative, const VisitRecord& record,
                    const QList<ClinicalEntry>& rows, const NarrativeAuthors& authors) {
  // Everything below reads `kept`, or `entries` drawn from it, so rows that keptRows drops reach
  // no part of the note.
  const QList<ClinicalEntry> kept = keptRows(rows);
  QList<ClinicalEntry> entries;
  for (const ClinicalEntry& r : kept)
    if (r.section == EntrySection::entry) entries.append(r);

  QList<QString> plain;
  QList<QString> aiWords;
  for (const WrapupInterviewFact& f : facts.shownInterviewFacts()) {
    // As the Background reads it: the answer, with the interview it was told
    // in when several stand.
    QString line = facts.factLine(f, fa);
    if (const QString in = facts.interviewOf(f, fa); !line.isEmpty() && !in.isEmpty())
      line += QStringLiteral(" (") + in + u')';
    (f.inAiWords ? aiWords : plain).append(line);
  }
  for (const ClinicalEntry& r : entries)
    if (kindIn(r, {u"history", u"patient_factor"})) plain.append(rowPhrase(r, fa));
  const QString aiBlock = bulletBlock(aiWords);
  SoapTexts soap;
  // The heading for the AI's words is added only over a block that has lines; otherwise it would
  // stand alone in the note.
  soap.subjective = joinBlocks(
      {bulletBlock(plain),
       aiBlock.isEmpty()
           ? QString()
           : headed(pick(fa, "From the interview, in the AI's words", "از مصاحبه، به بیان هوش مصنوعی"), aiBlock)},
      QStringLiteral("\n"));

  QList<QString> objective;
  for (const ClinicalEntry& r : entries)
    if (kindIn(r, {u"finding", u"test"})) objective.append(rowPhrase(r, fa));
  soap.objective = bulletBlock(objective);

  QList<QString> assessment;
  // Ruled-out diagnoses stay in the note, marked by their suffix, while the summary leaves them
  // out. The problems' titles follow as lines of their own.
  for (const ClinicalEntry& r : entries)
    if (r.kind == u"diagnosis") assessment.append(rowPhrase(r, fa) + certaintySuffix(r.certainty, fa));
  for (const DraftProblem& p : record.problems)
    if (!p.title.isEmpty()) assessment.append(p.title);
  soap.assessment = bulletBlock(assessment);

  QList<QString> plan;
  for (const ClinicalEntry& r : entries) {
    if (r.kind != u"procedure") continue;
    // A started filling on tooth 36 with the reason "no time" reads "36: Filling — started (no
    // time)".
    QString line = rowPhrase(r, fa) + QStringLiteral(" — ") + progressWord(r.progress, fa);
    const QString reason = r.attrValue(u"reason");
    if (!reason.isEmpty()) line += QStringLiteral(" (") + reason + u')';
    plan.append(line);
  }
  for (const ClinicalEntry& r : entries)
    if (kindIn(r, {u"prescription", u"decision", u"communication", u"incident", u"rationale"}))
      plan.append(rowPhrase(r, fa));
  // A red warning the dentist went past (a prescription against a recorded
  // allergy) is the record's, with the reason given.
  for (const WrapupWarning& w : codeChecks(fa, facts, kept, record.problems, {})) {
    // The warnings are computed again from the kept rows, so a stored choice whose warning no
    // longer arises adds no line. The reason is read through `choice` below, which relies on
    // redSettled turning down a missing choice.
    const std::optional<WarningChoice> choice = record.answers.choiceFor(w.id);
    if (w.level != WarningLevel::red || !redSettled(choice)) continue;
    plan.append(pick(fa, "Continued knowingly", "آگاهانه ادامه داده شد") + QStringLiteral(": ") + w.text +
                (fa ? QStringLiteral(" — دلیل: ") : QStringLiteral(" — reason: ")) + choice->reason.trimmed());
  }
  for (const ClinicalEntry& r : kept)
    if (r.section == EntrySection::steps) plan.append(pick(fa, "Next step", "قدم بعد") + QStringLiteral(": ") + r.text);
  for (const ClinicalEntry& r : kept)
    if (r.section == EntrySection::followUps)
      plan.append(pick(fa, "Follow-up", "پیگیری") + QStringLiteral(": ") + r.text);
  for (const ClinicalEntry& r : kept) {
    if (r.section != EntrySection::care) continue;
    // A line of what the patient was told says which it is: an instruction,
    // what to expect, or a reason to call the clinic.
    QString label;
    // Kind is tested before source, so a template row that is a reason to call gets the call label
    // and not the one for standard instructions.
    if (r.kind == u"call" || r.kind == u"warning_sign") label = pick(fa, "Call the clinic if", "تماس با مطب اگر");
    else if (r.kind == u"expectation") label = pick(fa, "What to expect", "آنچه انتظار می‌رود");
    else if (r.source == EntrySource::template_) label = pick(fa, "Standard instructions", "دستور استاندارد");
    else label = pick(fa, "Told the patient", "به بیمار");
    plan.append(label + QStringLiteral(": ") + r.text);
  }
  const AuthoredBlocks blocks = authoredBlocks(fa, narrative, authors);
  const QString others = joinBlocks(blocks.others, QStringLiteral("\n\n"));
  if (record.kind == VisitRecordKind::between) {
    // A note between visits (a call, a message) is the account of what was
    // said, in the writer's own words: it heads nothing and is no visit's plan.
    soap.subjective = joinBlocks({soap.subjective, blocks.signer, others}, QStringLiteral("\n\n"));
    // Rows that belong to the plan are still listed there; only the narrative moves to the
    // subjective part.
    soap.plan = bulletBlock(plan);
    return soap;
  }
  soap.plan = joinBlocks(
      {bulletBlock(plan),
       blocks.signer.isEmpty() ? QString() : headed(pick(fa, "Dentist's narrative", "روایت پزشک"), blocks.signer),
       others},
      QStringLiteral("\n\n"));
  return soap;
}

QString buildSummary(bool fa, const QString& narrativeText, const QList<DraftProblem>& problems,
                     const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> entries;
  for (const ClinicalEntry& r : rows)
    if (r.section == EntrySection::entry) entries.append(r);

  QStringList pieces;
  QSet<QString> problemIds;
  // The ids are gathered first so that a row pointing to a problem outside this list is still
  // found below and grouped by its teeth instead of being lost.
  for (const DraftProblem& p : problems) problemIds.insert(p.id);
  for (const DraftProblem& p : problems) {
    QList<ClinicalEntry> own;
    for (const ClinicalEntry& r : entries)
      if (r.problemId == p.id) own.append(r);
    if (own.isEmpty()) continue;
    // A problem on tooth 36 with a started "Filling" and the diagnosis "Caries" gives "36: Filling
    // (started), Caries"; without teeth, the title takes the place of the number.
    const QString label = p.subject.teeth.isEmpty() ? p.title : soapTeeth(p.subject.teeth, fa);
    const QString piece = summaryPiece(own, label, fa);
    if (!piece.isEmpty()) pieces.append(piece);
  }
  // The rows of no problem, grouped by their teeth in the order first met.
  QList<std::pair<QString, QList<ClinicalEntry>>> groups;
  for (const ClinicalEntry& r : entries) {
    if (r.problemId && problemIds.contains(*r.problemId)) continue;
    // The label is also the grouping key. Rows without teeth therefore form one group, and the
    // order of teeth counts: 36, 37 and 37, 36 are two groups.
    const QString label = soapTeeth(r.subject.teeth, fa);
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == label; });
    if (it == groups.end()) {
      groups.append({label, {r}});
    } else {
      it->second.append(r);
    }
  }
  for (const auto& [label, group] : groups) {
    const QString piece = summaryPiece(group, label, fa);
    if (!piece.isEmpty()) pieces.append(piece);
  }
  QString summary = pieces.join(fa ? QStringLiteral("؛ ") : QStringLiteral(" · "));
  // Reached when no row gave a piece; the first line with text in the narrative stands in, and
  // with no such line the summary stays empty.
  if (summary.isEmpty()) {
    for (const QString& line : narrativeText.split(u'\n')) {
      if (!line.trimmed().isEmpty()) {
        summary = line.trimmed();
        break;
      }
    }
  }
  // The cut leaves one unit for the ellipsis: 299 units and the sign make 300. A summary of
  // exactly 300 is left alone.
  if (summary.size() > kSummaryLength) summary = WrapupCaps::firstUnits(summary, kSummaryLength - 1) + u'…';
  return summary;
}

QList<HandoverProblem> buildHandover(const QList<ClinicalProblem>& problems, const QList<VisitRecord>& records,
                                     const QHash<QString, QList<ClinicalEntry>>& entriesByRecord) {
  QList<VisitRecord> signedRecords;
  for (const VisitRecord& r : records)
    if (r.isSigned() && !r.deleted) signedRecords.append(r);
  // Newest first. The order of visits and decisions, and the choice of next step and follow-ups
  // below, all depend on this sort.
  std::stable_sort(signedRecords.begin(), signedRecords.end(),
                   [](const VisitRecord& a, const VisitRecord& b) { return b.occurredAt.isBefore(a.occurredAt); });
  QList<ClinicalProblem> ordered = problems;
  std::stable_sort(ordered.begin(), ordered.end(), [](const ClinicalProblem& a, const ClinicalProblem& b) {
    return statusRank(a.status) < statusRank(b.status);
  });

  QHash<QString, QList<ClinicalEntry>> keptByRecord;
  // Filtered once per record here, because the loop below goes through the records again for every
  // problem. A record without an entry in the map gets an empty list.
  for (const VisitRecord& r : signedRecords) keptByRecord.insert(r.id, keptRows(entriesByRecord.value(r.id)));

  QList<HandoverProblem> out;
  for (const ClinicalProblem& problem : ordered) {
    HandoverProblem h{.problem = problem};
    for (const VisitRecord& record : signedRecords) {
      QList<ClinicalEntry> own;
      for (const ClinicalEntry& e : keptByRecord.value(record.id))
        if (e.problemId == problem.id) own.append(e);
      // A record can name the problem by its own id or through a draft problem matched to it.
      // Either is enough to list the visit, even when no kept row belongs to the problem.
      const bool named = std::any_of(record.problems.begin(), record.problems.end(), [&](const DraftProblem& p) {
        return p.id == problem.id || p.match == problem.id;
      });
      if (own.isEmpty() && !named) continue;
      h.visits.append({record.occurredAt, record.digest.trimmed(), record.outcome, record.signedBy, record.summary});
      // The newest visit with a step sets this, from its first step row; older visits are asked
      // only while it is still empty.
      if (h.nextStep.isEmpty()) {
        for (const ClinicalEntry& e : own) {
          if (e.section == EntrySection::steps) {
            h.nextStep = e.text;
            break;
          }
        }
      }
      // All follow-ups of one visit are taken together, and older visits then add none, so the
      // list never mixes visits.
      if (h.stillOpen.isEmpty()) {
        for (const ClinicalEntry& e : own)
          if (e.section == EntrySection::followUps) h.stillOpen.append(e.text);
      }
      // Unlike the two fields above, decisions and incidents are gathered from every listed visit.
      for (const ClinicalEntry& e : own)
        if (kindIn(e, {u"decision", u"incident"})) h.decisions.append(e.text);
    }
    // A problem that no signed visit touched is still added, with no visits, so the result matches
    // the given problems one for one.
    out.append(std::move(h));
  }
  return out;
}

// A narrower pick than sheetLines: both start from keptCare, but this one leaves out instructions
// and other kinds of care rows.
QList<ClinicalEntry> visitCare(const QList<ClinicalEntry>& rows) {
  QList<ClinicalEntry> out;
  for (const ClinicalEntry& r : keptCare(rows))
    if (kindIn(r, {u"expectation", u"warning_sign"})) out.append(r);
  return out;
}

QList<ClinicalEntry> sheetLines(const QList<ClinicalEntry>& rows) { return keptCare(rows); }

}  // namespace qiv

/*
 * Returns trimmed copies of records, entries, problems and notes and leaves the argument as it
 * was. Texts are shortened by cut, lists lose trailing items through fit, and the answers go
 * through both steps in that order. Fields without a cap are passed on unchanged.
 */
#include "domain/wrapup/wrapup_caps.h"

#include <algorithm>

namespace qiv {
namespace {

// The UTF-16 index after `count` code points (a valid surrogate pair is one
// code point; a lone surrogate counts alone), or the text's size.
qsizetype indexAfter(QStringView text, qsizetype count) {
  qsizetype i = 0;
  for (qsizetype n = 0; n < count && i < text.size(); ++n) {
    // The bounds test comes before the look at the next unit, so a text ending in a high surrogate
    // is not read past its end.
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    i += pair ? 2 : 1;
  }
  return i;
}

// Steps exactly as indexAfter does, so fits and cut agree on every text.
qsizetype codePoints(QStringView text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++n) {
    const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
    i += pair ? 2 : 1;
  }
  return n;
}

QString encodeTeethList(const QList<int>& teeth) { return ClinicalSubject::encodeTeeth(teeth); }

QList<QString> fitTexts(const QList<QString>& texts, qsizetype cap) {
  return WrapupCaps::fit<QString>(texts, cap, encodeStringList);
}

constexpr qsizetype kAnswers = 180000;
constexpr qsizetype kAnswerPart = 6000;

}  // namespace

QString WrapupCaps::firstUnits(const QString& text, qsizetype limit) {
  if (text.size() <= limit) return text;
  qsizetype end = std::max<qsizetype>(limit, 0);
  // Reading text[end] is within bounds because the text is longer than the limit here. For a
  // letter followed by an emoji and a limit of 2, the end moves back to 1 and the letter alone is
  // kept.
  if (end > 0 && text[end - 1].isHighSurrogate() && text[end].isLowSurrogate()) --end;
  return text.left(end);
}

QString WrapupCaps::cut(const QString& text, qsizetype cap) {
  // A text never has more code points than units, so this settles most short texts without
  // counting. Three emoji under a cap of 4 have 6 units, go on to the count, and still come back
  // whole.
  if (text.size() <= cap) return text;
  const qsizetype end = indexAfter(text, cap);
  return end >= text.size() ? text : text.left(end);
}

bool WrapupCaps::fits(QStringView text, qsizetype cap) { return text.size() <= cap || codePoints(text) <= cap; }

ClinicalSubject WrapupCaps::subject(const ClinicalSubject& subject) {
  ClinicalSubject out = subject;
  out.site = cut(subject.site, 80);
  // The cap is on the length of the encoded list, not on the number of teeth.
  out.teeth = fit<int>(subject.teeth, 400, encodeTeethList);
  return out;
}

// Long parts are shortened first, so that whole answers are dropped only if that was not enough.
WrapupAnswers WrapupCaps::answers(const WrapupAnswers& answers) {
  if (fits(answers.encode(), kAnswers)) return answers;
  WrapupAnswers out = answers;
  for (QuestionAnswer& a : out.questions) a.detail = cut(a.detail, kAnswerPart);
  for (WarningChoice& w : out.warnings) w.reason = cut(w.reason, kAnswerPart);
  for (TreePick& p : out.tree) p.value = cut(p.value, kAnswerPart);
  while (!fits(out.encode(), kAnswers) && !(out.questions.isEmpty() && out.warnings.isEmpty())) {
    // The longer list loses its last item, and on a tie the warnings do: 3 questions and 2
    // warnings become 2 and 2, then 2 and 1. Tree picks are shortened but not dropped.
    if (out.warnings.size() < out.questions.size()) out.questions.removeLast();
    else out.warnings.removeLast();
  }
  return out;
}

VisitRecord WrapupCaps::record(const VisitRecord& record) {
  VisitRecord out = record;
  out.sourceNote = cut(record.sourceNote, 2000);
  out.visitKind = cut(record.visitKind, 40);
  out.quickOutcome = cut(record.quickOutcome, 40);
  out.narrative = cut(record.narrative, 12000);
  out.catalogVersion = cut(record.catalogVersion, 80);
  out.summary = cut(record.summary, kSummary);
  out.digest = cut(record.digest, kDigest);
  // Titles are cut before the list is fitted, so one overlong title does not cost other problems
  // their place.
  for (DraftProblem& p : out.problems) p.title = cut(p.title, 600);
  out.problems = fit<DraftProblem>(out.problems, 60000, DraftProblem::encodeList);
  out.answers = answers(record.answers);
  // An absent recall stays absent; a present one is moved into range, 0 to 1 and 200 to 120.
  if (out.recallMonths) out.recallMonths = std::clamp(*out.recallMonths, 1, 120);
  return out;
}

ClinicalEntry WrapupCaps::entry(const ClinicalEntry& entry) {
  ClinicalEntry out = entry;
  out.attr = cut(entry.attr, 80);
  out.subject = subject(entry.subject);
  out.text = cut(entry.text, 6000);
  out.quote = cut(entry.quote, 2000);
  out.attrs =
      fit<EntryAttr>(entry.attrs, 8000, [](const QList<EntryAttr>& list) { return EntryAttr::encodeList(list); });
  out.about = cut(entry.about, 200);
  out.links = fitTexts(entry.links, 4000);
  out.cites = fitTexts(entry.cites, 4000);
  out.why = cut(entry.why, 500);
  out.inDays = std::clamp(entry.inDays, 0, 730);
  return out;
}

ClinicalProblem WrapupCaps::problem(const ClinicalProblem& problem) {
  ClinicalProblem out = problem;
  out.title = cut(problem.title, 600);
  out.subject = subject(problem.subject);
  out.links = fitTexts(problem.links, 4000);
  return out;
}

VisitNote NoteCaps::note(const VisitNote& note) {
  VisitNote out = note;
  out.body = WrapupCaps::cut(note.body, kBody);
  out.requestId = WrapupCaps::cut(note.requestId, 200);
  out.answerKey = WrapupCaps::cut(note.answerKey, 80);
  out.teeth = WrapupCaps::fit<int>(note.teeth, kTeeth, encodeTeethList);
  out.replaces = fitTexts(note.replaces, 4000);
  return out;
}

}  // namespace qiv

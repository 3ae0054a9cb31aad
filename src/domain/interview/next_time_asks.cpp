/*
 * Gathers the questions left for the next interview from interview items, signed record entries
 * and visit notes, and works out which are still open. openAsks brings the three sources into one
 * Candidate list, sorts it by time, then drops what was answered or repeated. An answer is tied to
 * its ask by id through its attr, and to asks with the same wording through askKey. withCheckWords
 * can then reword the open asks from the checks book. nextTimeQuestion builds an item that
 * openAsks picks up again.
 */
#include "domain/interview/next_time_asks.h"

#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/interview/next_checks.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace qiv {

namespace {

// The final dot separates answers from questions: an item with the plain attr "next.ask" is a
// question and does not match.
constexpr QStringView kAnswerPrefix = u"next.ask.";

struct Candidate {
  DateTime at;
  std::optional<QString> check;
  QString id;
  int ord = 0;
  std::vector<int> teeth;
  QString text;
};

// Applies to questions and answers alike, so rejecting or erasing an answer can open its ask
// again.
bool counts(const InterviewItem& item) { return !item.tombstone && item.status != ItemStatus::rejected; }

}  // namespace

std::optional<QString> nextAskIdOf(const QString& attr) {
  if (!attr.startsWith(kAnswerPrefix)) return std::nullopt;
  return attr.mid(kAnswerPrefix.size());
}

QString askKey(const QString& text) {
  static const QRegularExpression trailing(QStringLiteral(R"([\s?؟.!…]+$)"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression blanks(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption);
  QString key = text.toLower();
  // Removes the zero-width non-joiner, then maps Arabic yeh and kaf to their Persian forms, so the
  // same word typed on either keyboard gives one key.
  key.remove(QChar(0x200C));
  key.replace(QChar(0x064A), QChar(0x06CC));
  key.replace(QChar(0x0643), QChar(0x06A9));
  // End marks go together with the blanks around them, so "Any pain?" and "any  pain ؟" both
  // become "any pain".
  key.remove(trailing);
  key.replace(blanks, QStringLiteral(" "));
  return key.trimmed();
}

std::vector<NextAsk> openAsks(const std::vector<InterviewItem>& items, const QList<ClinicalEntry>& signedRows,
                              const QList<VisitNote>& stream) {
  // Latest answer time for each ask id; an ask may have been answered more than once.
  QHash<QString, DateTime> answeredAt;
  for (const InterviewItem& item : items) {
    if (!counts(item)) continue;
    const std::optional<QString> id = nextAskIdOf(item.attr);
    if (!id) continue;
    const auto it = answeredAt.find(*id);
    if (it == answeredAt.end()) answeredAt.insert(*id, item.recordedAt);
    else if (item.recordedAt.isAfter(*it)) *it = item.recordedAt;
  }

  std::vector<Candidate> candidates;
  for (const InterviewItem& item : items)
    if (item.attr == u"next.ask" && item.kind == InterviewItemKind::question && counts(item) &&
        !item.text.trimmed().isEmpty())
      candidates.push_back({item.createdAt, std::nullopt, item.id, 0, {}, item.text.trimmed()});
  for (const ClinicalEntry& e : signedRows) {
    if (e.section != EntrySection::asks || e.deleted || e.status != u"confirmed" || e.text.trimmed().isEmpty())
      continue;
    // The first "check:" link decides; the 6 skips that prefix.
    std::optional<QString> check;
    for (const QString& link : e.links)
      if (link.startsWith(u"check:")) {
        check = link.mid(6);
        break;
      }
    // A time of zero milliseconds is taken as not set. The creation time is preferred, then the
    // last change, and an entry with neither gets a fixed early date that sorts it among the
    // oldest.
    const DateTime at = e.createdAt.millisecondsSinceEpoch() != 0   ? e.createdAt
                        : e.updatedAt.millisecondsSinceEpoch() != 0 ? e.updatedAt
                                                                    : DateTime::local(1970, 1, 1);
    candidates.push_back(
        {at, check, e.id, e.ord, std::vector<int>(e.subject.teeth.begin(), e.subject.teeth.end()), e.text.trimmed()});
  }
  for (const VisitNote& n : stream)
    if (n.kind == VisitNoteKind::ask && !n.deleted && !n.body.trimmed().isEmpty())
      candidates.push_back({n.writtenAt, std::nullopt, n.id, 0, {}, n.body.trimmed()});
  // The order matters below, where the first open ask of a wording is the one kept. Entry order
  // and then id settle equal times, so the result does not depend on the input order.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (!a.at.isAtSameMomentAs(b.at)) return a.at.isBefore(b.at);
    if (a.ord != b.ord) return a.ord < b.ord;
    return a.id < b.id;
  });

  // Carries answers over from ids to wordings, so answering one ask can also close its twins from
  // other sources.
  QHash<QString, DateTime> answeredByKey;
  for (const Candidate& c : candidates) {
    const auto at = answeredAt.constFind(c.id);
    if (at == answeredAt.cend()) continue;
    const QString key = askKey(c.text);
    const auto it = answeredByKey.find(key);
    if (it == answeredByKey.end()) answeredByKey.insert(key, *at);
    else if (at->isAfter(*it)) *it = *at;
  }
  std::vector<NextAsk> open;
  QSet<QString> taken;
  for (const Candidate& c : candidates) {
    if (answeredAt.contains(c.id)) continue;
    const QString key = askKey(c.text);
    const auto answered = answeredByKey.constFind(key);
    // An answer closes asks of the same wording left up to that moment. If one is answered on 5
    // May, a twin from 3 May is closed too, but one left on 7 May stays open.
    if (answered != answeredByKey.cend() && !answered->isBefore(c.at)) continue;
    if (taken.contains(key)) continue;
    // Marked only after the answered tests, so a closed ask does not hide a later open one with
    // the same words.
    taken.insert(key);
    open.push_back(NextAsk{c.id, c.text, c.check, c.teeth, {}, QString(), QString()});
  }
  return open;
}

std::vector<NextAsk> withCheckWords(const std::vector<NextAsk>& asks, const std::optional<NextChecksBook>& book,
                                    bool fa) {
  std::vector<NextAsk> out;
  out.reserve(asks.size());
  for (const NextAsk& ask : asks) {
    // Without a book, a check id or a match in the book, the ask goes through with the dentist's
    // own words.
    const NextCheck* check = book && ask.check ? book->check(*ask.check) : nullptr;
    if (!check) {
      out.push_back(ask);
      continue;
    }
    // The id is kept, since the answer's attr is built on it and openAsks needs it to close the
    // ask.
    out.push_back(NextAsk{ask.id, book->question(*check, fa, ask.teeth), ask.check, ask.teeth,
                          book->options(*check, fa), check->hint, fa ? book->moreFa : book->moreEn});
  }
  return out;
}

InterviewItem nextTimeQuestion(const QString& id, const Interview& interview, const DateTime& at, const QString& text) {
  InterviewItem item;
  item.id = id;
  item.interviewId = interview.id;
  item.patientId = interview.patientId;
  item.kind = InterviewItemKind::question;
  // openAsks looks for exactly this attr together with the question kind, so changing either would
  // lose the question.
  item.attr = QStringLiteral("next.ask");
  item.category = QStringLiteral("dentist_asks");
  item.attrKind = AttrKind::state;
  item.value = Json{{"nextTime", true}};
  item.text = text.trimmed();
  item.polarity = Polarity::present;
  item.weight = 2;
  item.source = ItemSource::dentist;
  // openAsks dates the question by createdAt when it compares it with answers.
  item.recordedAt = item.createdAt = item.updatedAt = at;
  return item;
}

}  // namespace qiv

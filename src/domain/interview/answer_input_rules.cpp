/*
 * Computes the next answer from the current one and a single input event, without changing what it
 * was given. The input first asks which tiles to offer and which to show as chosen, then passes a
 * tap or the edited text and gets back a whole new answer. Whether the write-in box is open is the
 * caller's state: it comes in as `writing`, and a tap hands back its new value. Rules on which
 * questions take a write-in, and on exclusive options, come from AnswerRules.
 */
#include "domain/interview/answer_input_rules.h"

#include "core/utils/digits.h"
#include "domain/interview/answer_rules.h"

#include <algorithm>

namespace qiv {

namespace {

struct Preset {
  const char* id;
  const char16_t* en;
  const char16_t* fa;
};

// The id is what a tap stores in the answer; the two texts are only shown. Changing an id would
// therefore cut stored answers off from their tile, while a text can change freely. The tiles
// appear in table order.
constexpr Preset kDates[] = {
    {"today", u"Today", u"امروز"},
    {"yesterday", u"Yesterday", u"دیروز"},
    {"days", u"A few days ago", u"چند روز پیش"},
    {"week", u"About a week ago", u"حدود یک هفته پیش"},
    {"month", u"About a month ago", u"حدود یک ماه پیش"},
    {"longer", u"Longer ago", u"بیشتر"},
};
constexpr Preset kTeeth[] = {
    {"upper_right", u"Upper right, back", u"بالا، سمت راست، عقب"},
    {"upper_front", u"Upper front", u"بالا، جلو"},
    {"upper_left", u"Upper left, back", u"بالا، سمت چپ، عقب"},
    {"lower_right", u"Lower right, back", u"پایین، سمت راست، عقب"},
    {"lower_front", u"Lower front", u"پایین، جلو"},
    {"lower_left", u"Lower left, back", u"پایین، سمت چپ، عقب"},
    {"unsure", u"I'm not sure exactly where", u"دقیقاً نمی‌دانم کجا"},
};
constexpr Preset kPlaces[] = {
    {"lip", u"Lip", u"لب"},
    {"cheek", u"Inside the cheek", u"داخل گونه"},
    {"tongue", u"Tongue", u"زبان"},
    {"floor", u"Under the tongue", u"زیر زبان"},
    {"palate", u"Roof of the mouth", u"سقف دهان"},
    {"gum", u"Gum", u"لثه"},
    {"unsure", u"I'm not sure exactly where", u"دقیقاً نمی‌دانم کجا"},
};

// The table's length is deduced from the array, so a row can be added without a count to update.
// No preset is exclusive.
template <size_t N>
std::vector<InterviewOption> presets(const Preset (&table)[N], bool fa) {
  std::vector<InterviewOption> out;
  for (const Preset& p : table) out.push_back({QString::fromLatin1(p.id), QString::fromUtf16(fa ? p.fa : p.en), false});
  return out;
}

bool has(const std::vector<QString>& ids, const QString& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

std::vector<InterviewOption> AnswerInputRules::optionsFor(const InterviewQuestion& question, bool fa) {
  std::vector<InterviewOption> out = question.options;
  // A question's own options win over the presets. A choice question without options gets no
  // presets and so offers the write-in tile alone.
  if (out.empty()) {
    if (question.type == QuestionType::date) out = presets(kDates, fa);
    else if (question.type == QuestionType::tooth) out = presets(kTeeth, fa);
    else if (question.type == QuestionType::location) out = presets(kPlaces, fa);
  }
  if (AnswerRules::offersWriteIn(question))
    out.push_back({QString::fromLatin1(kWriteIn),
                   fa ? QStringLiteral("چیز دیگری (بنویسید)") : QStringLiteral("Something else (write it)"), false});
  return out;
}

// The box shows when it was just opened or when the stored answer already holds the write-in, as
// after coming back to a page. A general answer hides it in both cases.
bool AnswerInputRules::writeInShown(const InterviewQuestion& question, const InterviewAnswer& answer, bool writing) {
  return AnswerRules::offersWriteIn(question) && !answer.general &&
         (writing || has(answer.selected, QString::fromLatin1(kWriteIn)));
}

// The write-in is taken out of the stored ids and put back last if its box is shown, so an open
// box counts as chosen before a word is typed.
std::vector<QString> AnswerInputRules::shownChosen(const InterviewQuestion& question, const InterviewAnswer& answer,
                                                   bool writing) {
  const QString writeIn = QString::fromLatin1(kWriteIn);
  std::vector<QString> out;
  for (const QString& id : answer.selected)
    if (id != writeIn) out.push_back(id);
  if (writeInShown(question, answer, writing)) out.push_back(writeIn);
  return out;
}

AnswerInputRules::Choice AnswerInputRules::tap(const InterviewQuestion& question, const InterviewAnswer& answer,
                                               bool writing, const QString& id) {
  const QString writeIn = QString::fromLatin1(kWriteIn);
  // A multi question toggles against what is shown, not what is stored: with "a" stored and the
  // box open, tapping the write-in tile closes the box and leaves "a". Other types take the tapped
  // id alone, so tapping the chosen tile again does not clear it.
  const std::vector<QString> chosen =
      question.type == QuestionType::multi
          ? AnswerRules::toggleMulti(question, shownChosen(question, answer, writing), id)
          : std::vector<QString>{id};
  Choice out;
  out.writing = has(chosen, writeIn);
  InterviewAnswer::Changes c;
  c.selected = chosen;
  c.clearGeneral = true;
  // Dropping the write-in drops its words.
  c.clearText = !has(chosen, writeIn) && has(answer.selected, writeIn);
  out.answer = answer.with(c);
  return out;
}

// These fixed ids become condition keys in AnswerRules, so a follow-up with `when` set to "yes"
// opens on this answer.
InterviewAnswer AnswerInputRules::yesNo(const InterviewAnswer& answer, bool yes) {
  InterviewAnswer::Changes c;
  c.selected = std::vector<QString>{yes ? QStringLiteral("yes") : QStringLiteral("no")};
  c.clearGeneral = true;
  return answer.with(c);
}

// The value is stored as given, without a range check; the caller keeps it on the scale.
InterviewAnswer AnswerInputRules::scaled(const InterviewAnswer& answer, int value) {
  InterviewAnswer::Changes c;
  c.number = AnswerNumber(qint64(value));
  c.clearGeneral = true;
  return answer.with(c);
}

InterviewAnswer AnswerInputRules::typedNumber(const InterviewAnswer& answer, const QString& text) {
  const QString plain = latinDigits(text.trimmed());
  bool whole = false;
  // The integer reading is tried first, so "12" is stored as a whole number and "1.5" as a double.
  // Digits are made Latin before that, since these conversions would not read Persian ones.
  const qint64 n = plain.toLongLong(&whole);
  bool real = false;
  const double d = whole ? 0.0 : plain.toDouble(&real);
  InterviewAnswer::Changes c;
  // Only a plain decimal number: "1,5" and "1e3" are no answer here.
  const bool plainNumber =
      !plain.isEmpty() && std::all_of(plain.begin(), plain.end(), [](QChar ch) { return ch.isDigit() || ch == u'.'; });
  // A sign fails the character test, so "-3" clears the number. "1.2.3" passes that test but
  // parses neither way, and clears it too.
  if (plainNumber && whole) {
    c.number = AnswerNumber(n);
    c.clearGeneral = true;
  } else if (plainNumber && real) {
    c.number = AnswerNumber(d);
    c.clearGeneral = true;
  } else {
    c.clearNumber = true;
  }
  return answer.with(c);
}

InterviewAnswer AnswerInputRules::typedText(const InterviewAnswer& answer, const QString& text) {
  InterviewAnswer::Changes c;
  // Blank text clears the words but leaves a general answer standing; other text is stored
  // untrimmed, so spaces survive while typing goes on.
  if (text.trimmed().isEmpty()) {
    c.clearText = true;
  } else {
    c.text = text;
    c.clearGeneral = true;
  }
  return answer.with(c);
}

InterviewAnswer AnswerInputRules::typedWriteIn(const InterviewQuestion& question, const InterviewAnswer& answer,
                                               const QString& text) {
  const QString writeIn = QString::fromLatin1(kWriteIn);
  InterviewAnswer::Changes c;
  // Typing selects the write-in by itself: beside the other choices in a multi question, in place
  // of them otherwise. The words are stored even when empty, so emptying the box does not unselect
  // the tile.
  if (question.type == QuestionType::multi) {
    std::vector<QString> selected = answer.selected;
    if (!has(selected, writeIn)) selected.push_back(writeIn);
    c.selected = selected;
  } else {
    c.selected = std::vector<QString>{writeIn};
  }
  c.text = text;
  c.clearGeneral = true;
  return answer.with(c);
}

}  // namespace qiv

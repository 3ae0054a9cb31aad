// The template editor's rules: the changed test, both languages filled, and
// the template a save stores.

#include "domain/forms/form_template_editing.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// The opened template used below. It is inactive so that a save which reset the flag would be
// noticed, and it has one optional question whose required mark can be flipped.
FormTemplate builtInHistory() {
  FormTemplate t;
  t.id = FormTemplate::builtInId(QStringLiteral("medical_history"));
  t.code = QStringLiteral("medical_history");
  t.category = FormCategory::admission;
  t.titleEn = QStringLiteral("Medical history");
  t.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
  t.requiresSignature = true;
  t.active = false;
  FormFieldDef q;
  q.key = QStringLiteral("smoker");
  q.type = FormFieldType::yesNo;
  t.fields = {q};
  return t;
}

TEST(TemplateEditing, BothLanguages) {
  // Each side is trimmed first, and a side left empty then takes the other's text. When both are
  // blank, both stay empty.
  const std::tuple<QString, QString, QString, QString> cases[] = {
      {" Intake ", "", "Intake", "Intake"},
      {"", QStringLiteral(u" پذیرش "), QStringLiteral(u"پذیرش"), QStringLiteral(u"پذیرش")},
      {"Intake", QStringLiteral(u"پذیرش"), "Intake", QStringLiteral(u"پذیرش")},
      {"  ", "", "", ""},
  };
  for (const auto& [en, fa, wantEn, wantFa] : cases) {
    const auto [gotEn, gotFa] = bothLanguages(en, fa);
    EXPECT_EQ(gotEn, wantEn);
    EXPECT_EQ(gotFa, wantFa);
  }
}

TEST(TemplateEditing, WhatCountsAsAChange) {
  const FormTemplate opened = builtInHistory();
  // The edits are a separate copy, so changing them leaves the opened template intact for the
  // comparison.
  TemplateEdits e = TemplateEdits::of(opened);
  EXPECT_FALSE(templateEditsChanged(opened, e));
  e.titleEn += u' ';  // a trailing space is no change
  EXPECT_FALSE(templateEditsChanged(opened, e));
  e.requiresSignature = false;
  EXPECT_TRUE(templateEditsChanged(opened, e));
  e.requiresSignature = true;  // turned back: unchanged again
  EXPECT_FALSE(templateEditsChanged(opened, e));
  e.descriptionFa = QStringLiteral(u"توضیح");
  EXPECT_TRUE(templateEditsChanged(opened, e));
  // Starts again from the opened template, so that the description changed above can't be what
  // makes the next check pass.
  e = TemplateEdits::of(opened);
  e.fields[0].required = true;
  EXPECT_TRUE(templateEditsChanged(opened, e));
  e = TemplateEdits::of(opened);
  e.category = FormCategory::clinical;
  EXPECT_TRUE(templateEditsChanged(opened, e));
}

TEST(TemplateEditing, ABuiltInsFirstSaveBecomesTheClinicsVersion) {
  const FormTemplate opened = builtInHistory();
  TemplateEdits e = TemplateEdits::of(opened);
  e.titleEn.clear();
  e.titleFa = QStringLiteral(u"سابقه");
  // The draft settles the texts, while templateToSave below decides the id, the built-in mark and
  // the creation time.
  const FormTemplate draft = templateDraft(opened, e);
  EXPECT_EQ(draft.titleEn, QStringLiteral(u"سابقه"));  // only the Persian title: both sides carry it
  const DateTime now = DateTime::local(2025, 1, 2, 9, 0);
  // The id of a first save is the clinic's id, a colon and the built-in id. The time is passed in,
  // so createdAt can be compared exactly.
  const FormTemplate saved = templateToSave(opened, draft, QStringLiteral("clinic-1"), now);
  EXPECT_EQ(saved.id, "clinic-1:builtin:medical_history");
  EXPECT_TRUE(saved.builtIn);
  EXPECT_FALSE(saved.active);  // the opened template's flag
  EXPECT_EQ(saved.createdAt, now);

  // The clinic's version, or a form of its own, keeps its id, mark and creation time.
  FormTemplate own = saved;
  // Earlier than the time of the save, so that a kept creation time can be told from a new one.
  own.createdAt = DateTime::local(2024, 6, 1, 8, 0);
  const FormTemplate again =
      templateToSave(own, templateDraft(own, TemplateEdits::of(own)), QStringLiteral("clinic-1"), now);
  // The clinic prefix is not added a second time when a version that already has it is saved
  // again.
  EXPECT_EQ(again.id, own.id);
  EXPECT_TRUE(again.builtIn);
  EXPECT_EQ(again.createdAt, own.createdAt);
  FormTemplate clinic = own;
  clinic.id = QStringLiteral("t-own");
  clinic.code = QStringLiteral("own");
  clinic.builtIn = false;
  // The clinic id "c" must leave no trace in the result, as a form that did not come from the
  // library keeps its plain id.
  const FormTemplate kept =
      templateToSave(clinic, templateDraft(clinic, TemplateEdits::of(clinic)), QStringLiteral("c"), now);
  EXPECT_EQ(kept.id, "t-own");
  EXPECT_FALSE(kept.builtIn);
}

// A minimal question with its key as the English label and no Persian label.
FormFieldDef question(const char* key, FormFieldType type = FormFieldType::shortText) {
  FormFieldDef f;
  f.key = QString::fromLatin1(key);
  f.type = type;
  f.labelEn = f.key;
  return f;
}

// Keeps the list's order, so comparing the result checks positions as well as names.
QStringList keysOf(const QList<FormFieldDef>& fields) {
  QStringList keys;
  for (const auto& f : fields) keys << f.key;
  return keys;
}

// Runs of spaces, punctuation and underscores become one underscore, and those at the ends go: "
// __Pain  level__ " gives "pain_level". A field key may be cut shorter than an option value made
// from the same text. Text with no usable letters falls back to "field" or "option_1", and a taken
// name gets the next free number, starting at 2.
TEST(TemplateEditing, KeysAndValuesComeFromTheEnglishText) {
  const QSet<QString> none;
  const struct {
    QString label;
    // Handed to both functions, so one row can hold the taken names for a key and for a value.
    QSet<QString> taken;
    const char* key;
    const char* value;
  } cases[] = {
      {QStringLiteral("What is your date of birth?"), none, "what_is_your_date_of", "what_is_your_date_of_birth"},
      {QStringLiteral("What is your date of birth?"),
       {QStringLiteral("what_is_your_date_of")},
       "what_is_your_date_of_2",
       "what_is_your_date_of_birth"},
      {QStringLiteral(u"تاریخ تولد"), none, "field", "option_1"},
      {QStringLiteral(u"تاریخ تولد"), {QStringLiteral("field"), QStringLiteral("option_1")}, "field_2", "option_2"},
      {QStringLiteral("Once a week!"), none, "once_a_week", "once_a_week"},
      {QStringLiteral("Once a week!"), {QStringLiteral("once_a_week")}, "once_a_week_2", "once_a_week_2"},
      {QStringLiteral("?!"), none, "field", "option_1"},
      {QStringLiteral("  __Pain  level__ "), none, "pain_level", "pain_level"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label.toStdString());
    EXPECT_EQ(fieldKeyFor(c.label, c.taken), c.key);
    EXPECT_EQ(optionValueFor(c.label, c.taken), c.value);
  }
}

TEST(TemplateEditing, RepeatedAndEmptyOptionValuesAreMadeDistinct) {
  const QList<FormFieldOption> options{{"a", "A", ""}, {"", "?", ""}, {"a", "A", ""}, {"a_2", "B", ""}};
  QStringList values;
  for (const auto& o : withDistinctOptionValues(options)) values << o.value;
  // The first "a" stays, and the empty value is named by the fallback because "?" gives no
  // letters. The second "a" can't become "a_2", which a later option already holds, so it gets
  // "a_3". Values further down the list must therefore be known before an earlier one is renamed.
  EXPECT_EQ(values, QStringList({"a", "option_1", "a_3", "a_2"}));

  FormFieldDef choice = question("visit", FormFieldType::choice);
  choice.options = options;
  FormFieldDef text = question("note");
  text.options = options;  // left as it is: only choice questions are repaired
  const auto repaired = withDistinctChoiceValues({choice, text});
  EXPECT_EQ(repaired[0].options[2].value, "a_3");
  EXPECT_EQ(repaired[1].options, options);
}

// The restored question gets its old key back, and a question that took the key meanwhile is
// renamed. The new name is built from the key without its number: a clash on "pain_2" tries "pain"
// first, then goes on to "pain_3" if "pain" is in use. For "_7" nothing would remain without the
// number, so the whole key serves as the base and gives "_7_2".
TEST(TemplateEditing, ARestoredQuestionKeepsItsKeyAndTheNewerOneGivesWay) {
  const struct {
    const char* name;
    QList<FormFieldDef> fields;
    // Position at which the restored question goes back in; 7 on a list of one puts it at the end.
    qsizetype index;
    const char* restored;
    QStringList want;
  } cases[] = {
      {"back in its place",
       {question("a"), question("b"), question("d"), question("e")},
       2,
       "c",
       {"a", "b", "c", "d", "e"}},
      {"an index past the end appends", {question("a")}, 7, "b", {"a", "b"}},
      {"the newer pain becomes pain_2", {question("pain"), question("x")}, 0, "pain", {"pain", "pain_2", "x"}},
      {"or pain_3 when pain_2 is taken",
       {question("pain_2"), question("pain")},
       1,
       "pain",
       {"pain_2", "pain", "pain_3"}},
      {"a clash on pain_2 takes pain", {question("pain_2")}, 0, "pain_2", {"pain_2", "pain"}},
      {"else pain_3", {question("pain"), question("pain_2")}, 0, "pain_2", {"pain_2", "pain", "pain_3"}},
      {"a key of digits alone stays its base", {question("_7")}, 0, "_7", {"_7", "_7_2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keysOf(withFieldRestored(c.fields, c.index, question(c.restored))), c.want);
  }
}

// The arguments are the edits, the question being edited or nullopt for a new one, and the keys
// already taken. The result carries either a problem or a finished field. One set of edits is
// reused throughout, so values set early on still apply in later steps.
TEST(TemplateEditing, FinishingAQuestionDropsWhatItsTypeDoesNotUse) {
  QuestionEdits e;
  e.labelEn = QStringLiteral("  ");
  // Blanks alone count as no text, as the labels are trimmed.
  EXPECT_EQ(finishQuestion(e, std::nullopt, {}).problem, QuestionProblem::noText);

  e.labelEn = QStringLiteral("How often?");
  e.type = FormFieldType::choice;
  e.options = {{"", "Weekly", ""}};
  // One choice is too few; the same edits pass once a second is added, even with the same label.
  EXPECT_EQ(finishQuestion(e, std::nullopt, {}).problem, QuestionProblem::tooFewChoices);
  e.options << FormFieldOption{"", "Weekly", ""};
  e.required = true;
  e.prefill = QStringLiteral("patient.phone");
  const FinishedQuestion choice = finishQuestion(e, std::nullopt, {QStringLiteral("how_often")});
  // Stops here if no field came back, because the lines below dereference it.
  ASSERT_TRUE(choice.field);
  EXPECT_EQ(choice.field->key, "how_often_2");
  EXPECT_EQ(choice.field->labelFa, "How often?");  // one language fills both
  // Both choices are labelled "Weekly" with no value of their own, so the first becomes "weekly"
  // and the second needs a number.
  EXPECT_EQ(choice.field->options[1].value, "weekly_2");

  // A choice turned into a short answer drops its choices; a heading or a
  // text to read is never required nor filled in.
  e.type = FormFieldType::shortText;
  EXPECT_TRUE(finishQuestion(e, std::nullopt, {}).field->options.isEmpty());
  for (const FormFieldType t : {FormFieldType::section, FormFieldType::statement}) {
    e.type = t;
    // The edits still have required set and a phone prefill, so finding neither here shows that
    // finishing removed them.
    const auto f = finishQuestion(e, std::nullopt, {}).field;
    EXPECT_FALSE(f->required);
    EXPECT_TRUE(f->prefill.isEmpty());
  }
  // An edited question keeps its key whatever its text says now.
  e.labelFa = QStringLiteral(u"چند وقت یک بار؟");
  e.labelEn.clear();
  // Persian text alone yields a fallback key in the naming test above, so "frequency" can only
  // come from the question passed in. Keeping it matters because answers are stored under the key.
  EXPECT_EQ(finishQuestion(e, question("frequency"), {}).field->key, "frequency");
  EXPECT_EQ(finishQuestion(e, std::nullopt, {}).field->labelEn, QStringLiteral(u"چند وقت یک بار؟"));
}

}  // namespace
}  // namespace qiv::test

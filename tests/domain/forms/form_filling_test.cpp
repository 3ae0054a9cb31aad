// The filling rules as tables of cases: what counts as answered, what keeps a
// form from completion, the ratio, the signer, the plain text of answers, the
// stored date, grouping, and a draft brought onto a changed template.

#include "domain/forms/form_filling.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// Makes a question whose two labels equal its key, so a test that needs a label change has to make
// it itself.
FormFieldDef field(FormFieldType type, const QString& key = QStringLiteral("q"), bool required = false,
                   QList<FormFieldOption> options = {}) {
  FormFieldDef f;
  f.key = key;
  f.type = type;
  f.labelEn = key;
  f.labelFa = key;
  f.required = required;
  f.options = std::move(options);
  return f;
}

// The order red, blue, green matters: a refreshed draft lists multiple choices in option order.
// Blue has no Persian label, which exercises the fallback to the stored value.
const QList<FormFieldOption> kColours{{QStringLiteral("red"), QStringLiteral("Red"), QStringLiteral(u"قرمز")},
                                      {QStringLiteral("blue"), QStringLiteral("Blue"), QString()},
                                      {QStringLiteral("green"), QStringLiteral("Green"), QStringLiteral(u"سبز")}};

struct AnsweredCase {
  FormFieldType type;
  Json value;
  bool answered;
};

// Sections and statements ask nothing and count as answered even with null. For the rest the JSON
// type matters: false answers a yes/no question but not an acknowledgement, and the strings "yes"
// and "true" answer neither. A date counts once it has text, whether or not it can be parsed.
TEST(FormFilling, WhatCountsAsAnswered) {
  using T = FormFieldType;
  const AnsweredCase cases[] = {
      {T::section, nullptr, true},
      {T::statement, nullptr, true},
      {T::shortText, nullptr, false},
      {T::shortText, "  ", false},
      {T::shortText, " a ", true},
      {T::shortText, 0, true},  // not text: answered
      {T::longText, "", false},
      {T::date, "2024-05-01", true},
      {T::date, "not a date", true},
      {T::choice, "red", true},
      {T::choice, " ", false},
      {T::number, "  ", false},
      {T::number, 0, true},
      {T::number, "12", true},
      {T::number, true, false},
      {T::yesNo, false, true},
      {T::yesNo, "yes", false},
      {T::multiChoice, Json::array(), false},
      {T::multiChoice, Json::array({"red"}), true},
      {T::multiChoice, "red", false},
      {T::acknowledge, true, true},
      {T::acknowledge, false, false},
      {T::acknowledge, "true", false},
  };
  for (const AnsweredCase& c : cases)
    EXPECT_EQ(isAnswered(field(c.type), c.value), c.answered) << code(c.type).toStdString() << " " << c.value.dump();
}

TEST(FormFilling, MissingAndRatio) {
  using T = FormFieldType;
  // Section and statement are marked required to show that they neither block completion nor enter
  // the ratio. That leaves four questions to count: smoker, agree, note and age.
  const QList<FormFieldDef> fields{field(T::section, "s", true),    field(T::statement, "st", true),
                                   field(T::yesNo, "smoker", true), field(T::acknowledge, "agree", true),
                                   field(T::shortText, "note"),     field(T::number, "age")};
  Json answers{{"smoker", false}, {"agree", false}, {"note", "ok"}};
  const auto missing = missingRequired(fields, answers);
  ASSERT_EQ(missing.size(), 1);
  EXPECT_EQ(missing.first().key, "agree");
  // Answered are smoker (false is an answer) and note; agree is false and age is absent, hence 2
  // of 4.
  EXPECT_DOUBLE_EQ(completionRatio(fields, answers), 2.0 / 4.0);
  answers["agree"] = true;
  EXPECT_TRUE(missingRequired(fields, answers).isEmpty());
  EXPECT_DOUBLE_EQ(completionRatio(fields, answers), 3.0 / 4.0);  // complete below 1

  // With no questions at all the ratio is defined as 1, not a division of zero by zero.
  const QList<FormFieldDef> readOnly{field(T::section, "s"), field(T::statement, "st")};
  EXPECT_DOUBLE_EQ(completionRatio(readOnly, Json::object()), 1.0);
  EXPECT_TRUE(missingRequired(readOnly, Json::object()).isEmpty());
  EXPECT_DOUBLE_EQ(completionRatio({field(T::shortText, "a"), field(T::shortText, "b")}, Json{{"a", "x"}}), 0.5);
}

// Each half is tested without the other: a relation with a blank name is no signer, and neither is
// a name once the relation is reset.
TEST(FormFilling, SignerNeedsANameAndARelation) {
  FormSubmission s;
  EXPECT_FALSE(hasSigner(s));
  s.signerName = QStringLiteral("   ");
  s.signerRelation = FormSignerRelation::parent;
  EXPECT_FALSE(hasSigner(s));
  s.signerName = QStringLiteral("Sara");
  EXPECT_TRUE(hasSigner(s));
  s.signerRelation.reset();
  EXPECT_FALSE(hasSigner(s));
}

struct RenderCase {
  FormFieldDef def;
  Json value;
  bool persian;
  QString text;
};

TEST(FormFilling, AnswersAsPlainText) {
  using T = FormFieldType;
  // Prints the day of the month, so the expected text shows that the stored date was parsed and
  // handed to the callback.
  const auto day = [](const DateTime& d) { return QStringLiteral("day %1").arg(d.day()); };
  // A value of the wrong JSON type renders as empty text, for instance "true" for a yes/no
  // question. A choice missing from the options shows its stored value, so violet stays visible.
  // Empty entries in a multiple choice are skipped without leaving a separator behind, and the
  // Persian list is joined with the Persian comma.
  const RenderCase cases[] = {
      {field(T::shortText), nullptr, false, ""},
      {field(T::section), "x", false, ""},
      {field(T::shortText), "  ۱۲ apples ", false, QStringLiteral(u"۱۲ apples")},
      {field(T::number), 12.5, false, "12.5"},
      {field(T::date), "2024-05-07", false, "day 7"},
      {field(T::date), "2024-05-07T10:30:00", false, "day 7"},
      {field(T::date), "someday", false, ""},
      {field(T::yesNo), true, true, QStringLiteral(u"بله")},
      {field(T::yesNo), false, false, "No"},
      {field(T::yesNo), "true", false, ""},
      {field(T::choice, "c", false, kColours), "red", true, QStringLiteral(u"قرمز")},
      {field(T::choice, "c", false, kColours), "blue", true, "blue"},  // empty label: the value
      {field(T::choice, "c", false, kColours), "violet", false, "violet"},
      {field(T::multiChoice, "c", false, kColours), Json::array({"red", "violet"}), false, "Red, violet"},
      {field(T::multiChoice, "c", false, kColours), Json::array({"red", "", "green"}), true,
       QStringLiteral(u"قرمز، سبز")},
      {field(T::multiChoice, "c", false, kColours), "red", false, ""},
      {field(T::acknowledge), true, false, "Agreed"},
      {field(T::acknowledge), true, true, QStringLiteral(u"تأیید شد")},
      {field(T::acknowledge), "true", false, ""},
  };
  for (const RenderCase& c : cases) EXPECT_EQ(renderAnswer(c.def, c.value, c.persian, day), c.text) << c.value.dump();
}

TEST(FormFilling, StoredDates) {
  EXPECT_EQ(parseIsoDate(Json("2024-05-01")), DateTime::local(2024, 5, 1));
  EXPECT_EQ(parseIsoDate(Json(" 2024-05-01 ")), DateTime::local(2024, 5, 1));
  // Only the presence of a value is checked: this text names a moment in UTC, and its local day
  // can vary with the time zone of the machine.
  EXPECT_TRUE(parseIsoDate(Json("2024-05-01T08:00:00Z")).has_value());
  // Only strings are read as dates. The number 20240501 looks like one but is refused, as is an
  // array holding a valid date.
  for (const Json& none : {Json(), Json(""), Json("May"), Json(20240501), Json(true), Json::array({"2024-05-01"})})
    EXPECT_FALSE(parseIsoDate(none)) << none.dump();
}

FormTemplate tpl(const QString& id, FormCategory category) {
  FormTemplate t;
  t.id = id;
  t.code = id;
  t.category = category;
  return t;
}

// Her answers over the form as it stands: each she gave that the other side
// left as she was shown it is hers, every other stands as the other side left it.
TEST(FormFilling, AnswersLaidOverTheFormAsItStands) {
  // Three states of one form: was is what she was shown, mine what she gave, fresh what is stored
  // now. Comparing mine and fresh against was tells who changed an answer; comparing them only
  // with each other could not.
  const Json was = Json{{"phone", "0912 1"}, {"payer", "Tamin"}, {"smokes", false}};
  const Json mine = Json{{"phone", "0912 1"}, {"payer", "Dana"}, {"email", "sara@example.test"}, {"smokes", false}};
  const Json fresh = Json{{"phone", "0912 2"}, {"payer", "Tamin"}, {"smokes", true}, {"fasting", "since 8"}};
  QStringList there;
  const Json over = answersOver(was, mine, fresh, &there);
  EXPECT_EQ(over.value("phone", Json()), Json("0912 2")) << "theirs: she left it alone";
  EXPECT_EQ(over.value("payer", Json()), Json("Dana")) << "hers: they left it alone";
  EXPECT_EQ(over.value("email", Json()), Json("sara@example.test")) << "hers: a new answer";
  EXPECT_EQ(over.value("smokes", Json()), Json(true));
  EXPECT_EQ(over.value("fasting", Json()), Json("since 8")) << "theirs: a new answer";
  // Sorted first so that the check does not depend on the order in which the keys are reported.
  // The list holds the answers where the other side's change stands; payer and email, which are
  // hers, are not in it.
  there.sort();
  EXPECT_EQ(there, (QStringList{"fasting", "phone", "smokes"}));
  // Both changed one answer: theirs stands. One she cleared goes; rows that are no object read as none.
  EXPECT_EQ(answersOver(was, Json{{"phone", "0912 3"}}, fresh).value("phone", Json()), Json("0912 2"));
  // Here fresh equals was, so the missing payer can only mean that she cleared it, and the old
  // value must not come back.
  EXPECT_FALSE(answersOver(was, Json{{"phone", "0912 1"}, {"smokes", false}}, was).contains("payer"));
  EXPECT_EQ(answersOver(Json(), Json{{"payer", "Dana"}}, Json("broken")), (Json{{"payer", "Dana"}}));
}

// A and C share a category but are separated by B. They still form one group, placed first because
// A came first, and keep their order inside it.
TEST(FormFilling, GroupsByCategoryInTheOrderFirstMet) {
  const auto groups = groupByCategory(
      {tpl("A", FormCategory::consent), tpl("B", FormCategory::admission), tpl("C", FormCategory::consent)});
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, FormCategory::consent);
  ASSERT_EQ(groups[0].second.size(), 2);
  EXPECT_EQ(groups[0].second[1].id, "C");
  EXPECT_EQ(groups[1].first, FormCategory::admission);
  EXPECT_TRUE(groupByCategory({}).empty());
}

// Holds a template and a draft made from it, so refreshing without a change has nothing to do.
// Each test copies the template, alters the copy and refreshes the draft against it. The answers
// for many include violet, which is no option, and are out of option order, so it shows whether
// the answers were carried over as they are or fitted to the questions again.
class DraftRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    current_.id = QStringLiteral("builtin:medical");
    current_.code = QStringLiteral("medical");
    current_.titleEn = QStringLiteral("Medical history");
    current_.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
    current_.category = FormCategory::admission;
    current_.fields = {field(FormFieldType::shortText, "name"), field(FormFieldType::acknowledge, "agree"),
                       field(FormFieldType::choice, "colour", false, kColours),
                       field(FormFieldType::multiChoice, "many", false, kColours),
                       field(FormFieldType::shortText, "age")};
    draft_ = FormSubmission::fromTemplate(current_, QStringLiteral("s1"), QStringLiteral("p1"),
                                          Json{{"name", "Sara"},
                                               {"agree", true},
                                               {"colour", "blue"},
                                               {"many", Json::array({"green", "violet", "red"})},
                                               {"age", "30"}},
                                          DateTime::local(2024, 5, 1));
    // Signer and signature are set so that the tests can tell them apart after a refresh: the name
    // is kept while the signature goes.
    draft_.signerName = QStringLiteral("Sara");
    draft_.signerRelation = FormSignerRelation::self;
    draft_.signaturePath = QStringLiteral("/sig.png");
  }
  FormTemplate current_;
  FormSubmission draft_;
};

// Three reasons to do nothing: the form is completed although the template changed, there is no
// template, or the template is the same. The whole submission must compare equal, so even the
// stray violet stays.
TEST_F(DraftRefreshTest, ACompletedFormOrNoTemplateStaysAsItIs) {
  FormSubmission done = draft_;
  done.status = QStringLiteral("completed");
  FormTemplate changed = current_;
  changed.titleEn = QStringLiteral("New");
  for (const auto& [s, t] : {std::pair{done, std::optional(changed)}, std::pair{draft_, std::optional<FormTemplate>()},
                             std::pair{draft_, std::optional(current_)}}) {
    const DraftRefresh r = refreshDraft(s, t);
    EXPECT_FALSE(r.rebased);
    EXPECT_FALSE(r.fieldsChanged);
    EXPECT_EQ(r.submission, s);
  }
}

TEST_F(DraftRefreshTest, AChangedHeadingKeepsEveryAnswer) {
  // Each change is applied alone to a fresh copy, so every one of them must trigger the rebase by
  // itself, including a mere change of template id.
  for (auto change : std::vector<std::function<void(FormTemplate&)>>{
           [](FormTemplate& t) { t.titleEn = QStringLiteral("Medical history (2024)"); },
           [](FormTemplate& t) { t.category = FormCategory::clinical; },
           [](FormTemplate& t) { t.requiresSignature = false; },
           [](FormTemplate& t) { t.id = QStringLiteral("clinic-1:builtin:medical"); }}) {
    FormTemplate t = current_;
    change(t);
    const DraftRefresh r = refreshDraft(draft_, t);
    EXPECT_TRUE(r.rebased);
    EXPECT_FALSE(r.fieldsChanged);
    // The questions are the same, so the answers are not fitted again: violet and the original
    // order in many survive along with the agreement.
    EXPECT_EQ(r.submission.answers, draft_.answers);  // the agreement too
    EXPECT_EQ(r.submission.templateId, t.id);
    EXPECT_EQ(r.submission.signerName, "Sara");
    // The signature was given under the earlier heading, so it is dropped even when no question
    // changed and has to be given again.
    EXPECT_FALSE(r.submission.signaturePath);
  }
}

TEST_F(DraftRefreshTest, ChangedQuestionsCarryTheAnswersThatStillFit) {
  FormTemplate t = current_;
  t.fields[4].type = FormFieldType::number;  // age: short text became a number
  t.fields[2].options.removeAt(1);           // the chosen blue is gone
  t.fields.append(field(FormFieldType::shortText, "new"));
  const DraftRefresh r = refreshDraft(draft_, t);
  EXPECT_TRUE(r.rebased);
  EXPECT_TRUE(r.fieldsChanged);
  // Name is unchanged and stays. The agreement goes because the questions changed, colour because
  // blue is no longer offered, and age because its type differs, although "30" would read as a
  // number. From green, violet, red the unknown violet is dropped and the rest follows option
  // order.
  EXPECT_EQ(r.submission.answers, (Json{{"name", "Sara"}, {"many", Json::array({"red", "green"})}}));
  EXPECT_EQ(r.submission.fields, t.fields);

  // Only a label changed: every answer but the agreement survives.
  t = current_;
  // A new label on one question counts as a change of the fields, so the agreement to the former
  // wording is withdrawn even though its own question is the same.
  t.fields[0].labelEn = QStringLiteral("Full name");
  const DraftRefresh relabelled = refreshDraft(draft_, t);
  EXPECT_TRUE(relabelled.fieldsChanged);
  Json expected = draft_.answers;
  expected.erase("agree");
  // Fitting the answers also tidies questions that did not change: many loses violet and is put in
  // option order, while colour keeps blue, which is still offered here.
  expected["many"] = Json::array({"red", "green"});
  EXPECT_EQ(relabelled.submission.answers, expected);
}

}  // namespace
}  // namespace qiv::test

namespace qiv::test {
namespace {

// The query is trimmed and compared without regard to case, and a blank one matches every
// template. Titles and descriptions in both languages are searched: medicines occurs only in the
// English description, and the Persian word for it only in the Persian one.
TEST(FormFilling, ThePickersSearch) {
  FormTemplate t;
  t.titleEn = QStringLiteral("Medical History");
  t.titleFa = QStringLiteral(u"سابقهٔ پزشکی");
  t.descriptionEn = QStringLiteral("Allergies and Medicines");
  t.descriptionFa = QStringLiteral(u"حساسیت‌ها و داروها");
  const std::pair<QString, bool> cases[] = {
      {QStringLiteral("   "), true},       {QStringLiteral(""), true},          {QStringLiteral("medical"), true},
      {QStringLiteral(" HISTORY "), true}, {QStringLiteral("medicines"), true}, {QStringLiteral(u"پزشکی"), true},
      {QStringLiteral(u"داروها"), true},   {QStringLiteral("dental"), false},   {QStringLiteral(u"دندان"), false},
  };
  for (const auto& [query, matches] : cases) EXPECT_EQ(templateMatchesQuery(t, query), matches) << query.toStdString();
}

}  // namespace
}  // namespace qiv::test

// A patient's outstanding forms against signed and unsigned consents, a
// completed intake and drafts; the draft a template resumes on ties; the
// summary's limit of three answered parts.

#include "support/qstring_printer.h"

#include "domain/forms/patient_forms.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

FormTemplate recommended(const QString& code, bool isRecommended = true) {
  FormTemplate t;
  t.id = QStringLiteral("builtin:") + code;
  t.code = code;
  t.recommended = isRecommended;
  return t;
}

// The day falls in January 2024 and sets the creation time, which decides between several drafts
// of one template.
FormSubmission submitted(const QString& id, const QString& code, const QString& status, int day) {
  FormSubmission s;
  s.id = id;
  s.templateCode = code;
  s.status = status;
  s.createdAt = DateTime::local(2024, 1, day);
  return s;
}

Consent consent(ConsentType type, const QString& status) {
  Consent c;
  c.type = type;
  c.status = status;
  return c;
}

QStringList codesOf(const QList<FormTemplate>& templates) {
  QStringList out;
  for (const FormTemplate& t : templates) out << t.code;
  return out;
}

TEST(PatientForms, OutstandingAgainstOlderPaperworkAndSubmissions) {
  // photo_release is the one template not recommended, so it must be missing from every expected
  // list, even when the patient has no paperwork at all.
  const QList<FormTemplate> templates = {recommended("patient_registration"), recommended("financial_agreement"),
                                         recommended("privacy_notice"), recommended("health_history_update"),
                                         recommended("photo_release", false)};
  struct Case {
    const char* name;
    QList<Consent> consents;
    QList<IntakeForm> intakes;
    QList<FormSubmission> submissions;
    // Codes are compared as a list, so the order of the templates has to survive the filtering
    // too.
    QStringList outstanding;
  };
  IntakeForm completedIntake;
  completedIntake.status = QStringLiteral("completed");
  // Keeps the status a new intake starts with, which must not count as completed.
  IntakeForm draftIntake;
  // Each kind of older paperwork covers one form: a signed financial consent covers
  // financial_agreement, a signed privacy consent covers privacy_notice, and a completed intake
  // covers health_history_update. In the fifth case the last two apply together, which leaves
  // patient_registration and financial_agreement. In the last case the completed submission
  // removes its form, while the draft leaves patient_registration outstanding.
  const Case cases[] = {
      {"nothing yet",
       {},
       {},
       {},
       {"patient_registration", "financial_agreement", "privacy_notice", "health_history_update"}},
      {"signed financial consent",
       {consent(ConsentType::financial, "signed")},
       {},
       {},
       {"patient_registration", "privacy_notice", "health_history_update"}},
      {"unsigned financial consent covers nothing",
       {consent(ConsentType::financial, "draft")},
       {},
       {},
       {"patient_registration", "financial_agreement", "privacy_notice", "health_history_update"}},
      {"treatment consent covers nothing",
       {consent(ConsentType::treatment, "signed")},
       {},
       {},
       {"patient_registration", "financial_agreement", "privacy_notice", "health_history_update"}},
      {"signed privacy consent and completed intake",
       {consent(ConsentType::privacy, "signed")},
       {completedIntake},
       {},
       {"patient_registration", "financial_agreement"}},
      {"an intake draft covers nothing",
       {},
       {draftIntake},
       {},
       {"patient_registration", "financial_agreement", "privacy_notice", "health_history_update"}},
      {"a completed form and a draft",
       {},
       {},
       {submitted("1", "financial_agreement", "completed", 1), submitted("2", "patient_registration", "draft", 2)},
       {"patient_registration", "privacy_notice", "health_history_update"}},
  };
  for (const Case& c : cases) {
    // Works in two steps: consents and intakes are first reduced to the form codes they cover,
    // then templates with such a code or a completed submission are dropped.
    const QList<FormTemplate> out =
        outstandingRecommended(templates, c.submissions, formCodesCoveredByOlderPaperwork(c.consents, c.intakes));
    EXPECT_EQ(codesOf(out), c.outstanding) << c.name;
  }
}

TEST(PatientForms, TheDraftATemplateResumes) {
  // The two newest entries are decoys: "done" of day 9 is completed and "other" of day 8 belongs
  // to another template. Drafts "b" and "c" tie on day 5, and "b" wins by standing first.
  const QList<FormSubmission> submissions = {
      submitted("done", "reg", "completed", 9), submitted("a", "reg", "draft", 3), submitted("b", "reg", "draft", 5),
      submitted("c", "reg", "draft", 5), submitted("other", "consent", "draft", 8)};
  EXPECT_EQ(latestDraftFor("reg", submissions)->id, "b") << "latest created, the first on a tie, never a completed one";
  EXPECT_FALSE(latestDraftFor("missing", submissions));
  // A completed submission alone gives nothing to resume.
  EXPECT_FALSE(latestDraftFor("reg", {submitted("done", "reg", "completed", 9)}));
}

TEST(PatientForms, SummaryTakesThreeAnsweredParts) {
  const auto field = [](const QString& key, FormFieldType type) {
    FormFieldDef f;
    f.key = key;
    f.type = type;
    f.labelEn = key;
    // The Persian label is the key behind one extra letter, so the summary's text shows which of
    // the two labels was used.
    f.labelFa = QStringLiteral(u"پ") + key;
    return f;
  };
  // The section and the acknowledgement both have answers below and must still be left out, while
  // "empty" is an ordinary field without an answer. Only name and phone remain.
  const QList<FormFieldDef> fields = {field("head", FormFieldType::section), field("agree", FormFieldType::acknowledge),
                                      field("name", FormFieldType::shortText), field("empty", FormFieldType::shortText),
                                      field("phone", FormFieldType::shortText)};
  // The caller decides how a value reads; here anything but a string turns into empty text.
  const auto render = [](const FormFieldDef&, const Json& v) { return v.is_string() ? v.get<QString>() : QString(); };
  const Json answers = {{"head", "x"}, {"agree", "yes"}, {"name", "Sara"}, {"phone", "0912"}};
  EXPECT_EQ(summarizeAnswers(fields, answers, false, render), QStringLiteral(u"name: Sara · phone: 0912"));
  // The language flag changes the separator as well as the labels: a Persian comma in place of the
  // middle dot.
  EXPECT_EQ(summarizeAnswers(fields, answers, true, render), QStringLiteral(u"پname: Sara، پphone: 0912"));
  QList<FormFieldDef> many = fields;
  // With name and phone already answered, "a" is the third part and the limit cuts "b". The field
  // "c" gets no answer.
  for (const char* k : {"a", "b", "c"}) many << field(QString::fromLatin1(k), FormFieldType::shortText);
  Json more = answers;
  more["a"] = "1";
  more["b"] = "2";
  EXPECT_EQ(summarizeAnswers(many, more, false, render), QStringLiteral(u"name: Sara · phone: 0912 · a: 1"));
  EXPECT_EQ(summarizeAnswers(fields, Json::object(), false, render), QString());
}

}  // namespace
}  // namespace qiv::test

/*
 * Pins the content of the forms that FormLibrary ships, so that an edit to a form shows up as a
 * failed expectation. The first test walks the library beside a fixed table, entry by entry, and
 * the second applies structural rules to each field and option while tallying field types over the
 * whole library. The last two tests collect a form's texts in both languages through one helper
 * and search them for unwanted wording. Failures name the form through SCOPED_TRACE or the
 * streamed code.
 */
#include "domain/forms/form_library.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <map>

namespace qiv {
namespace {

// One expected form; its position in the table is part of the expectation, because the test
// compares by index.
struct LibraryEntry {
  const char* code;
  FormCategory category;
  bool recommended;
  // Counts all entries of the form's field list, headings and statements included. The column adds
  // up to 295, the same total as the per-type counts further down, so adding a field to a form
  // means changing both.
  int fields;
};

// The library order, categories, suggestions and field counts filled forms
// rely on.
const LibraryEntry kLibrary[] = {
    {"patient_registration", FormCategory::admission, true, 23},
    {"health_history_update", FormCategory::admission, false, 16},
    {"financial_agreement", FormCategory::agreement, true, 14},
    {"cancellation_policy", FormCategory::agreement, true, 14},
    {"privacy_notice", FormCategory::agreement, true, 14},
    {"photo_release", FormCategory::authorization, false, 11},
    {"records_release", FormCategory::authorization, false, 15},
    {"minor_authorization", FormCategory::authorization, false, 16},
    {"assignment_of_benefits", FormCategory::authorization, false, 15},
    {"consent_extraction", FormCategory::consent, false, 18},
    {"consent_endodontic", FormCategory::consent, false, 14},
    {"consent_implant", FormCategory::consent, false, 16},
    {"consent_anesthesia", FormCategory::consent, false, 17},
    {"consent_orthodontic", FormCategory::consent, false, 15},
    {"consent_crown_bridge", FormCategory::consent, false, 14},
    {"consent_periodontal", FormCategory::consent, false, 17},
    {"consent_whitening", FormCategory::consent, false, 18},
    {"treatment_refusal", FormCategory::clinical, false, 12},
    {"post_op_instructions", FormCategory::clinical, false, 16},
};

bool hasOptions(FormFieldType type) { return type == FormFieldType::choice || type == FormFieldType::multiChoice; }

TEST(FormLibrary, HoldsTheNineteenFormsInLibraryOrder) {
  const QList<FormTemplate>& library = FormLibrary::templates();
  // Must stop the test on a mismatch: the loop runs to the library's size and would read past the
  // end of kLibrary if the library were longer.
  ASSERT_EQ(library.size(), int(std::size(kLibrary)));
  for (int i = 0; i < library.size(); ++i) {
    const FormTemplate& t = library[i];
    const LibraryEntry& want = kLibrary[i];
    SCOPED_TRACE(want.code);
    EXPECT_EQ(t.code, QString::fromLatin1(want.code));
    // For example, "builtin:patient_registration".
    EXPECT_EQ(t.id, QStringLiteral("builtin:") + t.code);
    EXPECT_TRUE(t.isUnmodifiedBuiltIn());
    EXPECT_EQ(t.category, want.category);
    EXPECT_EQ(t.recommended, want.recommended);
    EXPECT_EQ(t.fields.size(), want.fields);
    EXPECT_TRUE(t.requiresSignature);
    EXPECT_TRUE(t.active);
    // This flag is false on the library's own templates even though isUnmodifiedBuiltIn() holds.
    // In the template editing tests it turns true once a clinic saves its version of a built-in
    // form.
    EXPECT_FALSE(t.builtIn);
    EXPECT_EQ(t.sortOrder, 0);
    EXPECT_FALSE(t.createdAt);
    EXPECT_FALSE(t.updatedAt);
    for (const QString& text : {t.titleEn, t.titleFa, t.descriptionEn, t.descriptionFa})
      EXPECT_FALSE(text.trimmed().isEmpty());
  }
}

TEST(FormLibrary, EveryFieldKeepsTheRulesTheEditorKeeps) {
  // Lower-case ASCII letters, digits and underscores; the plus also rejects an empty key or value.
  static const QRegularExpression kToken(QStringLiteral("^[a-z0-9_]+$"));
  // Narrower than what FormPrefillSource resolves: clinic.name, patient.firstName and
  // patient.lastName work there, but a library form using one of them fails here.
  static const QSet<QString> kPrefills = {
      QStringLiteral("patient.fullName"),       QStringLiteral("patient.dateOfBirth"),
      QStringLiteral("patient.nationalId"),     QStringLiteral("patient.sex"),
      QStringLiteral("patient.phone"),          QStringLiteral("patient.email"),
      QStringLiteral("patient.referralSource"), QStringLiteral("date.today")};
  // Declared outside the loop so that the counts run over all forms, while the key set below
  // starts afresh for each form: two forms may share a key, one form may not repeat it.
  std::map<FormFieldType, int> slots;
  for (const FormTemplate& t : FormLibrary::templates()) {
    SCOPED_TRACE(t.code.toStdString());
    QSet<QString> keys;
    for (const FormFieldDef& f : t.fields) {
      SCOPED_TRACE(f.key.toStdString());
      ++slots[f.type];
      EXPECT_TRUE(kToken.match(f.key).hasMatch());
      EXPECT_FALSE(keys.contains(f.key));
      keys.insert(f.key);
      EXPECT_FALSE(f.labelEn.trimmed().isEmpty());
      EXPECT_FALSE(f.labelFa.trimmed().isEmpty());
      // Help is optional, but must be given in both languages or in neither.
      EXPECT_EQ(f.helpEn.isEmpty(), f.helpFa.isEmpty());
      if (!f.prefill.isEmpty()) EXPECT_TRUE(kPrefills.contains(f.prefill)) << f.prefill.toStdString();
      // Headings and statements take no answer, so a required mark or a prefill on them would have
      // nothing to act on.
      if (f.type == FormFieldType::section || f.type == FormFieldType::statement) {
        EXPECT_FALSE(f.required);
        EXPECT_TRUE(f.helpEn.isEmpty());
        EXPECT_TRUE(f.prefill.isEmpty());
      }
      if (hasOptions(f.type)) {
        EXPECT_GE(f.options.size(), 2);
      } else {
        EXPECT_TRUE(f.options.isEmpty());
      }
      QSet<QString> values;
      for (const FormFieldOption& o : f.options) {
        EXPECT_TRUE(kToken.match(o.value).hasMatch()) << o.value.toStdString();
        EXPECT_FALSE(values.contains(o.value));
        values.insert(o.value);
        EXPECT_FALSE(o.labelEn.trimmed().isEmpty());
        EXPECT_FALSE(o.labelFa.trimmed().isEmpty());
      }
    }
    // Checked with ASSERT because last() on an empty list is undefined behaviour.
    ASSERT_FALSE(t.fields.isEmpty());
    EXPECT_EQ(t.fields.last().type, FormFieldType::acknowledge);
    EXPECT_TRUE(t.fields.last().required);
  }
  // The 22 acknowledgements are the 19 that close the forms plus three placed elsewhere.
  const std::map<FormFieldType, int> want = {{FormFieldType::statement, 102},  {FormFieldType::section, 64},
                                             {FormFieldType::shortText, 37},   {FormFieldType::yesNo, 25},
                                             {FormFieldType::acknowledge, 22}, {FormFieldType::choice, 18},
                                             {FormFieldType::longText, 17},    {FormFieldType::date, 5},
                                             {FormFieldType::multiChoice, 4},  {FormFieldType::number, 1}};
  EXPECT_EQ(slots, want);
}

TEST(FormLibrary, CodesAreTheLibrarysOwn) {
  const QSet<QString> codes = FormLibrary::codes();
  // A set drops duplicates, so a size of 19 also shows that no two of the 19 forms share a code.
  EXPECT_EQ(codes.size(), 19);
  EXPECT_TRUE(codes.contains(QStringLiteral("patient_registration")));
  EXPECT_TRUE(codes.contains(QStringLiteral("post_op_instructions")));
  for (const QString& code : codes) EXPECT_FALSE(code.startsWith(u"custom_")) << code.toStdString();
}

// Every text a patient reads, in both languages.
QStringList patientTexts(const FormTemplate& t) {
  // Help may be empty and is still collected; an empty text matches none of the patterns searched
  // for below.
  QStringList texts = {t.titleEn, t.titleFa, t.descriptionEn, t.descriptionFa};
  for (const FormFieldDef& f : t.fields) {
    texts << f.labelEn << f.labelFa << f.helpEn << f.helpFa;
    for (const FormFieldOption& o : f.options) texts << o.labelEn << o.labelFa;
  }
  return texts;
}

TEST(FormLibrary, NoTextTellsAPatientTheClinicSendsNoTextMessages) {
  // This build reminds patients by text message; a form saying otherwise
  // would have them miss what the clinic sends.
  const QStringList denials = {QStringLiteral("do not send text messages"), QStringLiteral("no text messages"),
                               QStringLiteral("پیامکی نمی")};
  for (const FormTemplate& t : FormLibrary::templates())
    for (const QString& text : patientTexts(t))
      for (const QString& denial : denials)
        EXPECT_FALSE(text.contains(denial, Qt::CaseInsensitive)) << t.code.toStdString() << ": " << text.toStdString();
}

TEST(FormLibrary, PersianVerbPrefixesAreJoinedWithAHalfSpace) {
  // "می کند" with a full space breaks the word in two when it wraps; the
  // prefix is joined by a zero-width non-joiner ("می‌کند").
  static const QRegularExpression kLoosePrefix(QStringLiteral("(^|\\s)ن?می\\s"));
  // The pattern wants whitespace or the start of the text before the prefix and whitespace after
  // it, with an optional leading letter for the negative form. A zero-width non-joiner is not
  // whitespace, so the joined spelling passes.
  for (const FormTemplate& t : FormLibrary::templates())
    for (const QString& text : patientTexts(t))
      EXPECT_FALSE(kLoosePrefix.match(text).hasMatch()) << t.code.toStdString() << ": " << text.toStdString();
}

}  // namespace
}  // namespace qiv

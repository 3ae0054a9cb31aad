// The template editor's rules: the changed test, both languages filled, and
// the template a save stores.

#include "domain/forms/form_template_editing.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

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
  const FormTemplate draft = templateDraft(opened, e);
  EXPECT_EQ(draft.titleEn, QStringLiteral(u"سابقه"));  // only the Persian title: both sides carry it
  const DateTime now = DateTime::local(2025, 1, 2, 9, 0);
  const FormTemplate saved = templateToSave(opened, draft, QStringLiteral("clinic-1"), now);
  EXPECT_EQ(saved.id, "clinic-1:builtin:medical_history");
  EXPECT_TRUE(saved.builtIn);
  EXPECT_FALSE(saved.active);  // the opened template's flag
  EXPECT_EQ(saved.createdAt, now);

  // The clinic's version, or a form of its own, keeps its id, mark and creation time.
  FormTemplate own = saved;
  own.createdAt = DateTime::local(2024, 6, 1, 8, 0);
  const FormTemplate again = templateToSave(own, templateDraft(own, TemplateEdits::of(own)), QStringLiteral("clinic-1"), now);
  EXPECT_EQ(again.id, own.id);
  EXPECT_TRUE(again.builtIn);
  EXPECT_EQ(again.createdAt, own.createdAt);
  FormTemplate clinic = own;
  clinic.id = QStringLiteral("t-own");
  clinic.code = QStringLiteral("own");
  clinic.builtIn = false;
  const FormTemplate kept = templateToSave(clinic, templateDraft(clinic, TemplateEdits::of(clinic)), QStringLiteral("c"), now);
  EXPECT_EQ(kept.id, "t-own");
  EXPECT_FALSE(kept.builtIn);
}

}  // namespace
}  // namespace qiv::test

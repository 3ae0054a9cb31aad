#pragma once

// The template editor's rules: when the edits count as a change, the edited
// template both languages filled, and the template a save stores (a built-in
// one's first save becomes the clinic's own version of it).

#include "core/utils/date_time.h"
#include "domain/entities/form_template.h"

#include <utility>

namespace qiv {

// Each side trimmed; an empty side takes the other's text.
std::pair<QString, QString> bothLanguages(const QString& en, const QString& fa);

// What the editor holds of a template.
struct TemplateEdits {
  QString titleEn;
  QString titleFa;
  QString descriptionEn;
  QString descriptionFa;
  FormCategory category = FormCategory::custom;
  bool recommended = false;
  bool requiresSignature = true;
  QList<FormFieldDef> fields;

  static TemplateEdits of(const FormTemplate& tpl);
  friend bool operator==(const TemplateEdits&, const TemplateEdits&) = default;
};

// Against the template the editor was opened with: texts compared trimmed,
// then the category and switches, then the questions as their JSON text.
bool templateEditsChanged(const FormTemplate& opened, const TemplateEdits& edits);
// The template as edited: the opened one with both languages of each text
// filled, the category, switches and questions.
FormTemplate templateDraft(const FormTemplate& opened, const TemplateEdits& edits);
// The template a save stores: an untouched built-in one under the clinic's own
// id for its code, marked built-in; anything else keeps its id and mark. It
// keeps the opened template's active flag and creation time (`now` without one).
FormTemplate templateToSave(const FormTemplate& opened, FormTemplate draft, const QString& clinicId,
                            const DateTime& now);

}  // namespace qiv

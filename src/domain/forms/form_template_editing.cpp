#include "domain/forms/form_template_editing.h"

#include "domain/entities/appointment.h"

namespace qiv {

std::pair<QString, QString> bothLanguages(const QString& en, const QString& fa) {
  const QString e = en.trimmed();
  const QString f = fa.trimmed();
  return {e.isEmpty() ? f : e, f.isEmpty() ? e : f};
}

TemplateEdits TemplateEdits::of(const FormTemplate& t) {
  return {t.titleEn, t.titleFa, t.descriptionEn, t.descriptionFa, t.category, t.recommended, t.requiresSignature,
          t.fields};
}

bool templateEditsChanged(const FormTemplate& opened, const TemplateEdits& e) {
  const auto differs = [](const QString& a, const QString& b) { return a.trimmed() != b.trimmed(); };
  if (differs(e.titleEn, opened.titleEn) || differs(e.titleFa, opened.titleFa) ||
      differs(e.descriptionEn, opened.descriptionEn) || differs(e.descriptionFa, opened.descriptionFa))
    return true;
  if (e.category != opened.category || e.recommended != opened.recommended ||
      e.requiresSignature != opened.requiresSignature)
    return true;
  return encodeFormFields(e.fields) != encodeFormFields(opened.fields);
}

FormTemplate templateDraft(const FormTemplate& opened, const TemplateEdits& e) {
  FormTemplate draft = opened;
  std::tie(draft.titleEn, draft.titleFa) = bothLanguages(e.titleEn, e.titleFa);
  std::tie(draft.descriptionEn, draft.descriptionFa) = bothLanguages(e.descriptionEn, e.descriptionFa);
  draft.category = e.category;
  draft.recommended = e.recommended;
  draft.requiresSignature = e.requiresSignature;
  draft.fields = e.fields;
  return draft;
}

FormTemplate templateToSave(const FormTemplate& opened, FormTemplate draft, const QString& clinicId,
                            const DateTime& now) {
  if (opened.isUnmodifiedBuiltIn()) {
    draft.id = AppointmentType::overrideId(clinicId, opened.code);
    draft.builtIn = true;
  } else {
    draft.id = opened.id;
    draft.builtIn = opened.builtIn;
  }
  draft.active = opened.active;
  draft.createdAt = opened.createdAt.value_or(now);
  return draft;
}

}  // namespace qiv

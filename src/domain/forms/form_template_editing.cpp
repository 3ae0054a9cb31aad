/*
 * Turns what the template editor holds into a template ready to store, and keeps question keys and
 * option values unique on the way. TemplateEdits::of takes the editable part out of a template,
 * templateDraft lays the edits back over the opened one, and templateToSave then settles the
 * draft's id and origin. The key and value makers share no state: each works from a set of taken
 * names, and a name handed out must be added to that set before the next is asked for. Inputs are
 * left untouched, and results are new values.
 */
#include "domain/forms/form_template_editing.h"

#include "domain/entities/appointment.h"

#include <QRegularExpression>

namespace qiv {

std::pair<QString, QString> bothLanguages(const QString& en, const QString& fa) {
  const QString e = en.trimmed();
  const QString f = fa.trimmed();
  return {e.isEmpty() ? f : e, f.isEmpty() ? e : f};
}

TemplateEdits TemplateEdits::of(const FormTemplate& t) {
  // Filled by position, so this order must follow the members of TemplateEdits; the four texts
  // share one type, and swapping two would still compile.
  return {t.titleEn,  t.titleFa,     t.descriptionEn,     t.descriptionFa,
          t.category, t.recommended, t.requiresSignature, t.fields};
}

bool templateEditsChanged(const FormTemplate& opened, const TemplateEdits& e) {
  // Trimming makes an added trailing space no change, while clearing one language counts as one
  // even though templateDraft would fill it again from the other.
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
  // Starting from a copy carries over what the editor does not hold, such as the id and the code.
  FormTemplate draft = opened;
  std::tie(draft.titleEn, draft.titleFa) = bothLanguages(e.titleEn, e.titleFa);
  std::tie(draft.descriptionEn, draft.descriptionFa) = bothLanguages(e.descriptionEn, e.descriptionFa);
  draft.category = e.category;
  draft.recommended = e.recommended;
  draft.requiresSignature = e.requiresSignature;
  draft.fields = withDistinctChoiceValues(e.fields);
  return draft;
}

FormTemplate templateToSave(const FormTemplate& opened, FormTemplate draft, const QString& clinicId,
                            const DateTime& now) {
  // The opened template decides, not the draft: its code gives the clinic's version its id.
  if (opened.isUnmodifiedBuiltIn()) {
    draft.id = AppointmentType::overrideId(clinicId, opened.code);
    draft.builtIn = true;
  } else {
    draft.id = opened.id;
    draft.builtIn = opened.builtIn;
  }
  // Taken from the opened template whatever the draft carries, so an edit neither shows nor hides
  // a form.
  draft.active = opened.active;
  draft.createdAt = opened.createdAt.value_or(now);
  return draft;
}

}  // namespace qiv

namespace qiv {
namespace {

// Lower case, every run of other characters than a-z and 0-9 one "_", none at the ends.
QString slugOf(const QString& label) {
  // Runs after lowering would miss capitals if the two steps were swapped. "Any pain?" becomes
  // "any_pain_" and then "any_pain"; a label wholly in Persian ends up empty, which both callers
  // handle.
  static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
  QString s = label.toLower();
  s.replace(others, QStringLiteral("_"));
  while (s.startsWith(u'_')) s.remove(0, 1);
  while (s.endsWith(u'_')) s.chop(1);
  return s;
}

// With "pain" and "pain_2" taken, "pain" gives "pain_3". The result is not added to `taken`; a
// caller making several names does that itself.
QString firstFree(const QString& base, const QSet<QString>& taken, int from = 2) {
  if (!taken.contains(base)) return base;
  for (int n = from;; ++n) {
    const QString candidate = base + u'_' + QString::number(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

}  // namespace

QString fieldKeyFor(const QString& label, const QSet<QString>& taken) {
  QString base = slugOf(label);
  // "Do you smoke or chew tobacco" gives "do_you_smoke_or_chew".
  base = base.isEmpty() ? QStringLiteral("field") : base.split(u'_').mid(0, 5).join(u'_');
  return firstFree(base, taken);
}

QString optionValueFor(const QString& label, const QSet<QString>& taken) {
  const QString base = slugOf(label);
  if (!base.isEmpty()) return firstFree(base, taken);
  for (int n = 1;; ++n) {
    const QString candidate = QStringLiteral("option_") + QString::number(n);
    if (!taken.contains(candidate)) return candidate;
  }
}

QList<FormFieldOption> withDistinctOptionValues(const QList<FormFieldOption>& options) {
  // Every existing value is gathered first, so a fresh one cannot take a value standing further
  // down. With an empty value labelled "Yes" before a stored "yes", the first becomes "yes_2" and
  // the second keeps "yes".
  QSet<QString> present;
  for (const auto& o : options)
    if (!o.value.isEmpty()) present.insert(o.value);
  QSet<QString> seen;
  QList<FormFieldOption> out;
  out.reserve(options.size());
  for (const auto& o : options) {
    if (!o.value.isEmpty() && !seen.contains(o.value)) {
      seen.insert(o.value);
      out.append(o);
      continue;
    }
    FormFieldOption fresh = o;
    fresh.value = optionValueFor(o.labelEn, present);
    // Two empty values both labelled "No" become "no" and "no_2" because the first is recorded
    // here.
    present.insert(fresh.value);
    seen.insert(fresh.value);
    out.append(fresh);
  }
  return out;
}

bool takesChoices(FormFieldType type) { return type == FormFieldType::choice || type == FormFieldType::multiChoice; }

QList<FormFieldDef> withDistinctChoiceValues(const QList<FormFieldDef>& fields) {
  QList<FormFieldDef> out = fields;
  for (FormFieldDef& f : out)
    if (takesChoices(f.type)) f.options = withDistinctOptionValues(f.options);
  return out;
}

QList<FormFieldDef> withFieldRestored(const QList<FormFieldDef>& fields, qsizetype index, const FormFieldDef& field) {
  static const QRegularExpression trailingNumber(QStringLiteral("_[0-9]+$"));
  // Holds the restored key and all current ones, so a question that gives way cannot land on
  // either.
  QSet<QString> taken{field.key};
  for (const auto& f : fields) taken.insert(f.key);
  QList<FormFieldDef> out;
  out.reserve(fields.size() + 1);
  for (const auto& f : fields) {
    if (f.key != field.key) {
      out.append(f);
      continue;
    }
    // If "pain_2" must give way while "pain" is in the list, the base "pain" leads to "pain_3".
    QString base = f.key;
    base.remove(trailingNumber);
    // A key that is nothing but a trailing number, such as "_2", keeps its whole text as the base.
    if (base.isEmpty()) base = f.key;
    FormFieldDef moved = f;
    moved.key = firstFree(base, taken);
    taken.insert(moved.key);
    out.append(moved);
  }
  out.insert(std::clamp<qsizetype>(index, 0, out.size()), field);
  return out;
}

FinishedQuestion finishQuestion(const QuestionEdits& e, const std::optional<FormFieldDef>& editing,
                                const QSet<QString>& taken) {
  const auto [labelEn, labelFa] = bothLanguages(e.labelEn, e.labelFa);
  const auto [helpEn, helpFa] = bothLanguages(e.helpEn, e.helpFa);
  // Empty here means both languages were blank, since either one fills the other.
  if (labelEn.isEmpty()) return {std::nullopt, QuestionProblem::noText};
  const bool choices = takesChoices(e.type);
  if (choices && e.options.size() < 2) return {std::nullopt, QuestionProblem::tooFewChoices};
  const bool answered = e.type != FormFieldType::section && e.type != FormFieldType::statement;
  FormFieldDef f;
  // Rewording a question does not touch its key, because stored answers are found by it.
  f.key = editing && !editing->key.isEmpty() ? editing->key : fieldKeyFor(labelEn, taken);
  f.type = e.type;
  f.labelEn = labelEn;
  f.labelFa = labelFa;
  f.required = answered && e.required;
  f.helpEn = helpEn;
  f.helpFa = helpFa;
  f.prefill = answered ? e.prefill : QString();
  f.options = choices ? withDistinctOptionValues(e.options) : QList<FormFieldOption>();
  return {f, std::nullopt};
}

}  // namespace qiv

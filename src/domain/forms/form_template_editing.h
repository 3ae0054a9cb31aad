#pragma once

// The template editor's rules: when the edits count as a change, the edited
// template both languages filled, and the template a save stores (a built-in
// one's first save becomes the clinic's own version of it).

#include "core/utils/date_time.h"
#include "domain/entities/form_template.h"

#include <QSet>
#include <optional>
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

// Keys and option values: lower-case Latin letters, digits and "_", made of
// the English text; answers are stored under them, so they never change once
// a question exists.
//
// A new question's key: the label's first five words (or "field" when it has
// no Latin letter or digit), then "_2", "_3"... until it is not taken.
QString fieldKeyFor(const QString& label, const QSet<QString>& taken);
// A choice's value: the whole label (or "option_1", "option_2"...), then
// "_2", "_3"... until it is not taken.
QString optionValueFor(const QString& label, const QSet<QString>& taken);
// The first option of a value keeps it; an empty or repeated value is made
// anew from its label, clear of every value in the list.
QList<FormFieldOption> withDistinctOptionValues(const QList<FormFieldOption>& options);
// The above over every choice question.
QList<FormFieldDef> withDistinctChoiceValues(const QList<FormFieldDef>& fields);
// A removed question put back at `index` (clamped to the list) with its own
// key; a question that took that key meanwhile gives way to a fresh one
// (its trailing "_<digits>" dropped, then "_2", "_3"...).
QList<FormFieldDef> withFieldRestored(const QList<FormFieldDef>& fields, qsizetype index, const FormFieldDef& field);

// What the question sheet holds when Done is pressed.
struct QuestionEdits {
  QString labelEn;
  QString labelFa;
  QString helpEn;
  QString helpFa;
  FormFieldType type = FormFieldType::shortText;
  bool required = false;
  QString prefill;
  QList<FormFieldOption> options;
};
enum class QuestionProblem { noText, tooFewChoices };
struct FinishedQuestion {
  std::optional<FormFieldDef> field;
  std::optional<QuestionProblem> problem;
};
// The question as Done finishes it: both languages filled, what its type
// does not use dropped (a heading or text is never required or filled in),
// the edited question's key kept, a new one's made clear of `taken`.
FinishedQuestion finishQuestion(const QuestionEdits& edits, const std::optional<FormFieldDef>& editing,
                                const QSet<QString>& taken);
bool takesChoices(FormFieldType type);

}  // namespace qiv

/*
 * Judges, renders and merges form answers held as a JSON object by question key. The answer to a
 * question is fetched with answerOf and weighed with isAnswered, on which both the completion
 * check and the completion ratio rest, so they agree on what counts. Rendering yields empty text
 * for an answer whose shape does not fit its question. Two functions carry answers across change:
 * refreshDraft moves them onto a newer template, and answersOver merges one person's edits into
 * answers that may have changed meanwhile.
 */
#include "domain/forms/form_filling.h"

#include "core/utils/sync_date.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <set>

namespace qiv {

namespace {

bool displayOnly(FormFieldType type) { return type == FormFieldType::section || type == FormFieldType::statement; }

bool blankText(const Json& value) { return value.is_string() && value.get<QString>().trimmed().isEmpty(); }

// The text form of an answer: a text as it is, anything else as its JSON.
QString textOf(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<QString>();
  return QString::fromStdString(value.dump());
}

// Falls back to the stored value when the option has no label in this language or is no longer
// offered, so an old answer still shows.
QString optionLabel(const FormFieldDef& def, const Json& value, bool persian) {
  const QString text = textOf(value);
  if (text.isEmpty()) return text;
  for (const FormFieldOption& o : def.options) {
    if (o.value != text) continue;
    const QString& label = persian ? o.labelFa : o.labelEn;
    return label.isEmpty() ? text : label;
  }
  return text;
}

}  // namespace

// The reference points into `answers` or at a shared null, so `answers` must outlive it; don't
// pass a temporary.
const Json& answerOf(const Json& answers, const FormFieldDef& def) {
  static const Json none;
  if (!answers.is_object()) return none;
  const auto it = answers.find(def.key.toStdString());
  return it == answers.end() ? none : *it;
}

// Checks the JSON shape the question type expects, not just presence: the text "true" answers
// neither a yes/no question nor an agreement. A section or statement counts as answered, so it can
// never hold a form back.
bool isAnswered(const FormFieldDef& def, const Json& value) {
  if (displayOnly(def.type)) return true;
  if (value.is_null()) return false;
  switch (def.type) {
    case FormFieldType::shortText:
    case FormFieldType::longText:
    case FormFieldType::date:
    case FormFieldType::choice: return !blankText(value);
    // Numbers may be stored as typed text; whether that text parses is not checked here.
    case FormFieldType::number: return value.is_number() || (value.is_string() && !blankText(value));
    case FormFieldType::yesNo: return value.is_boolean();
    case FormFieldType::multiChoice: return value.is_array() && !value.empty();
    case FormFieldType::acknowledge: return value == Json(true);
    default: return true;
  }
}

QList<FormFieldDef> missingRequired(const QList<FormFieldDef>& fields, const Json& answers) {
  QList<FormFieldDef> out;
  for (const FormFieldDef& f : fields)
    if (f.gatesCompletion() && !isAnswered(f, answerOf(answers, f))) out.append(f);
  return out;
}

double completionRatio(const QList<FormFieldDef>& fields, const Json& answers) {
  int answerable = 0;
  int answered = 0;
  for (const FormFieldDef& f : fields) {
    if (displayOnly(f.type)) continue;
    ++answerable;
    if (isAnswered(f, answerOf(answers, f))) ++answered;
  }
  // With a section and three questions, two of them answered, this is 2/3. The zero case also
  // avoids dividing by zero.
  return answerable == 0 ? 1.0 : double(answered) / double(answerable);
}

bool hasSigner(const FormSubmission& s) {
  return s.signerName && !s.signerName->trimmed().isEmpty() && s.signerRelation.has_value();
}

QString renderAnswer(const FormFieldDef& def, const Json& value, bool persian,
                     const std::function<QString(const DateTime&)>& formatDate) {
  if (value.is_null()) return {};
  switch (def.type) {
    case FormFieldType::section:
    case FormFieldType::statement: return {};
    case FormFieldType::shortText:
    case FormFieldType::longText:
    case FormFieldType::number: return textOf(value).trimmed();
    case FormFieldType::date: {
      const auto day = parseIsoDate(value);
      // A day that can't be read shows as nothing rather than as its raw text.
      return day && formatDate ? formatDate(*day) : QString();
    }
    case FormFieldType::yesNo:
      if (!value.is_boolean()) return {};
      if (value.get<bool>()) return persian ? QStringLiteral(u"بله") : QStringLiteral("Yes");
      return persian ? QStringLiteral(u"خیر") : QStringLiteral("No");
    case FormFieldType::choice: return optionLabel(def, value, persian);
    case FormFieldType::multiChoice: {
      if (!value.is_array()) return {};
      QStringList parts;
      for (const Json& e : value) {
        const QString label = optionLabel(def, e, persian);
        if (!label.isEmpty()) parts.append(label);
      }
      return parts.join(persian ? QStringLiteral(u"، ") : QStringLiteral(", "));
    }
    case FormFieldType::acknowledge:
      if (value != Json(true)) return {};
      return persian ? QStringLiteral(u"تأیید شد") : QStringLiteral("Agreed");
  }
  return {};
}

std::optional<DateTime> parseIsoDate(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const QString text = value.get<QString>().trimmed();
  if (text.isEmpty()) return std::nullopt;
  // A date answer is a calendar day: a bare date as written, an instant as
  // its nearest day, never moved by the zone it is read in.
  return SyncDate::parseDay(text);
}

std::vector<std::pair<FormCategory, QList<FormTemplate>>> groupByCategory(const QList<FormTemplate>& templates) {
  std::vector<std::pair<FormCategory, QList<FormTemplate>>> groups;
  for (const FormTemplate& t : templates) {
    // A linear search over a vector keeps the categories in the order first met, which a map keyed
    // by category would lose.
    auto it = std::find_if(groups.begin(), groups.end(), [&t](const auto& g) { return g.first == t.category; });
    if (it == groups.end()) groups.emplace_back(t.category, QList<FormTemplate>{t});
    else it->second.append(t);
  }
  return groups;
}

bool templateMatchesQuery(const FormTemplate& tpl, const QString& query) {
  const QString q = query.trimmed();
  if (q.isEmpty()) return true;
  const QString lower = q.toLower();
  // Only the English side is lowercased, as Persian script has no letter case.
  return tpl.titleEn.toLower().contains(lower) || tpl.titleFa.contains(q) ||
         tpl.descriptionEn.toLower().contains(lower) || tpl.descriptionFa.contains(q);
}

DraftRefresh refreshDraft(const FormSubmission& submission, const std::optional<FormTemplate>& tpl) {
  if (submission.isCompleted() || !tpl) return {submission, false, false};
  // Comparing the encoded fields catches any encoded difference, such as an edited label or
  // option, not only added or removed questions.
  const bool fieldsChanged = encodeFormFields(submission.fields) != encodeFormFields(tpl->fields);
  const bool headingChanged = submission.titleEn != tpl->titleEn || submission.titleFa != tpl->titleFa ||
                              submission.category != tpl->category ||
                              submission.requiresSignature != tpl->requiresSignature ||
                              submission.templateId != tpl->id;
  if (fieldsChanged) {
    // Holds pointers into submission.fields, which stays untouched while they are used.
    QHash<QString, const FormFieldDef*> old;
    for (const FormFieldDef& f : submission.fields) old.insert(f.key, &f);
    Json answers = Json::object();
    for (const FormFieldDef& f : tpl->fields) {
      // Once any question has changed, every agreement must be given again, even one whose own
      // question is the same.
      if (displayOnly(f.type) || f.type == FormFieldType::acknowledge) continue;
      const FormFieldDef* before = old.value(f.key);
      // The same key under another type would hold an answer of the wrong shape, so it is dropped.
      if (!before || before->type != f.type) continue;
      const Json& answer = answerOf(submission.answers, f);
      if (answer.is_null()) continue;
      const std::string key = f.key.toStdString();
      if (f.type == FormFieldType::choice) {
        const QString chosen = textOf(answer);
        // A choice the new version no longer offers is dropped, leaving the question open.
        const bool offered =
            answer.is_string() && std::any_of(f.options.begin(), f.options.end(),
                                              [&](const FormFieldOption& o) { return o.value == chosen; });
        if (offered) answers[key] = answer;
      } else if (f.type == FormFieldType::multiChoice) {
        if (!answer.is_array()) continue;
        QSet<QString> picked;
        for (const Json& e : answer)
          if (e.is_string()) picked.insert(e.get<QString>());
        Json kept = Json::array();
        // Walking the new options gives their order and removes duplicates: picks c, a, x over
        // options a, b, c become a, c.
        for (const FormFieldOption& o : f.options)
          if (picked.contains(o.value)) kept.push_back(o.value);
        // An empty list would not count as an answer, so the key is left out.
        if (!kept.empty()) answers[key] = std::move(kept);
      } else {
        answers[key] = answer;
      }
    }
    return {submission.rebasedOn(*tpl, answers), true, true};
  }
  if (headingChanged) return {submission.rebasedOn(*tpl, submission.answers), false, true};
  return {submission, false, false};
}

// A three-way merge in which `fresh` wins a clash. With was {a:1, b:2}, mine {a:5, b:3} and fresh
// {a:1, b:9}, the result is {a:5, b:9} and "b" is reported.
Json answersOver(const Json& was, const Json& mine, const Json& fresh, QStringList* changedThere) {
  // A missing key reads as null, so a cleared answer and one never given compare equal.
  const auto in = [](const Json& answers, const std::string& key) {
    return answers.is_object() && answers.contains(key) ? answers.at(key) : Json();
  };
  Json answers = fresh.is_object() ? fresh : Json::object();
  // The union of all three sides is needed, since an answer may have been added or removed on just
  // one of them. The set also makes the reported keys come out sorted.
  std::set<std::string> keys;
  for (const Json* side : {&was, &mine, &fresh})
    if (side->is_object())
      for (auto it = side->begin(); it != side->end(); ++it) keys.insert(it.key());
  for (const std::string& key : keys) {
    const Json before = in(was, key), theirs = in(fresh, key), hers = in(mine, key);
    // Tested first, so a key that `fresh` changed is reported even when both sides arrived at the
    // same answer.
    if (theirs != before) {
      if (changedThere) changedThere->append(QString::fromStdString(key));
    } else if (hers != before) {
      if (hers.is_null()) answers.erase(key);
      else answers[key] = hers;
    }
  }
  return answers;
}

}  // namespace qiv

/*
 * Reads and writes the JSON of pages, questions and answers, and holds the rules for laying out a
 * page and wording an answer. Reading runs top down, from page to questions to options and
 * follow-ups, where a follow-up holds a full question and so recurses. Small helpers decide what a
 * missing, null or wrongly typed value becomes: a default, a skipped element, or a JsonShapeError
 * that ends the whole read. Writing mirrors this and leaves out most optional parts that are
 * empty. The label functions at the end share one set of end marks and work on plain text alone.
 */
#include "domain/interview/interview_page.h"

#include <algorithm>

namespace qiv {

namespace {

// Gives a pointer into the object, so it is valid only while that object lives and is unchanged. A
// key holding null gives a pointer to a JSON null, not nullptr, which is why callers also test
// is_null.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A present, non-null value must be an object.
const Json& requireObject(const Json& value) {
  if (!value.is_object()) throw JsonShapeError{};
  return value;
}

// Elements that are not text are kept in their text form, not rejected: ["a", 3, null] becomes
// "a", "3", "null".
std::vector<QString> textForms(const Json* array) {
  std::vector<QString> out;
  if (!array) return out;
  for (const Json& e : *array) out.push_back(jsonTextForm(&e));
  return out;
}

Json textArray(const std::vector<QString>& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s);
  return out;
}

// Lenient, unlike most readers here: 1, "true" or null reads as false and does not throw.
bool isTrue(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_boolean() && v->get<bool>();
}

PageBlock readBlock(const Json& object) {
  const auto text = shapeText(object, "block");
  return text ? fromCode<PageBlock>(*text) : PageBlock::problem;
}

QString textOrEmpty(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return (!v || v->is_null()) ? QString() : jsonTextForm(v);
}

// Condition groups: all arrays -> one group each (empty ones dropped); any
// other element -> the whole array is one group; non-objects skipped.
std::vector<std::vector<FollowUpCondition>> readShowIf(const Json* value) {
  std::vector<std::vector<FollowUpCondition>> groups;
  if (!value || !value->is_array() || value->empty()) return groups;
  const auto readGroup = [](const Json& array) {
    std::vector<FollowUpCondition> group;
    for (const Json& e : array)
      if (e.is_object()) group.push_back(FollowUpCondition::fromJson(e));
    return group;
  };
  // One element that is not an array switches the whole value to a single group. With conditions
  // c1 to c3, [[c1], [], [c2, c3]] gives two groups and [c1, c2] gives one; in [c1, [c2]] the
  // inner array is skipped as a non-object, leaving c1 alone.
  const bool allArrays = std::all_of(value->begin(), value->end(), [](const Json& e) { return e.is_array(); });
  if (!allArrays) {
    groups.push_back(readGroup(*value));
    return groups;
  }
  for (const Json& inner : *value)
    if (!inner.empty()) groups.push_back(readGroup(inner));
  return groups;
}

}  // namespace

QString jsonTextForm(const Json* value) {
  if (!value || value->is_null()) return QStringLiteral("null");
  // Text is returned without quotes; dump() would add them and escape characters.
  if (value->is_string()) return QString::fromStdString(value->get_ref<const std::string&>());
  return QString::fromStdString(value->dump());
}

QString jsonTextForm(const Json& object, const char* key) { return jsonTextForm(member(object, key)); }

InterviewOption InterviewOption::fromJson(const Json& json) {
  InterviewOption o;
  o.id = jsonTextForm(json, "id");
  const Json* label = member(json, "label");
  // An option without a label shows its id, so the id has to be read first.
  o.label = (!label || label->is_null()) ? o.id : jsonTextForm(label);
  o.exclusive = isTrue(json, "exclusive");
  return o;
}

Json InterviewOption::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["label"] = label;
  if (exclusive) out["exclusive"] = true;
  return out;
}

FollowUpCondition FollowUpCondition::fromJson(const Json& json) {
  return {jsonTextForm(json, "q"), textForms(shapeArray(json, "any"))};
}

Json FollowUpCondition::toJson() const {
  Json out = Json::object();
  out["q"] = q;
  out["any"] = textArray(any);
  return out;
}

QuestionFollowUp QuestionFollowUp::fromJson(const Json& json) {
  QuestionFollowUp f;
  f.when = jsonTextForm(json, "when");
  const Json* q = member(json, "question");
  // A missing question becomes a JSON null, which requireObject rejects, so a follow-up read from
  // JSON always has its one question. The temporary lives until the end of this statement, so the
  // reference handed to fromJson stays valid.
  f.question.push_back(InterviewQuestion::fromJson(requireObject(q ? *q : Json())));
  f.showIf = readShowIf(member(json, "show_if"));
  return f;
}

Json QuestionFollowUp::toJson() const {
  Json out = Json::object();
  out["when"] = when;
  out["question"] = question.empty() ? Json::object() : question.front().toJson();
  if (!showIf.empty()) {
    Json groups = Json::array();
    for (const auto& group : showIf) {
      Json g = Json::array();
      for (const FollowUpCondition& c : group) g.push_back(c.toJson());
      groups.push_back(std::move(g));
    }
    out["show_if"] = std::move(groups);
  }
  return out;
}

// Defined here because comparing the question vector needs the complete InterviewQuestion, which
// the header declares only after this type.
bool QuestionFollowUp::operator==(const QuestionFollowUp& o) const {
  return when == o.when && question == o.question && showIf == o.showIf;
}

InterviewQuestion InterviewQuestion::fromJson(const Json& json) {
  InterviewQuestion q;
  q.id = jsonTextForm(json, "id");
  const Json* attr = member(json, "attr");
  q.attr = (!attr || attr->is_null()) ? QStringLiteral("free") : jsonTextForm(attr);
  // A missing type keeps the field's default, text.
  if (const auto type = shapeText(json, "type")) q.type = fromCode<QuestionType>(*type);
  q.text = textOrEmpty(json, "text");
  if (const Json* options = shapeArray(json, "options"))
    for (const Json& o : *options) q.options.push_back(InterviewOption::fromJson(requireObject(o)));
  if (const Json* followUps = shapeArray(json, "follow_ups"))
    for (const Json& f : *followUps) q.followUps.push_back(QuestionFollowUp::fromJson(requireObject(f)));
  q.required = isTrue(json, "required");
  q.sensitive = isTrue(json, "sensitive");
  q.hint = shapeText(json, "hint");
  q.current = shapeText(json, "current");
  // Null counts as absent. Anything present must be a number that converts to a whole one,
  // otherwise the whole page read fails and no limit is silently dropped.
  if (const Json* max = member(json, "max_length"); max && !max->is_null()) {
    if (!max->is_number()) throw JsonShapeError{};
    const auto whole = jsonNumberAsInt(*max);
    if (!whole) throw JsonShapeError{};
    q.maxLength = *whole;
  }
  return q;
}

Json InterviewQuestion::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["attr"] = attr;
  out["type"] = code(type);
  out["text"] = text;
  // Empty lists are left out, while required and sensitive are written even when false.
  if (!options.empty()) {
    Json list = Json::array();
    for (const InterviewOption& o : options) list.push_back(o.toJson());
    out["options"] = std::move(list);
  }
  if (!followUps.empty()) {
    Json list = Json::array();
    for (const QuestionFollowUp& f : followUps) list.push_back(f.toJson());
    out["follow_ups"] = std::move(list);
  }
  out["required"] = required;
  out["sensitive"] = sensitive;
  if (hint) out["hint"] = *hint;
  if (current) out["current"] = *current;
  if (maxLength) out["max_length"] = *maxLength;
  return out;
}

PageSection PageSection::fromJson(const Json& json) {
  PageSection s;
  s.id = jsonTextForm(json, "id");
  s.block = readBlock(json);
  s.title = textOrEmpty(json, "title");
  s.intro = shapeText(json, "intro");
  // These are ids of questions held by the page, not questions; parts() matches them up.
  s.questions = textForms(shapeArray(json, "questions"));
  return s;
}

Json PageSection::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["block"] = code(block);
  out["title"] = title;
  if (intro) out["intro"] = *intro;
  out["questions"] = textArray(questions);
  return out;
}

InterviewPage InterviewPage::fromJson(const Json& json) {
  InterviewPage p;
  p.id = jsonTextForm(json, "id");
  p.block = readBlock(json);
  p.title = textOrEmpty(json, "title");
  p.intro = shapeText(json, "intro");
  if (const Json* questions = shapeArray(json, "questions"))
    for (const Json& q : *questions) p.questions.push_back(InterviewQuestion::fromJson(requireObject(q)));
  // A section that is not an object is skipped, while such a question fails the read: parts()
  // still places questions that no section lists, so a lost section loses no question.
  if (const Json* sections = shapeArray(json, "sections"))
    for (const Json& s : *sections)
      if (s.is_object()) p.sections.push_back(PageSection::fromJson(s));
  return p;
}

Json InterviewPage::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["block"] = code(block);
  out["title"] = title;
  if (intro) out["intro"] = *intro;
  Json list = Json::array();
  for (const InterviewQuestion& q : questions) list.push_back(q.toJson());
  out["questions"] = std::move(list);
  if (!sections.empty()) {
    Json s = Json::array();
    for (const PageSection& section : sections) s.push_back(section.toJson());
    out["sections"] = std::move(s);
  }
  return out;
}

std::vector<InterviewQuestion> InterviewPage::allQuestions() const {
  std::vector<InterviewQuestion> out;
  for (const InterviewQuestion& q : questions) {
    out.push_back(q);
    // A follow-up built in code may still have an empty question vector, and followUpQuestion()
    // calls front() on it, so the check has to come first. Follow-ups of a follow-up are not
    // added.
    for (const QuestionFollowUp& f : q.followUps)
      if (!f.question.empty()) out.push_back(f.followUpQuestion());
  }
  return out;
}

// Splits the page for display so that each top-level question lands in exactly one part. With
// questions q1 to q4, section A listing q1, q2 and section B listing q2, q3, the result is A with
// q1, q2, then B with q3, then a rest part with q4.
std::vector<PagePart> InterviewPage::parts() const {
  std::vector<PagePart> out;
  if (sections.empty()) {
    // Without sections the page itself acts as one section, and this part is returned even when
    // there are no questions.
    PageSection whole{id, block, title, intro, {}};
    for (const InterviewQuestion& q : questions) whole.questions.push_back(q.id);
    out.push_back({std::move(whole), questions});
    return out;
  }
  // One flag for each question, by index: the first section to name a question takes it, and what
  // is still unset at the end goes to the rest part.
  std::vector<bool> placed(questions.size(), false);
  for (const PageSection& section : sections) {
    PagePart part{section, {}};
    // The section's id order decides the order within the part, not the page's. Ids that match no
    // question are passed over, and the copied section keeps its id list as given, so that list
    // can name more than the part holds.
    for (const QString& qid : section.questions) {
      for (size_t i = 0; i < questions.size(); ++i) {
        if (questions[i].id != qid) continue;
        if (!placed[i]) {
          placed[i] = true;
          part.questions.push_back(questions[i]);
        }
        break;
      }
    }
    if (!part.questions.empty()) out.push_back(std::move(part));
  }
  // The rest part carries the page's title only when no section produced a part; after other parts
  // it is untitled. That is decided here, before the rest part itself is added.
  PagePart rest{PageSection{id + QStringLiteral(".rest"), block, out.empty() ? title : QString(), std::nullopt, {}},
                {}};
  for (size_t i = 0; i < questions.size(); ++i) {
    if (placed[i]) continue;
    rest.section.questions.push_back(questions[i].id);
    rest.questions.push_back(questions[i]);
  }
  if (!rest.questions.empty()) out.push_back(std::move(rest));
  return out;
}

std::vector<PageBlock> InterviewPage::blocks() const {
  // The page's own block goes in first, so the result is never empty.
  std::vector<PageBlock> out{block};
  for (const PageSection& s : sections)
    if (std::find(out.begin(), out.end(), s.block) == out.end()) out.push_back(s.block);
  return out;
}

QString patientYesNoWord(bool yes, bool fa) {
  if (yes) return fa ? QStringLiteral("بله") : QStringLiteral("Yes");
  return fa ? QStringLiteral("خیر") : QStringLiteral("No");
}

QString generalAnswerWord(GeneralAnswer general, bool fa) {
  switch (general) {
    case GeneralAnswer::dontKnow: return fa ? QStringLiteral("نمی‌دانم") : QStringLiteral("I don't know");
    case GeneralAnswer::inPerson:
      return fa ? QStringLiteral("ترجیح می‌دهم حضوری بگویم")
                : QStringLiteral("I'd rather say in person");
    case GeneralAnswer::preferNot:
      return fa ? QStringLiteral("ترجیح می‌دهم نگویم") : QStringLiteral("I'd rather not say");
  }
  return QString();
}

InterviewAnswer InterviewAnswer::fromJson(const Json& json) {
  InterviewAnswer a;
  a.q = jsonTextForm(json, "q");
  a.selected = textForms(shapeArray(json, "selected"));
  a.text = shapeText(json, "text");
  if (const Json* n = member(json, "number"); n && !n->is_null()) {
    // The order keeps the number's kind: 7 is stored as a qint64 and 7.0 as a double. An unsigned
    // value is also an integer to the JSON library, so one too large for qint64 falls to the next
    // branch and becomes a double.
    if (n->is_number_float()) a.number = n->get<double>();
    else if (n->is_number_integer() && jsonNumberAsInt(*n)) a.number = *jsonNumberAsInt(*n);
    else if (n->is_number()) a.number = n->get<double>();  // an unsigned beyond the signed range
    else throw JsonShapeError{};
  }
  // An unknown code leaves the field unset and does not fail the read.
  if (const auto general = shapeText(json, "general")) a.general = tryFromCode<GeneralAnswer>(*general);
  return a;
}

Json InterviewAnswer::toJson() const {
  Json out = Json::object();
  out["q"] = q;
  // Writes a tidied answer, so reading it back may not equal the original: selected "a" and
  // "write_in" with blank text is written as "a" alone, with no text.
  if (const auto ids = chosen(); !ids.empty()) out["selected"] = textArray(ids);
  if (text && !text->trimmed().isEmpty()) out["text"] = text->trimmed();
  if (number) std::visit([&](auto n) { out["number"] = n; }, *number);
  if (general) out["general"] = code(*general);
  return out;
}

std::optional<QString> InterviewAnswer::writeIn() const {
  static const QString kWriteIn = QStringLiteral("write_in");
  if (std::find(selected.begin(), selected.end(), kWriteIn) == selected.end() || !text) return std::nullopt;
  const QString words = text->trimmed();
  if (words.isEmpty()) return std::nullopt;
  return words;
}

std::vector<QString> InterviewAnswer::chosen() const {
  // "write_in" stays only while writeIn() finds words for it; otherwise it would count as a choice
  // with no content.
  if (writeIn()) return selected;
  std::vector<QString> out;
  for (const QString& id : selected)
    if (id != u"write_in") out.push_back(id);
  return out;
}

bool InterviewAnswer::isEmpty() const {
  // A lone "write_in" without words counts as empty. A number of 0 does not, since only its
  // presence is tested.
  return chosen().empty() && (!text || text->trimmed().isEmpty()) && !number && !general;
}

bool InterviewAnswer::isYes() const {
  // Not the opposite of isNo(): both are false for an unanswered question.
  return std::find(selected.begin(), selected.end(), QStringLiteral("yes")) != selected.end();
}

bool InterviewAnswer::isNo() const {
  return std::find(selected.begin(), selected.end(), QStringLiteral("no")) != selected.end();
}

std::optional<double> InterviewAnswer::numberValue() const {
  if (!number) return std::nullopt;
  // Whole numbers beyond 2^53 can lose their last digits as a double.
  return std::visit([](auto n) { return static_cast<double>(n); }, *number);
}

InterviewAnswer InterviewAnswer::with(const Changes& c) const {
  InterviewAnswer out = *this;
  if (c.selected) out.selected = *c.selected;
  if (c.text) out.text = c.text;
  if (c.number) out.number = c.number;
  // Clearing comes after setting, so a clear flag wins when both are given. An empty text in the
  // changes means "leave as is", which is why clearing needs its own flag.
  if (c.clearText) out.text.reset();
  if (c.clearNumber) out.number.reset();
  if (c.clearGeneral) out.general.reset();
  return out;
}

bool valueRepeatsLabel(QStringView label, QStringView value) {
  static const QString marks = QStringLiteral("?؟:!.");
  // Trims, strips every end mark in a row, then trims again, so "Diabetes ?!" is compared as
  // "Diabetes".
  const auto bare = [](QStringView text) {
    text = text.trimmed();
    while (!text.isEmpty() && marks.contains(text.back())) text.chop(1);
    return text.trimmed();
  };
  const QStringView a = bare(label), b = bare(value);
  // A label that is blank or only marks never counts as repeated, so two empty sides do not match.
  return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QString labelledValue(QStringView label, const QString& value) {
  return valueRepeatsLabel(label, value) ? value : labelBefore(label) + value;
}

QString labelBefore(QStringView label) {
  static const QString ownMarks = QStringLiteral("?؟:!.");
  const QStringView trimmed = label.trimmed();
  // "Since when?" becomes "Since when? " and "Allergies" becomes "Allergies: ". The trailing space
  // is included, so the value is appended directly.
  if (!trimmed.isEmpty() && ownMarks.contains(trimmed.back())) return trimmed.toString() + u' ';
  return trimmed.toString() + QStringLiteral(": ");
}

}  // namespace qiv

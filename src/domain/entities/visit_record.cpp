/*
 * Reads and writes the JSON forms of a visit's draft problems and wrap-up answers, and looks up or
 * replaces single answers. Reading is lenient by element: one without its required keys is dropped
 * while its neighbours are kept, and optional keys fall back to defaults. Writing leaves out
 * several optional values that reading restores as their defaults, so the two sides must change
 * together. The `with...` methods never alter the object they are called on; they return an edited
 * copy for the caller to keep.
 */
#include "domain/entities/visit_record.h"

#include <algorithm>
#include <limits>

namespace qiv {

namespace {

// The text under the key when it is text; nothing when it is absent or of
// another kind (the element is then skipped, not the whole document).
std::optional<QString> requiredText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

// Keeps the order of the array and skips elements that `fromJson` refuses. A null pointer gives an
// empty list.
template <typename T>
QList<T> readElements(const Json* array) {
  QList<T> list;
  if (!array) return list;
  for (const Json& element : *array)
    if (auto value = T::fromJson(element)) list.append(std::move(*value));
  return list;
}

template <typename T>
Json writeElements(const QList<T>& list) {
  Json array = Json::array();
  for (const T& element : list) array.push_back(element.toJson());
  return array;
}

}  // namespace

// ---- DraftProblem

std::optional<DraftProblem> DraftProblem::fromJson(const Json& value) {
  // Only `id` is required; a problem without a title or subject still loads.
  if (!value.is_object()) return std::nullopt;
  auto id = requiredText(value, "id");
  if (!id) return std::nullopt;
  DraftProblem p;
  p.id = *id;
  p.match = shapeText(value, "match", QString());
  p.title = shapeText(value, "title", QString());
  p.status = fromCode<ProblemStatus>(shapeText(value, "status"));
  if (auto it = value.find("subject"); it != value.end()) p.subject = ClinicalSubject::fromJson(*it);
  auto edited = value.find("edited");
  // Only a JSON true counts; a missing key, the number 1 or the text "true" all read as not
  // edited.
  p.edited = edited != value.end() && edited->is_boolean() && edited->get<bool>();
  return p;
}

Json DraftProblem::toJson() const {
  Json j = Json::object();
  j["id"] = id;
  j["match"] = match;
  j["title"] = title;
  j["status"] = code(status);
  j["subject"] = subject.toJson();
  j["edited"] = edited;
  return j;
}

QList<DraftProblem> DraftProblem::decodeList(const QString& text) {
  return decodeJsonText<QList<DraftProblem>>(text, [](const Json& value) {
    // A document that is not an array gives an empty list.
    return value.is_array() ? readElements<DraftProblem>(&value) : QList<DraftProblem>();
  });
}

QString DraftProblem::encodeList(const QList<DraftProblem>& list) { return toJsonText(writeElements(list)); }

// ---- Answer elements

std::optional<QuestionAnswer> QuestionAnswer::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto run = requiredText(value, "run");
  auto q = requiredText(value, "q");
  // Both keys are required because `answerTo` and `withAnswer` identify an answer by the pair.
  if (!run || !q) return std::nullopt;
  return QuestionAnswer{*run, *q, shapeText(value, "pick", QString()), shapeText(value, "detail", QString()),
                        shapeText(value, "entry", QString())};
}

Json QuestionAnswer::toJson() const {
  Json j = Json::object();
  j["run"] = run;
  j["q"] = q;
  j["pick"] = pick;
  j["detail"] = detail;
  j["entry"] = entry;
  return j;
}

std::optional<WarningChoice> WarningChoice::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto warning = requiredText(value, "warning");
  if (!warning) return std::nullopt;
  return WarningChoice{*warning, shapeText(value, "choice", QString()), shapeText(value, "reason", QString())};
}

Json WarningChoice::toJson() const {
  Json j = Json::object();
  j["warning"] = warning;
  j["choice"] = choice;
  j["reason"] = reason;
  return j;
}

std::optional<TreePick> TreePick::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto run = requiredText(value, "run");
  auto node = requiredText(value, "node");
  if (!run || !node) return std::nullopt;
  return TreePick{*run, *node, shapeText(value, "value", QString())};
}

Json TreePick::toJson() const {
  Json j = Json::object();
  j["run"] = run;
  j["node"] = node;
  // An empty value is left out, and `fromJson` reads the missing key back as empty text.
  if (!value.isEmpty()) j["value"] = value;
  return j;
}

// ---- SignedLines

std::optional<SignedLines> SignedLines::fromJson(const Json& value) {
  // All or nothing, unlike the other elements' optional texts: a bad count, digest or form voids
  // the whole value instead of falling back to a default.
  if (!value.is_object()) return std::nullopt;
  const auto count = value.find("count");
  auto digest = requiredText(value, "digest");
  if (count == value.end() || !count->is_number_integer() || !digest) return std::nullopt;
  const qint64 n = count->get<qint64>();
  // Checked before narrowing to int, so an oversized count is refused rather than wrapped into a
  // wrong one.
  if (n < 0 || n > std::numeric_limits<int>::max()) return std::nullopt;
  // A missing form means 1. One that is present must be a whole number from 1 to 1000, so 0 or 2.5
  // refuses the value.
  int form = 1;
  if (const auto f = value.find("form"); f != value.end()) {
    if (!f->is_number_integer() || f->get<qint64>() < 1 || f->get<qint64>() > 1000) return std::nullopt;
    form = int(f->get<qint64>());
  }
  return SignedLines{int(n), *digest, form};
}

Json SignedLines::toJson() const {
  Json j = Json::object();
  j["count"] = count;
  j["digest"] = digest;
  // Form 1 goes unwritten because reading assumes it; a form of 2 is written out.
  if (form != 1) j["form"] = form;
  return j;
}

// ---- WrapupAnswers

WrapupAnswers WrapupAnswers::decode(const QString& text) {
  // Every key is optional, so `{}` gives empty answers, as does a document that is no object.
  return decodeJsonText<WrapupAnswers>(text, [](const Json& value) {
    WrapupAnswers a;
    if (!value.is_object()) return a;
    a.questions = readElements<QuestionAnswer>(shapeArray(value, "questions"));
    a.warnings = readElements<WarningChoice>(shapeArray(value, "warnings"));
    a.reviewUseful = shapeFlag(value, "review_useful");
    a.tree = readElements<TreePick>(shapeArray(value, "tree"));
    if (const Json* shown = shapeArray(value, "shown_interviews"))
      for (const Json& id : *shown)
        if (id.is_string()) a.shownInterviews.append(id.get<QString>());
    // Malformed lines leave `shownLines` empty without losing the other answers.
    if (const auto lines = value.find("shown_lines"); lines != value.end())
      a.shownLines = SignedLines::fromJson(*lines);
    return a;
  });
}

Json WrapupAnswers::toJson() const {
  Json j = Json::object();
  // The questions and warnings are written even when empty; the keys after them appear only when
  // they hold something.
  j["questions"] = writeElements(questions);
  j["warnings"] = writeElements(warnings);
  // Tests whether an answer was given, not what it was, so a "no" is written as false.
  if (reviewUseful) j["review_useful"] = *reviewUseful;
  if (!tree.isEmpty()) j["tree"] = writeElements(tree);
  if (!shownInterviews.isEmpty()) {
    Json shown = Json::array();
    for (const QString& id : shownInterviews) shown.push_back(id);
    j["shown_interviews"] = shown;
  }
  if (shownLines) j["shown_lines"] = shownLines->toJson();
  return j;
}

QString WrapupAnswers::encode() const { return toJsonText(toJson()); }

// The first match wins should decoded text hold the same pair twice; `withAnswer` leaves just one.
std::optional<QuestionAnswer> WrapupAnswers::answerTo(QStringView run, QStringView q) const {
  for (const QuestionAnswer& a : questions)
    if (a.run == run && a.q == q) return a;
  return std::nullopt;
}

std::optional<WarningChoice> WrapupAnswers::choiceFor(QStringView warning) const {
  for (const WarningChoice& c : warnings)
    if (c.warning == warning) return c;
  return std::nullopt;
}

NodePicks WrapupAnswers::picksOf(QStringView run) const {
  NodePicks picks;
  for (const TreePick& p : tree) {
    if (p.run != run) continue;
    // A later pick of the same node overwrites the value but keeps the first one's place: n1=a,
    // n2=b, n1=c gives n1=c, n2=b.
    auto same = std::find_if(picks.begin(), picks.end(), [&](const auto& e) { return e.first == p.node; });
    if (same != picks.end()) same->second = p.value;
    else picks.append({p.node, p.value});
  }
  return picks;
}

WrapupAnswers WrapupAnswers::withAnswer(const QuestionAnswer& answer) const {
  WrapupAnswers copy = *this;
  // Removing the old answer before appending keeps one per pair; the replaced answer moves to the
  // end of the list.
  copy.questions.removeIf([&](const QuestionAnswer& a) { return a.run == answer.run && a.q == answer.q; });
  copy.questions.append(answer);
  return copy;
}

WrapupAnswers WrapupAnswers::withChoice(const WarningChoice& choice) const {
  // Starts from a copy already rid of the warning's earlier choice, so a warning never holds two.
  WrapupAnswers copy = withoutChoice(choice.warning);
  copy.warnings.append(choice);
  return copy;
}

WrapupAnswers WrapupAnswers::withoutChoice(QStringView warning) const {
  WrapupAnswers copy = *this;
  copy.warnings.removeIf([&](const WarningChoice& c) { return c.warning == warning; });
  return copy;
}

// Replaces the run's picks as a whole: nodes absent from `picks` are lost, and an empty `picks`
// clears the run. Other runs keep their picks.
WrapupAnswers WrapupAnswers::withPicks(const QString& run, const NodePicks& picks) const {
  WrapupAnswers copy = *this;
  copy.tree.removeIf([&](const TreePick& p) { return p.run == run; });
  for (const auto& [node, value] : picks) copy.tree.append({run, node, value});
  return copy;
}

// Sets the flag either way; false is an answer too, distinct from the unset state.
WrapupAnswers WrapupAnswers::withReviewUseful(bool flag) const {
  WrapupAnswers copy = *this;
  copy.reviewUseful = flag;
  return copy;
}

}  // namespace qiv

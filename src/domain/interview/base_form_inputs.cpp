/*
 * Gathers what the base form is planned from, partly out of stored records and partly out of an
 * interview's context snapshot. baseModeFor and settledAnswers work on intake forms, interviews
 * and their items; baseFormInputsFor, intakeAtStart and NextAsk::of read the snapshot back. A
 * missing snapshot counts as an empty object, so those readers fall to their defaults. List
 * readers pass over elements they cannot use, but a list of the wrong kind throws JsonShapeError.
 */
#include "domain/interview/base_form_inputs.h"

#include "core/utils/sync_date.h"
#include "domain/interview/interview_history.h"
#include "domain/prescriptions/rx_patient_safety.h"

#include <QDate>
#include <algorithm>

namespace qiv {
namespace {

// An absent key and a null both read as empty text, which is why callers test only for blank.
QString trimmedText(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  return jsonTextForm(&*found).trimmed();
}

// The result refers into `object` or to the shared empty array. Callers must therefore hold the
// object in a named variable while they loop; a snapshotOf() temporary passed straight in would be
// gone by the first step.
const Json& listOrEmpty(const Json& object, const char* key) {
  static const Json empty = Json::array();
  const Json* list = object.is_object() ? shapeArray(object, key) : nullptr;
  return list ? *list : empty;
}

Json snapshotOf(const Interview& interview) {
  return interview.contextSnapshot && interview.contextSnapshot->is_object() ? *interview.contextSnapshot
                                                                             : Json::object();
}

}  // namespace

std::optional<UnrecordedVisit> UnrecordedVisit::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = value.find("id");
  const auto label = value.find("label");
  if (id == value.end() || !id->is_string() || label == value.end() || !label->is_string()) return std::nullopt;
  const auto start = value.find("start");
  const auto at = SyncDate::parse(start == value.end() || start->is_null() ? QString() : jsonTextForm(&*start));
  if (!at) return std::nullopt;
  UnrecordedVisit v{QString::fromStdString(id->get<std::string>()),
                    at->toLocal(),
                    QString::fromStdString(label->get<std::string>()),
                    {}};
  // Trimming only decides whether an entry is blank; the text itself is stored as it came.
  for (const Json& p : listOrEmpty(value, "planned"))
    if (p.is_string() && !QString::fromStdString(p.get<std::string>()).trimmed().isEmpty())
      v.planned.push_back(QString::fromStdString(p.get<std::string>()));
  return v;
}

Json UnrecordedVisit::toJson() const {
  Json out{{"id", id.toStdString()}, {"start", SyncDate::toIso(start).toStdString()}, {"label", label.toStdString()}};
  // Left out when empty, which fromJson reads back as an empty list.
  if (!planned.empty()) {
    Json list = Json::array();
    for (const QString& p : planned) list.push_back(p.toStdString());
    out["planned"] = std::move(list);
  }
  return out;
}

std::vector<UnrecordedVisit> UnrecordedVisit::decodeList(const Json& value) {
  std::vector<UnrecordedVisit> out;
  // Null means no visits: baseFormInputsFor passes it when the snapshot has no "gap".
  if (value.is_null()) return out;
  if (!value.is_array()) throw JsonShapeError();
  for (const Json& v : value)
    if (auto visit = fromJson(v)) out.push_back(std::move(*visit));
  return out;
}

std::optional<NextAsk> NextAsk::fromJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  NextAsk ask;
  ask.id = trimmedText(value, "id");
  ask.text = trimmedText(value, "text");
  if (ask.id.isEmpty() || ask.text.isEmpty()) return std::nullopt;
  // A blank check becomes none, not empty text, because equality compares this field and the two
  // would differ.
  if (const QString check = trimmedText(value, "check"); !check.isEmpty()) ask.check = check;
  for (const Json& t : listOrEmpty(value, "teeth"))
    if (t.is_number())
      if (const auto whole = jsonNumberAsInt(t)) ask.teeth.push_back(int(*whole));
  for (const Json& o : listOrEmpty(value, "options"))
    if (o.is_object()) ask.options.push_back(InterviewOption::fromJson(o));
  ask.hint = trimmedText(value, "hint");
  ask.more = trimmedText(value, "more");
  return ask;
}

Json NextAsk::toJson() const {
  Json out{{"id", id.toStdString()}, {"text", text.toStdString()}};
  if (check) out["check"] = check->toStdString();
  if (!teeth.empty()) out["teeth"] = teeth;
  if (!options.empty()) {
    Json list = Json::array();
    for (const InterviewOption& o : options) list.push_back(o.toJson());
    out["options"] = std::move(list);
  }
  if (!hint.isEmpty()) out["hint"] = hint.toStdString();
  if (!more.isEmpty()) out["more"] = more.toStdString();
  return out;
}

std::vector<NextAsk> NextAsk::of(const Interview& interview) {
  std::vector<NextAsk> out;
  const Json snapshot = snapshotOf(interview);
  for (const Json& v : listOrEmpty(snapshot, "asks"))
    if (auto ask = fromJson(v)) out.push_back(std::move(*ask));
  return out;
}

bool BaseFormInputRules::isStale(const DateTime& date, int months, const DateTime& now) {
  const auto f = now.toLocal().fields();
  // Months and days out of range roll over, as the calendar does.
  const QDate first = QDate(f.year, 1, 1).addMonths(f.month - 1 - months);
  const QDate cutoff = first.addDays(f.day - 1);
  const DateTime cut = DateTime::local(cutoff.year(), cutoff.month(), cutoff.day());
  // Strictly before: a form dated exactly at the cutoff midnight is not yet stale.
  return date.isBefore(cut);
}

BaseMode BaseFormInputRules::baseModeFor(InterviewKind kind, const std::optional<IntakeForm>& intake,
                                         const DateTime& now, int staleMonths) {
  if (!intake) return BaseMode::full;
  // Tested before the age of the intake, so staleMonths matters for a new problem alone.
  if (kind != InterviewKind::newProblem) return BaseMode::safetyCore;
  // An unsigned intake is dated by its creation.
  const DateTime dated = intake->signedAt.value_or(intake->createdAt);
  return isStale(dated, staleMonths, now) ? BaseMode::full : BaseMode::confirm;
}

std::map<QString, SettledAnswer> BaseFormInputRules::settledAnswers(const InterviewCatalog& catalog,
                                                                    const std::vector<Interview>& interviews,
                                                                    const std::vector<InterviewItem>& items,
                                                                    const std::optional<IntakeForm>& intake) {
  std::map<QString, std::vector<InterviewItem>> byInterview;
  for (const InterviewItem& item : items) byInterview[item.interviewId].push_back(item);
  std::vector<InterviewItem> facts;
  for (const Interview& interview : interviews) {
    if (interview.isTombstoned()) continue;
    // Only plain yes and no facts can settle a question; unknown, declined and in-person rows are
    // left out, so it stays open.
    for (const InterviewItem& row : InterviewHistoryRules::currentRows(interview, byInterview[interview.id]))
      if (InterviewHistoryRules::isLiveFact(row) &&
          (row.polarity == Polarity::present || row.polarity == Polarity::absent))
        facts.push_back(row);
  }
  // Keeps the rows of one interview, the one with the newest fact, so that lists from different
  // interviews are not mixed. "same" is stripped because ItemBuilder::reviewRule sets it again
  // when a row is confirmed.
  const auto rowsOfNewest = [](const std::vector<const InterviewItem*>& newestFirst) {
    std::vector<Json> rows;
    for (const InterviewItem* f : newestFirst) {
      if (f->interviewId != newestFirst.front()->interviewId) continue;
      Json value = f->value.is_object() ? f->value : Json::object();
      value.erase("same");
      rows.push_back(Json{{"attr", f->attr.toStdString()}, {"value", value}, {"text", f->text.toStdString()}});
    }
    return rows;
  };
  std::map<QString, SettledAnswer> out;
  const Json* questions = shapeArray(catalog.safetyCore, "questions");
  if (!questions) return out;
  for (const Json& spec : *questions) {
    if (!spec.is_object()) throw JsonShapeError();
    const auto settled = spec.find("settled");
    if (settled == spec.end() || settled->is_null()) continue;
    const QString attr = jsonTextForm(spec, "attr");
    // Holds pointers into `facts`, which must not grow from here on.
    std::vector<const InterviewItem*> matching;
    // The dot keeps the match to whole segments: "cond" takes "cond.bleeding" but not "condition".
    for (const InterviewItem& f : facts)
      if (f.attr == attr || f.attr.startsWith(attr + u'.')) matching.push_back(&f);
    std::stable_sort(matching.begin(), matching.end(),
                     [](const InterviewItem* a, const InterviewItem* b) { return b->recordedAt < a->recordedAt; });
    std::vector<const InterviewItem*> present;
    for (const InterviewItem* f : matching)
      if (f->polarity == Polarity::present) present.push_back(f);
    const auto onFile = settled->is_object() ? settled->find("onFile") : settled->end();
    // Present wins over absent whatever their dates: a yes in one interview and a no in a later
    // one still settle as present, with the rows of the yes. A condition on the intake comes next
    // and also beats a no; absent is left for when neither speaks. With no match at all, the
    // question gets no entry.
    if (!present.empty()) {
      out[attr] = {true, rowsOfNewest(present)};
    } else if (onFile != settled->end() && onFile->is_string() && intake &&
               intake->conditions.contains(QString::fromStdString(onFile->get<std::string>()))) {
      // The intake tells only that the condition is on file, so the row has neither value nor
      // text.
      out[attr] = {true, {Json{{"attr", attr.toStdString()}, {"value", Json::object()}, {"text", ""}}}};
    } else if (!matching.empty()) {
      out[attr] = {false, rowsOfNewest(matching)};
    }
  }
  return out;
}

BaseFormInputs BaseFormInputRules::baseFormInputsFor(const Interview& interview,
                                                     const std::optional<IntakeForm>& intake, bool withAssistant) {
  const Json snapshot = snapshotOf(interview);
  BaseFormInputs in;
  // Only the exact code "en" turns this off.
  in.fa = jsonString(snapshot, "lang") != u"en";
  in.mode = interview.baseMode;
  // Adds to the default list, which already holds ProcedureClass::every. Unknown codes are dropped
  // and repeats are kept once, at their first place.
  for (const Json& c : listOrEmpty(snapshot, "classes"))
    if (const auto cls = tryFromCode<ProcedureClass>(jsonTextForm(&c));
        cls && std::find(in.classes.begin(), in.classes.end(), *cls) == in.classes.end())
      in.classes.push_back(*cls);
  in.sex = shapeText(snapshot, "sex");
  // Null is the same as no age, but text such as "40" throws.
  if (const auto age = snapshot.find("age"); age != snapshot.end() && !age->is_null()) {
    if (!age->is_number()) throw JsonShapeError();
    in.age = jsonNumberAsInt(*age);
  }
  in.intake = intake;
  in.asks = NextAsk::of(interview);
  // The two decoders differ: a "gap" of the wrong kind throws, while a "settled" that is no object
  // reads as empty.
  in.unrecorded = UnrecordedVisit::decodeList(snapshot.value("gap", Json()));
  in.settled = SettledAnswer::decode(snapshot.value("settled", Json()));
  in.withAssistant = withAssistant;
  return in;
}

std::optional<IntakeForm> BaseFormInputRules::intakeAtStart(const Interview& interview, const QList<IntakeForm>& forms,
                                                            const std::optional<IntakeForm>& fallback) {
  const Json snapshot = snapshotOf(interview);
  const auto named = snapshot.find("intakeId");
  if (named == snapshot.end() || named->is_null()) return std::nullopt;
  const QString intakeId = jsonTextForm(&*named);
  // Forms created after the start are left out, so that intakeForSafety chooses among those that
  // existed then. Its choice is used only if the snapshot names the same id; `fallback` is
  // returned without that check.
  QList<IntakeForm> candidates;
  for (const IntakeForm& f : forms)
    if (!f.createdAt.isAfter(interview.startedAt)) candidates.append(f);
  const auto safety = intakeForSafety(candidates);
  if (safety && safety->id == intakeId) return safety;
  return fallback;
}

}  // namespace qiv

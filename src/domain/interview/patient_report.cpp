/*
 * Reads a patient report from JSON without failing on wrong shapes, and writes it back in the same
 * form. fromJson() goes through the two read helpers, so missing or mistyped parts become empty
 * ones, and what toJson() writes for an absent text reads back as absent.
 */
#include "domain/interview/patient_report.h"

#include "domain/interview/interview_page.h"

namespace qiv {

namespace {

// A missing key and a null both give none, but an empty string stays a present text.
std::optional<QString> reportTextOrNone(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return jsonTextForm(&*it);
}

std::vector<QString> reportTextList(const Json& object, const char* key) {
  std::vector<QString> out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& element : *it) {
    QString text = jsonTextForm(&element);
    if (element.is_null() || text.trimmed().isEmpty()) continue;
    out.push_back(std::move(text));
  }
  return out;
}

Json reportTextArray(const std::vector<QString>& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s);
  return out;
}

}  // namespace

// A present but empty urgentToday or calm still makes the report count as filled.
bool PatientReport::isEmpty() const {
  return !urgentToday && prep.empty() && advice.empty() && questions.empty() && !calm;
}

PatientReport PatientReport::fromJson(const Json& json) {
  PatientReport r;
  if (!json.is_object()) return r;
  r.urgentToday = reportTextOrNone(json, "urgentToday");
  r.prep = reportTextList(json, "prep");
  r.advice = reportTextList(json, "advice");
  r.questions = reportTextList(json, "questions");
  r.calm = reportTextOrNone(json, "calm");
  return r;
}

Json PatientReport::toJson() const {
  Json out = Json::object();
  // All five keys are written, with null for an absent text.
  out["urgentToday"] = urgentToday ? Json(*urgentToday) : Json();
  out["prep"] = reportTextArray(prep);
  out["advice"] = reportTextArray(advice);
  out["questions"] = reportTextArray(questions);
  out["calm"] = calm ? Json(*calm) : Json();
  return out;
}

}  // namespace qiv

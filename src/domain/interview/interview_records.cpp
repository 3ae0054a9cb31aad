/*
 * Converts stored text to and from JSON values and makes changed copies of interview records. The
 * with() methods copy the record and overwrite only the fields given in the changes, leaving the
 * original as it was. The draft methods turn a list of answers into JSON text and back.
 */
#include "domain/interview/interview_records.h"

namespace qiv {

namespace {

// Two overloads: this one serves plain fields, the next one optional fields, for which T could not
// be deduced here. In both, an absent change keeps the old value, so neither can empty an optional
// field.
template <typename T>
void keepOr(T& field, const std::optional<T>& given) {
  if (given) field = *given;
}
template <typename T>
void keepOr(std::optional<T>& field, const std::optional<T>& given) {
  if (given) field = *given;
}

}  // namespace

Json readStoredMap(const QString& text) { return jsonObjectOrEmpty(text); }

std::optional<Json> readStoredOptionalMap(const std::optional<QString>& text) {
  // No text stays no map, which keeps "nothing stored" apart from a stored empty map;
  // writeStoredOptionalMap keeps the same distinction.
  if (!text) return std::nullopt;
  return readStoredMap(*text);
}

std::vector<QString> readStoredTextList(const QString& text) {
  std::vector<QString> out;
  const Json list = jsonArrayOrEmpty(text);
  out.reserve(list.size());
  for (const Json& e : list) {
    // An element that is not text is kept as its JSON form, so ["a", 3] reads as "a" and "3" and
    // the list keeps its length.
    if (e.is_string()) out.push_back(QString::fromStdString(e.get<std::string>()));
    else out.push_back(QString::fromStdString(e.dump()));
  }
  return out;
}

QString writeStoredTextList(const std::vector<QString>& list) {
  Json out = Json::array();
  for (const QString& s : list) out.push_back(s.toStdString());
  return toJsonText(out);
}

std::optional<QString> writeStoredOptionalMap(const std::optional<Json>& map) {
  if (!map) return std::nullopt;
  return toJsonText(*map);
}

std::optional<QString> Interview::language() const {
  if (!contextSnapshot || !contextSnapshot->is_object()) return std::nullopt;
  const auto lang = contextSnapshot->find("lang");
  if (lang == contextSnapshot->end() || !lang->is_string()) return std::nullopt;
  const std::string& l = lang->get_ref<const std::string&>();
  // Any language other than these two codes reads as none, so callers need their own default.
  if (l == "fa" || l == "en") return QString::fromStdString(l);
  return std::nullopt;
}

Interview Interview::with(const Changes& c) const {
  Interview out = *this;
  keepOr(out.companionRelation, c.companionRelation);
  keepOr(out.consent, c.consent);
  keepOr(out.contextSnapshot, c.contextSnapshot);
  keepOr(out.endReason, c.endReason);
  keepOr(out.endedAt, c.endedAt);
  keepOr(out.flags, c.flags);
  keepOr(out.pagesUsed, c.pagesUsed);
  keepOr(out.patientRating, c.patientRating);
  keepOr(out.respondent, c.respondent);
  keepOr(out.urgency, c.urgency);
  return out;
}

InterviewItem InterviewItem::with(const Changes& c) const {
  InterviewItem out = *this;
  keepOr(out.value, c.value);
  keepOr(out.text, c.text);
  keepOr(out.polarity, c.polarity);
  keepOr(out.status, c.status);
  keepOr(out.rejectReason, c.rejectReason);
  keepOr(out.reviewMode, c.reviewMode);
  keepOr(out.reviewedBy, c.reviewedBy);
  keepOr(out.reviewedAt, c.reviewedAt);
  keepOr(out.original, c.original);
  keepOr(out.supersededBy, c.supersededBy);
  // Runs after the changes above, so it wins over review fields given in the same call. It is the
  // one way here to empty them; status and original are untouched.
  if (c.clearReview) {
    out.rejectReason.reset();
    out.reviewMode.reset();
    out.reviewedBy.reset();
    out.reviewedAt.reset();
  }
  return out;
}

InterviewDraft InterviewDraft::read(qint64 round, const QString& answersJson) {
  InterviewDraft d;
  d.round = round;
  // Elements that are not objects are dropped, so a draft can hold fewer answers than its text
  // listed. The rest stay raw JSON and are not checked as answers.
  for (const Json& e : jsonArrayOrEmpty(answersJson))
    if (e.is_object()) d.answers.push_back(e);
  return d;
}

QString InterviewDraft::answersText() const {
  Json out = Json::array();
  for (const Json& a : answers) out.push_back(a);
  return toJsonText(out);
}

}  // namespace qiv

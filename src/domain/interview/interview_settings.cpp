/*
 * Reads the interview settings from JSON text and writes them back, leaving out what equals its
 * default. Reading tolerates missing or mistyped values by falling back to defaults, and numbers
 * are clamped both there and in the accessors, so a value set directly in a field is also bounded
 * when used. Hashing goes through the written text.
 */
#include "domain/interview/interview_settings.h"

#include "core/utils/json.h"

#include <QHashFunctions>
#include <algorithm>
#include <cmath>

namespace qiv {

namespace {
// Both reading and writing walk this list; a kind not listed here would be neither loaded nor
// saved.
constexpr InterviewKind kKinds[] = {InterviewKind::newProblem, InterviewKind::continuation, InterviewKind::followUp,
                                    InterviewKind::recall};

// A JSON number truncated to an integer and clamped; nothing for other values.
std::optional<int> clampedNumber(const Json& value, int lo, int hi) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  // NaN would pass through the clamp, and converting it to int is undefined.
  if (!std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  // Clamped while still a double, so a huge number cannot overflow the int. For pages, 2.9 gives 2
  // and 9 gives 4.
  return int(std::clamp(t, double(lo), double(hi)));
}

// True unless the stored value is exactly the given boolean's opposite.
bool flagUnless(const Json& object, const char* key, bool exact) {
  // The `exact` argument also sets the default: with false, a missing or non-boolean value reads
  // as true; with true, it reads as false.
  auto it = object.find(key);
  const bool isExact = it != object.end() && it->is_boolean() && it->get<bool>() == exact;
  return exact ? isExact : !isExact;
}
}  // namespace

int InterviewSettings::defaultPages(InterviewKind kind) {
  return kind == InterviewKind::followUp || kind == InterviewKind::recall ? 3 : 4;
}

int InterviewSettings::pagesFor(InterviewKind kind) const {
  // Bounds entries that did not come through fromJson, such as those set by copyWith.
  return std::clamp(maxPages.value(kind, defaultPages(kind)), 1, 4);
}

int InterviewSettings::clampedStaleMonths() const { return std::clamp(staleMonths, 1, 60); }

InterviewSettings InterviewSettings::fromJson(const QString& text) {
  const Json j = jsonObjectOrEmpty(text);
  InterviewSettings s;
  if (auto pages = j.find("maxPages"); pages != j.end() && pages->is_object()) {
    for (InterviewKind kind : kKinds) {
      auto v = pages->find(code(kind).toStdString());
      if (v == pages->end()) continue;
      // A value that is not a number leaves the kind unset, so pagesFor uses its default.
      if (auto n = clampedNumber(*v, 1, 4)) s.maxPages[kind] = *n;
    }
  }
  // A stored non-number gives 12, while -5 is clamped to 1.
  if (auto stale = j.find("staleMonths"); stale != j.end()) s.staleMonths = clampedNumber(*stale, 1, 60).value_or(12);
  // An empty hash counts as no exit code.
  if (auto hash = jsonOptString(j, "exitCodeHash"); hash && !hash->isEmpty()) s.exitCodeHash = hash;
  s.showPatientReport = flagUnless(j, "showPatientReport", false);
  s.offerAssistant = flagUnless(j, "offerAssistant", false);
  s.askUnrecorded = flagUnless(j, "askUnrecorded", false);
  s.dentalAssist = flagUnless(j, "dentalAssist", true);
  s.dictation = flagUnless(j, "dictation", true);
  return s;
}

QString InterviewSettings::toJson() const {
  Json j = Json::object();
  Json pages = Json::object();
  // Compares effective counts, so a recall entry of 3 is not written and reads back as the same 3.
  for (InterviewKind kind : kKinds)
    if (pagesFor(kind) != defaultPages(kind)) pages[code(kind).toStdString()] = pagesFor(kind);
  if (!pages.empty()) j["maxPages"] = std::move(pages);
  if (!showPatientReport) j["showPatientReport"] = false;
  // The 12 must match the fallback in fromJson, or an omitted value would change on reading.
  if (clampedStaleMonths() != 12) j["staleMonths"] = clampedStaleMonths();
  if (hasExitCode()) j["exitCodeHash"] = *exitCodeHash;
  if (!offerAssistant) j["offerAssistant"] = false;
  if (dentalAssist) j["dentalAssist"] = true;
  if (!askUnrecorded) j["askUnrecorded"] = false;
  if (dictation) j["dictation"] = true;
  return toJsonText(j);
}

InterviewSettings InterviewSettings::copyWith(const Changes& changes) const {
  InterviewSettings s = *this;
  if (changes.maxPages) s.maxPages = *changes.maxPages;
  if (changes.showPatientReport) s.showPatientReport = *changes.showPatientReport;
  // Stored unclamped; clampedStaleMonths bounds it on use.
  if (changes.staleMonths) s.staleMonths = *changes.staleMonths;
  if (changes.exitCodeHash) s.exitCodeHash = *changes.exitCodeHash;
  if (changes.offerAssistant) s.offerAssistant = *changes.offerAssistant;
  if (changes.askUnrecorded) s.askUnrecorded = *changes.askUnrecorded;
  return s;
}

// Settings that write the same text hash alike, such as a newProblem page count of 9 and one of 4.
size_t qHash(const InterviewSettings& settings, size_t seed) { return qHash(settings.toJson(), seed); }

}  // namespace qiv

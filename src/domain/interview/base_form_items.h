#pragma once

// The facts the offline base form's answers become: one item per attr and
// interview (id "<interview>:<attr>"), with the weight, red flag and novelty
// the answer earns. Pure: nothing here is written.

#include "domain/interview/answer_rules.h"
#include "domain/interview/interview_records.h"

#include <map>

namespace qiv {

// What earlier interviews or the intake form settled about one safety fact.
struct SettledAnswer {
  bool present = false;
  std::vector<Json> rows;  // {"attr","value","text"} as last reported

  // A map from attr to settled answer; anything but an object reads empty,
  // entries that are not objects are skipped.
  static std::map<QString, SettledAnswer> decode(const Json& value);
  Json toJson() const;
  bool operator==(const SettledAnswer&) const = default;
};

struct BaseFormItems {
  static QString categoryOf(const QString& attr);
  static bool isSafetyAttr(const QString& attr);
  static int weightOf(const QString& attr);

  // The items of one submitted page, all stamped `at` and referring to `turnId`.
  // Throws JsonShapeError only for a settled row whose "value" is no object.
  static std::vector<InterviewItem> itemsForPage(const AnswerMap& answers, const Interview& interview,
                                                 const DateTime& at, const InterviewPage& page, const QString& turnId);
  // The items of every base-form page of an interview rebuilt from its turns,
  // one per id in the order each id was first made. Throws JsonShapeError
  // for a page or answer that cannot be read.
  static std::vector<InterviewItem> rowsFromBaseTurns(const Interview& interview,
                                                      const std::vector<InterviewTurn>& turns);
};

}  // namespace qiv

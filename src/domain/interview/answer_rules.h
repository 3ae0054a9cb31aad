#pragma once

// What a page's answers so far mean: which follow-ups are open, which answers
// count, whether the page is complete and fits, and how a tap changes a
// multiple choice. Pure; a missing answer and an empty one are alike.

#include "domain/interview/interview_page.h"

#include <set>

namespace qiv {

// Answers by question id, in the order they were put (a replaced answer
// keeps its place).
class AnswerMap {
 public:
  AnswerMap() = default;
  AnswerMap(std::initializer_list<InterviewAnswer> answers);

  const InterviewAnswer* find(const QString& q) const;
  void put(const QString& q, InterviewAnswer answer);
  const std::vector<std::pair<QString, InterviewAnswer>>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool operator==(const AnswerMap&) const = default;

 private:
  std::vector<std::pair<QString, InterviewAnswer>> entries_;
};

struct AnswerRules {
  static constexpr int kDefaultTextLimit = 1500;

  // The keys follow-up conditions test: none with a general answer; else the
  // raw selected ids and the number rounded half away from zero.
  static std::set<QString> conditionKeys(const InterviewAnswer* answer);
  static std::vector<InterviewQuestion> openFollowUps(const InterviewQuestion& question, const AnswerMap& answers);
  static bool questionSatisfied(const InterviewQuestion& question, const InterviewAnswer* answer);
  static int textLimit(const InterviewQuestion& question);
  // Counted in UTF-16 units of the text as typed, untrimmed.
  static bool answerFits(const InterviewQuestion& question, const InterviewAnswer* answer);
  static AnswerMap withReviewDefaults(const InterviewPage& page, const AnswerMap& answers);
  static std::vector<InterviewQuestion> reviewRows(const InterviewPage& page);
  static bool isReviewOnly(const InterviewPage& page);
  static AnswerMap liveAnswers(const InterviewPage& page, const AnswerMap& answers);
  // The top-level question whose card needs attention (it or a required
  // open follow-up of it is unanswered), none when the page is complete.
  static std::optional<InterviewQuestion> firstIncomplete(const InterviewPage& page, const AnswerMap& answers);
  static bool pageComplete(const InterviewPage& page, const AnswerMap& answers);
  static bool pageFits(const InterviewPage& page, const AnswerMap& answers);
  static bool offersWriteIn(const InterviewQuestion& question);
  static std::vector<QString> toggleMulti(const InterviewQuestion& question, const std::vector<QString>& selected,
                                          const QString& id);
};

}  // namespace qiv

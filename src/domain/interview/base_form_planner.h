#pragma once

// The base form planned on the device, from the catalog and what is known of
// the patient and the interview: one page "base" holding every topic as a
// section (the catalog's topic pages with the review of what is on file,
// the safety questions, the visits nobody recorded, the dentist's
// questions), then the catalog's closing page when no assistant follows;
// and the short urgent page once an answer calls for today.

#include "domain/interview/base_form_inputs.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/interview_records.h"

#include <set>
#include <vector>

namespace qiv {

struct BaseFormPlanner {
  static constexpr int kQuestionsPerPage = 6;
  static constexpr int kReviewRows = 6;
  static constexpr int kAsks = 6;
  static constexpr int kVisitsNamed = 3;
  static constexpr int kProceduresOffered = 6;
  // The urgent page asks every safety question whose answer raises an
  // emergency (the swelling's spreading comes as its follow-up) and the blood thinner.
  static constexpr int kUrgentQuestions = 4;

  // At most two pages. Throws JsonShapeError for catalog values of the wrong kind.
  static std::vector<InterviewPage> planBaseForm(const InterviewCatalog& catalog, const BaseFormInputs& inputs);
  // The urgent page of the safety questions not answered yet, or none.
  static std::vector<InterviewPage> urgentPlan(const InterviewCatalog& catalog, const BaseFormInputs& inputs,
                                               const std::set<QString>& answered);
  // Not for a male patient, nor outside the catalog's ages (12 to 55 without one).
  static bool pregnancyEligible(const InterviewCatalog& catalog, std::optional<qint64> age,
                                const std::optional<QString>& sex);
  // A question of the base form or the safety core (a follow-up too) by its
  // id, in the language given, with every option it offers; none for an id
  // the catalog does not hold (the assistant's own questions).
  static std::optional<InterviewQuestion> catalogQuestion(const InterviewCatalog& catalog, const QString& id, bool fa);
  // An answer to a catalog question in the language given: its question,
  // and its words where the patient chose them (the options' labels, any
  // words typed after them kept as typed). `words` is none for words the
  // patient typed; both are none for a question the catalog does not hold
  // or an item whose words are not the options' own.
  struct AnswerIn {
    std::optional<QString> question;
    std::optional<QString> words;
  };
  static AnswerIn answerIn(const InterviewCatalog& catalog, const InterviewItem& item, bool fa);
};

}  // namespace qiv

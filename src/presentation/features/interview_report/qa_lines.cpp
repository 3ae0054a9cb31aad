/*
 * Turns a page of the interview into lines of text, a question with its answer and any later
 * correction. qaPageLines() walks the questions and their follow-ups, and lineOf() looks each one
 * up by id in the page's answers and corrections. Both go through storedAnswerInWords().
 */
#include "presentation/features/interview_report/qa_lines.h"

#include "core/utils/text_helpers.h"
#include "domain/interview/interview_page.h"
#include "presentation/shared/records/interview_labels.h"

namespace qiv {

QString storedAnswerInWords(bool fa, const InterviewQuestion& question, const Json& answer) {
  try {
    return answerInWords(fa, question, InterviewAnswer::fromJson(answer));
  } catch (const std::exception&) {
    // The raw JSON is shown instead, so an unreadable answer doesn't stop the whole export.
    return QString::fromStdString(answer.dump());
  }
}

namespace {

QaLine lineOf(const InterviewQuestion& question, const QaPage& page, bool fa) {
  QaLine line{question.text, pick(fa, u"(no answer)", u"(بی‌جواب)"), std::nullopt};
  if (const auto answer = page.answers.find(question.id); answer != page.answers.end())
    line.answer = storedAnswerInWords(fa, question, answer->second);
  if (const auto corrected = page.corrections.find(question.id); corrected != page.corrections.end()) {
    // Null and {} carry no new answer, so correctedTo stays unset, as it does when the words come
    // out blank.
    const bool empty = corrected->second.is_null() || (corrected->second.is_object() && corrected->second.empty());
    if (!empty) {
      const QString words = storedAnswerInWords(fa, question, corrected->second);
      if (!words.trimmed().isEmpty()) line.correctedTo = words;
    }
  }
  return line;
}

}  // namespace

std::vector<QaLine> qaPageLines(const QaPage& page, bool fa) {
  std::vector<QaLine> out;
  for (const InterviewQuestion& question : page.page.questions) {
    out.push_back(lineOf(question, page, fa));
    for (const QuestionFollowUp& followUp : question.followUps) {
      if (followUp.question.empty()) continue;
      const InterviewQuestion& asked = followUp.followUpQuestion();
      // An unanswered follow-up is left out, whereas an unanswered main question keeps its "(no
      // answer)" line.
      if (page.answers.contains(asked.id)) out.push_back(lineOf(asked, page, fa));
    }
  }
  return out;
}

}  // namespace qiv

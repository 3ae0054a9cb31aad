#pragma once

// An interview's questions and answers as lines of text, for the sheet, the
// export file and the PDF alike.

#include "domain/interview/qa_transcript.h"

#include <QString>
#include <optional>
#include <vector>

namespace qiv {

// An answer as a turn stored it, in words; one of another shape than the
// kiosk writes reads as it was stored.
QString storedAnswerInWords(bool fa, const InterviewQuestion& question, const Json& answer);

struct QaLine {
  QString question;
  QString answer;  // "(no answer)" when the page holds none
  std::optional<QString> correctedTo;
};

// The page's questions in order, each followed by those of its follow-up
// questions that were answered on the page.
std::vector<QaLine> qaPageLines(const QaPage& page, bool fa);

}  // namespace qiv

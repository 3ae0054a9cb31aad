#pragma once

// What a tap or a keystroke in a question's answer input makes of its
// answer: the options a question offers (its own, or the presets of a date,
// tooth or location question without any, and the write-in tile), a choice,
// the write-in words, a typed number or text, a point of the scale. Pure; the
// input hands every new answer up and keeps only whether the write-in box is
// open.

#include "domain/interview/interview_page.h"

#include <vector>

namespace qiv {

struct AnswerInputRules {
  static constexpr const char* kWriteIn = "write_in";
  static constexpr int kNumberLength = 12;

  // The tiles of a choice question, in order, the write-in last when offered.
  static std::vector<InterviewOption> optionsFor(const InterviewQuestion& question, bool fa);
  static bool writeInShown(const InterviewQuestion& question, const InterviewAnswer& answer, bool writing);
  // The ids shown as chosen.
  static std::vector<QString> shownChosen(const InterviewQuestion& question, const InterviewAnswer& answer,
                                          bool writing);

  struct Choice {
    InterviewAnswer answer;
    bool writing = false;
  };
  // A tile tapped.
  static Choice tap(const InterviewQuestion& question, const InterviewAnswer& answer, bool writing, const QString& id);
  static InterviewAnswer yesNo(const InterviewAnswer& answer, bool yes);
  static InterviewAnswer scaled(const InterviewAnswer& answer, int value);
  // The whole text of the number box after an edit; Persian and Arabic-Indic
  // digits count as Latin ones, and a text that is no number clears it.
  static InterviewAnswer typedNumber(const InterviewAnswer& answer, const QString& text);
  static InterviewAnswer typedText(const InterviewAnswer& answer, const QString& text);
  static InterviewAnswer typedWriteIn(const InterviewQuestion& question, const InterviewAnswer& answer,
                                      const QString& text);
};

}  // namespace qiv

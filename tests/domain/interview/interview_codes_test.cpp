/*
 * Checks that the text codes stored for the interview enums survive a round trip through their
 * enum values, and that unknown text reads as the column's fallback or as none. Each enum becomes
 * one CodedColumn, whose readBack function hides the enum type, so that columns of different enums
 * fit in one array and share one loop. A few direct checks at the end pin down what a round trip
 * cannot show. A code added to an enum is covered only once it is also listed here.
 */
#include "domain/interview/interview_codes.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <functional>

namespace qiv {
namespace {

// Each coded column: its codes in order, what an unknown code reads as (the
// empty text when it reads as none), and the code each code reads back as.
struct CodedColumn {
  const char* column;
  QStringList codes;
  QString unknownReadsAs;
  std::function<QString(const QString&)> readBack;
};

// E appears only in the body, so it can't be deduced and each call has to name it.
template <typename E>
CodedColumn coded(const char* column, QStringList codes, QString unknownReadsAs) {
  return {column, std::move(codes), std::move(unknownReadsAs), [](const QString& text) {
            // Chosen at compile time: an enum whose EnumCodes has a fallback reads any text as
            // some value, so fromCode suffices. One without it, such as InterviewConsent, goes
            // through tryFromCode, which may find nothing and then yields an empty QString.
            if constexpr (requires { EnumCodes<E>::fallback; }) return code(fromCode<E>(text));
            else return tryFromCode<E>(text) ? code(*tryFromCode<E>(text)) : QString();
          }};
}

TEST(InterviewCodes, EveryColumnReadsItsCodesAndItsFallback) {
  const CodedColumn columns[] = {
      coded<InterviewKind>("interviews.kind", {"new_problem", "continuation", "follow_up", "recall"}, "new_problem"),
      coded<BaseMode>("interviews.base_mode", {"full", "confirm", "safety_core"}, "full"),
      coded<InterviewChannel>("interviews.channel", {"device", "link"}, "device"),
      coded<Respondent>("interviews.respondent", {"patient", "companion"}, "patient"),
      coded<RecordedVia>("interviews.recorded_via", {"patient", "staff_for_patient"}, "patient"),
      coded<InterviewConsent>("interviews.consent", {"given", "declined"}, ""),
      coded<InterviewEndReason>("interviews.end_reason",
                                {"covered", "budget", "patient", "timeout", "staff", "urgency", "error"}, ""),
      coded<InterviewItemKind>("interview_items.kind", {"fact", "question", "check"}, "fact"),
      coded<AttrKind>("interview_items.attr_kind", {"state", "event", "measure"}, "state"),
      coded<Polarity>("interview_items.polarity", {"present", "absent", "unknown", "declined", "in_person"}, "unknown"),
      coded<ItemSource>("interview_items.source",
                        {"patient", "patient_form", "companion", "staff_for_patient", "patient_question", "record",
                         "dentist", "assistant", "appointment_note"},
                        "patient"),
      coded<ItemStatus>("interview_items.status",
                        {"unreviewed", "confirmed", "corrected", "rejected", "not_assessable", "resolved"},
                        "unreviewed"),
      coded<RejectReason>("interview_items.reject_reason", {"wrong", "stale", "irrelevant"}, ""),
      coded<ReviewMode>("interview_items.review_mode", {"item", "batch", "exam"}, ""),
      coded<TurnRole>("interview_turns.role",
                      {"interviewer", "patient", "companion", "staff", "dentist", "assistant", "system"}, "system"),
      coded<TurnKind>(
          "interview_turns.kind",
          {"note", "page", "answers", "correction", "event", "readback", "patient_report", "structure", "fallback_page",
           "dentist_note", "opened", "alert_seen", "interpretation_review", "closed", "flag"},
          "event"),
  };
  for (const CodedColumn& c : columns) {
    for (const QString& known : c.codes) EXPECT_EQ(c.readBack(known), known) << c.column;
    // Near misses such as "Fact" and " fact" show that matching neither folds case nor trims. The
    // contains check skips a probe that is a real code of the column; it is case-sensitive too, so
    // "Fact" is still tried on the column that knows "fact".
    for (const char* unknown : {"", "Fact", " fact", "tombstone", "other"})
      if (!c.codes.contains(QLatin1String(unknown)))
        EXPECT_EQ(c.readBack(QLatin1String(unknown)), c.unknownReadsAs) << c.column << " '" << unknown << "'";
  }
  // A round trip would still pass if two enumerators had swapped their codes, so this ties one
  // enumerator to its literal code.
  EXPECT_EQ(code(Polarity::inPerson), "in_person");
  // enumText gives the type and the enumerator's name, not the stored code, which is "alert_seen".
  EXPECT_EQ(enumText(TurnKind::alertSeen), "TurnKind.alertSeen");
  EXPECT_EQ(fromCode<InterviewKind>(std::optional<QString>()), InterviewKind::newProblem) << "a missing code";
}

}  // namespace
}  // namespace qiv

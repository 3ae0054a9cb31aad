#pragma once

// Which interview rows wait for the dentist's confirmation and why, in
// which order, how far the whole document was reviewed, and what a
// correction or a rejection of one row may say. Pure: nothing is written.

#include "core/utils/code_enum.h"

#include <QList>
#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

struct InterviewItem;
struct InterviewTurn;
enum class ProcedureClass;
enum class Polarity;
enum class RejectReason;
enum class ItemSource;

// Why a row waits in the review queue, strongest first.
enum class QueueReason { conflict, examinable, safetyGate, redFlag, safetyChange, suggested };
template <>
struct EnumCodes<QueueReason> {
  using E = QueueReason;
  static constexpr std::string_view type = "QueueReason";
  static constexpr CodeEntry<E> entries[] = {
      QIV_CODE(conflict, "conflict"), QIV_CODE(examinable, "examinable"),      QIV_CODE(safetyGate, "safety_gate"),
      QIV_CODE(redFlag, "red_flag"),  QIV_CODE(safetyChange, "safety_change"), QIV_CODE(suggested, "suggested")};
};

// a: needs the dentist for a reason of its own; b: ordinary; c: the
// dentist's or the record's own, never queued.
enum class ReviewTier { a, b, c };

struct ReviewPlacement {
  ReviewTier tier = ReviewTier::b;
  std::optional<QueueReason> reason;  // queued exactly when set
  friend bool operator==(const ReviewPlacement&, const ReviewPlacement&) = default;
};

struct QueueGroup {
  std::vector<InterviewItem> items;
  std::optional<QueueReason> reason;
};

enum class DocumentReview { unreviewed, partial, reviewed };
struct DocumentReviewState {
  DocumentReview state = DocumentReview::unreviewed;
  int reviewed = 0;
  int total = 0;
  friend bool operator==(const DocumentReviewState&, const DocumentReviewState&) = default;
};

enum class CorrectionForm { words, yesNo, pregnancy };
enum class CheckCommon { normal, cantAssess };

using ProcedureClasses = std::set<ProcedureClass>;

struct InterviewReview {
  // The dentist's own or the clinic record's row: never the patient's word.
  static bool fromTheChair(ItemSource source);
  // A row a model restated from the patient's words (a report run's own
  // wording, not corrected since). A run that kept the patient's answer as
  // given (its "quote") restated nothing.
  static bool inModelWords(const InterviewItem& item);
  // The procedure classes for which an answer of this attr gates the work.
  static ProcedureClasses gateClassesOf(const QString& attr);
  static ReviewPlacement placeForReview(const InterviewItem& item, const ProcedureClasses& today);
  // The reason the row has, or had while it was open.
  static std::optional<QueueReason> queueReasonOf(const InterviewItem& item, const ProcedureClasses& today);
  // Groups by reason in the order each reason first occurs; rows keep their order.
  static std::vector<QueueGroup> queueByReason(const std::vector<InterviewItem>& items, const ProcedureClasses& today);
  // Every row queued today, reviewed ones too; and the ones still waiting.
  static std::vector<InterviewItem> todaysQueue(const std::vector<InterviewItem>& items, const ProcedureClasses& today);
  static std::vector<InterviewItem> openQueue(const std::vector<InterviewItem>& items, const ProcedureClasses& today);
  static DocumentReviewState documentReviewOf(const std::vector<InterviewItem>& facts,
                                              const std::vector<InterviewTurn>& turns);

  static CorrectionForm correctionFormOf(const InterviewItem& item);
  // The corrected row; reviewer and time are stamped when it is written.
  static InterviewItem correctedItem(const InterviewItem& item, const QString& words,
                                     const std::optional<QString>& choice, const std::optional<Polarity>& polarity);
  static QList<RejectReason> rejectReasonsFor(const InterviewItem& item);

  // "Normal" and "can't assess" in either language.
  static std::optional<CheckCommon> checkCommonOf(const QString& option);
  // The options, each common meaning once.
  static QList<QString> checkOptionsShown(const QList<QString>& options);
};

}  // namespace qiv

#pragma once

// What the interviewing engine answers to an action: the next thing the
// patient sees or waits for. One closed family of six kinds, each with the
// urgency the engine has reached. The answer is outside bytes: a reply that
// breaks the member types fails to read with MalformedEngineReply, which is
// no engine refusal.

#include "core/errors/app_exception.h"
#include "core/utils/json.h"
#include "domain/interview/interview_page.h"
#include "domain/interview/patient_report.h"
#include "domain/interview/urgency_reason.h"

#include <chrono>
#include <optional>
#include <variant>
#include <vector>

namespace qiv {

class MalformedEngineReply : public AppException {
 public:
  explicit MalformedEngineReply(const QString& what);
};

// Which blocks of the interview the engine counts as finished.
struct EngineChips {
  bool problem = false;
  bool medical = false;
  bool closing = false;

  // The finished blocks in the order problem, medical, closing.
  std::vector<PageBlock> done() const;
  bool operator==(const EngineChips&) const = default;
};

struct ReadbackLine {
  QString text;
  bool confirmed = false;
  bool operator==(const ReadbackLine&) const = default;
};

struct EnginePage {
  UrgencyTier urgency = UrgencyTier::none;
  qint64 round = 1;
  InterviewPage page;
  EngineChips chips;
  bool fallback = false;
  bool operator==(const EnginePage&) const = default;
};

struct EngineReadback {
  UrgencyTier urgency = UrgencyTier::none;
  std::vector<ReadbackLine> lines;
  QString intro;
  QString askMore;
  bool operator==(const EngineReadback&) const = default;
};

struct EngineEmergency {
  UrgencyTier urgency = UrgencyTier::none;
  std::optional<QString> firstAid;
  bool operator==(const EngineEmergency&) const = default;
};

struct EngineReport {
  UrgencyTier urgency = UrgencyTier::none;
  PatientReport report;
  bool operator==(const EngineReport&) const = default;
};

struct EngineWorking {
  static constexpr std::chrono::milliseconds kDefaultRetry{4000};
  static constexpr std::chrono::milliseconds kMinRetry{1000};
  static constexpr std::chrono::milliseconds kMaxRetry{15000};
  UrgencyTier urgency = UrgencyTier::none;
  std::chrono::milliseconds retryIn = kDefaultRetry;
  bool operator==(const EngineWorking&) const = default;
};

struct EngineEnded {
  UrgencyTier urgency = UrgencyTier::none;
  bool operator==(const EngineEnded&) const = default;
};

using EngineReply = std::variant<EnginePage, EngineReadback, EngineEmergency, EngineReport, EngineWorking, EngineEnded>;

// The reply of a whole function answer (its "reply" member; none reads as an
// empty reply, which is an ended interview). Throws MalformedEngineReply.
EngineReply engineReplyFromJson(const Json& answer);
UrgencyTier engineReplyUrgency(const EngineReply& reply);

}  // namespace qiv

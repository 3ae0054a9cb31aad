#pragma once

// The records of a pre-visit interview: the interview, its append-only turns,
// the items drawn from it and the device-only draft of the page in progress.
// The store maps them to and from their rows; the readers of the stored JSON
// texts here are forgiving, since the texts come from other devices and the
// server.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "domain/interview/interview_codes.h"
#include "domain/interview/urgency_reason.h"

#include <QString>
#include <optional>
#include <set>
#include <vector>

namespace qiv {

// The flag that marks an interview erased at the patient's request.
inline constexpr char16_t kTombstoneFlag[] = u"tombstone";

// Stored JSON texts. A map: anything but an object reads as the empty map. A
// list of texts: anything but an array reads as empty; elements that are not
// text keep their JSON text form ("1" for the number 1).
Json readStoredMap(const QString& text);
std::optional<Json> readStoredOptionalMap(const std::optional<QString>& text);
std::vector<QString> readStoredTextList(const QString& text);
QString writeStoredTextList(const std::vector<QString>& list);
std::optional<QString> writeStoredOptionalMap(const std::optional<Json>& map);

struct Interview {
  QString id;
  QString patientId;
  std::optional<QString> appointmentId;
  InterviewKind kind = InterviewKind::newProblem;
  BaseMode baseMode = BaseMode::full;
  InterviewChannel channel = InterviewChannel::device;
  Respondent respondent = Respondent::patient;
  std::optional<QString> companionRelation;
  RecordedVia recordedVia = RecordedVia::patient;
  std::optional<QString> startedBy;
  std::optional<QString> deviceId;
  std::optional<InterviewConsent> consent;
  UrgencyTier urgency = UrgencyTier::none;
  std::optional<InterviewEndReason> endReason;
  DateTime startedAt;
  std::optional<DateTime> endedAt;
  Json budget = Json::object();
  qint64 pagesUsed = 0;
  std::set<QString> flags;  // written sorted, in UTF-16 order
  std::optional<QString> catalogVersion;
  std::optional<QString> promptVersion;
  std::vector<QString> profiles;
  std::optional<Json> contextSnapshot;
  std::optional<Json> patientReport;
  std::optional<qint64> patientRating;
  std::optional<QString> structureState;
  std::optional<QString> structureRunId;
  std::optional<Json> interpretation;
  DateTime createdAt;
  DateTime updatedAt;

  // "fa" or "en" from the context snapshot's "lang"; none otherwise.
  std::optional<QString> language() const;
  // Persian unless the snapshot says English.
  bool inPersian() const { return language() != QStringLiteral("en"); }
  bool isOpen() const { return !endedAt; }
  bool isTombstoned() const { return flags.count(QString::fromUtf16(kTombstoneFlag)) > 0; }

  // A change of the fields that may change after the start; an absent value
  // keeps the current one, so none of them can be cleared this way.
  struct Changes {
    std::optional<QString> companionRelation;
    std::optional<InterviewConsent> consent;
    std::optional<Json> contextSnapshot;
    std::optional<InterviewEndReason> endReason;
    std::optional<DateTime> endedAt;
    std::optional<std::set<QString>> flags;
    std::optional<qint64> pagesUsed;
    std::optional<qint64> patientRating;
    std::optional<Respondent> respondent;
    std::optional<UrgencyTier> urgency;
  };
  Interview with(const Changes& changes) const;

  bool operator==(const Interview&) const = default;
};

struct InterviewItem {
  QString id;
  QString interviewId;
  QString patientId;
  InterviewItemKind kind = InterviewItemKind::fact;
  std::optional<QString> runId;
  std::optional<QString> category;
  QString attr;
  AttrKind attrKind = AttrKind::state;
  Json value = Json::object();
  QString text;
  Polarity polarity = Polarity::present;
  bool examinable = false;
  qint64 weight = 1;
  bool redFlag = false;
  std::vector<QString> conflictsWith;
  std::optional<QString> queueReason;
  std::optional<QString> novelty;
  std::optional<QString> changedFrom;
  ItemSource source = ItemSource::patient;
  Json sourceRef = Json::object();
  DateTime recordedAt;
  std::optional<DateTime> observedAt;
  std::optional<DateTime> eventAt;
  std::optional<QString> eventPrecision;
  ItemStatus status = ItemStatus::unreviewed;
  std::optional<RejectReason> rejectReason;
  std::optional<ReviewMode> reviewMode;
  std::optional<QString> reviewedBy;
  std::optional<DateTime> reviewedAt;
  std::optional<Json> original;
  std::optional<QString> detail;
  std::optional<Json> meaning;
  std::optional<QString> meaningBy;
  std::optional<QString> meaningHash;
  std::optional<Json> expanded;
  std::optional<QString> expandedHash;
  std::vector<QString> settles;
  std::optional<QString> supersededBy;
  std::optional<DateTime> archivedAt;
  std::optional<QString> filedTo;
  bool tombstone = false;
  DateTime createdAt;
  DateTime updatedAt;

  // A review or correction; an absent value keeps the current one, and
  // clearReview empties the four review fields whatever else was given.
  struct Changes {
    std::optional<Json> value;
    std::optional<QString> text;
    std::optional<Polarity> polarity;
    std::optional<ItemStatus> status;
    std::optional<RejectReason> rejectReason;
    std::optional<ReviewMode> reviewMode;
    std::optional<QString> reviewedBy;
    std::optional<DateTime> reviewedAt;
    std::optional<Json> original;
    std::optional<QString> supersededBy;
    bool clearReview = false;
  };
  InterviewItem with(const Changes& changes) const;

  bool operator==(const InterviewItem&) const = default;
};

struct InterviewTurn {
  QString id;
  QString patientId;
  qint64 seq = 0;
  TurnKind kind = TurnKind::event;
  Json payload = Json::object();
  std::optional<QString> text;
  std::optional<QString> createdBy;
  DateTime createdAt;

  bool operator==(const InterviewTurn&) const = default;
};

// The answers of the page in progress, kept on this device only.
struct InterviewDraft {
  qint64 round = 0;
  std::vector<Json> answers;  // answer objects; other stored elements are dropped

  static InterviewDraft read(qint64 round, const QString& answersJson);
  QString answersText() const;
  bool operator==(const InterviewDraft&) const = default;
};

}  // namespace qiv

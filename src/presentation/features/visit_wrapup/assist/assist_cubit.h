#pragma once

// The state holder of the assist page of one visit record: the record with
// its facts, rows, stage runs and notes, kept current by the stores'
// watches, and the dentist's actions on the assistant's requests. Every
// action ends in visit notes, from which the session is folded; whether they
// may still be written is decided here (never after signing, nor once the
// patient's next visit has begun).

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_note.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"
#include "domain/interview/interview_records.h"
#include "domain/wrapup/assist_session.h"
#include "domain/wrapup/wrapup_catalog.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

class VisitNoteRepository;
class VisitWrapupRepository;
struct WrapupFacts;

struct AssistState {
  bool loading = true;
  std::optional<VisitRecord> record;
  std::shared_ptr<const WrapupFacts> facts;
  WrapupCatalog catalog;
  QList<ClinicalEntry> rows;
  QList<VisitWrapupRun> runs;
  QList<VisitNote> notes;
  bool running = false;
  std::optional<QString> notice;  // "failed", "followup_failed", "busy", "offline", "ai_off"
  bool aiOn = false;
  bool hidden = true;
  std::optional<QString> error;  // "not_found" or "failed"
  bool refreshFailed = false;
  std::optional<DateTime> nextVisitStart;

  AssistSession session() const { return assistSession(runs, notes); }
  bool open(const DateTime& now) const;
  // The language of the exchange lines: the facts', Persian without facts.
  bool fa() const;
  bool operator==(const AssistState&) const;
};

// The start of the patient's next visit after this one: the earliest later
// start among the other appointments that were not cancelled or missed.
std::optional<DateTime> nextVisitStartOf(const VisitRecord& record, const QList<Appointment>& appointments);
// The follow-up booked for a result that comes later.
QString assistFollowUpId(const QString& recordId, const QString& noteId);

// A follow-up the assistant books: due day, note, patient, provider, its id
// and the row it stands for.
struct AssistFollowUp {
  DateTime due;
  QString note;
  QString patientId;
  std::optional<QString> providerId;
  QString id;
  QString sourceId;
};

class AssistCubit : public QObject {
  Q_OBJECT

 public:
  struct Deps {
    VisitWrapupRepository* wrapups = nullptr;
    VisitNoteRepository* notes = nullptr;
    std::function<QCoro::Task<WrapupFacts>(VisitRecord record, bool fa)> readFacts;
    std::function<QCoro::Task<WrapupCatalog>()> catalog;
    std::function<QCoro::Task<QList<Appointment>>(QString patientId)> appointmentsOf;
    std::function<QCoro::Task<std::vector<InterviewItem>>(QString interviewId)> interviewItems;
    std::function<QCoro::Task<>(std::vector<InterviewItem> items)> reviewItems;
    std::function<QCoro::Task<>(AssistFollowUp followUp)> bookFollowUp;
    std::function<QCoro::Task<>(QString followUpId)> dropFollowUp;
    std::function<DateTime()> now;
    std::optional<QString> userId;
    bool mayWrite = false;
    bool aiOn = false;
  };

  explicit AssistCubit(Deps deps, QObject* parent = nullptr);
  ~AssistCubit() override;

  const AssistState& state() const { return state_; }
  bool writable() const;
  // The session may still be written: not signed, the next visit not begun.
  bool sessionOpen() const;
  const std::optional<QString>& userId() const { return deps_.userId; }

  QCoro::Task<> load(QString recordId, bool fa);
  QCoro::Task<> answer(AssistRequest request, QString key = {}, QString label = {}, QString text = {});
  QCoro::Task<> reviewInterviewRow(AssistRequest request, bool confirm, QString label, QString text = {});
  QCoro::Task<> laterResult(AssistRequest request, QString label, QString text);
  QCoro::Task<> askNext(AssistRequest request, QString text, QString label);
  QCoro::Task<> pathFeedback(AssistPath path, QString code, QString label, QString why);
  QCoro::Task<> removeLine(VisitNote note);
  QCoro::Task<> refreshFacts();
  void toggleHidden();
  void close();

 Q_SIGNALS:
  void stateChanged(const AssistState& state);

 private:
  void update(const std::function<void(AssistState&)>& change);
  QCoro::Task<bool> save(VisitNote note);
  VisitNote newNote(VisitNoteKind kind, const AssistRequest& request) const;
  void watch(const QString& recordId);

  Deps deps_;
  AssistState state_;
  bool closed_ = false;
  std::unique_ptr<ValueWatch<std::optional<VisitRecord>>> recordWatch_;
  std::unique_ptr<ValueWatch<QList<ClinicalEntry>>> entriesWatch_;
  std::unique_ptr<ValueWatch<QList<VisitWrapupRun>>> runsWatch_;
  std::unique_ptr<ValueWatch<QList<VisitNote>>> notesWatch_;
};

}  // namespace qiv

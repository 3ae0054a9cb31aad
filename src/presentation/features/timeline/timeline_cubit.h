#pragma once

#include "presentation/features/timeline/timeline_sources.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <vector>

namespace qiv {

// The sources of the timeline, in the order they are opened.
enum class TimelineSource {
  appointments,
  notes,
  prescriptions,
  radiographs,
  plans,
  consents,
  intake,
  forms,
  documents,
  ledger,
  communications,
  pathology,
  etiology,
  perio,
  chart,
  interviews,
  wrapups,
  members,
  providers,
};
constexpr int kTimelineSourceCount = 19;
// "appointments", "notes", ... as the log names them.
QString timelineSourceKey(TimelineSource source);

// Everything the timeline knows of one patient, as the sources delivered it
// (unsorted, unfiltered), and what it could not know.
struct TimelineState {
  // Until every source answered once (rows, an error or nothing on this
  // device), or the time limit passed.
  bool loading = true;
  QList<Appointment> appointments;
  QList<ClinicalNote> notes;
  QList<Prescription> prescriptions;
  QList<Radiograph> radiographs;
  QList<TreatmentPlan> plans;
  QList<Consent> consents;
  QList<FormSubmission> forms;
  QList<IntakeForm> intakeForms;
  QList<PatientDocument> documents;
  QList<LedgerEntry> ledger;
  QList<TimelineMessage> communications;
  QList<PathologyCase> pathologyCases;
  QList<EtiologyCase> etiologyCases;
  QList<PerioExam> perioExams;
  QList<ClinicalRecord> chartRecords;
  QList<TimelineInterview> interviews;
  QList<VisitRecord> visitRecords;
  QHash<QString, ClinicMember> membersByUser;
  QHash<QString, QString> providerNames;  // deleted providers included
  // Sources this device does not have yet.
  QSet<TimelineSource> unavailable;
  // Sources whose last read failed, or that did not answer within the limit.
  QSet<TimelineSource> failed;
  // Moves on with every new picture, so a screen can tell one from the next.
  quint64 serial = 0;
};

// One patient's timeline: one watch per source, each delivery folded into a
// new state. A failing source keeps its last rows and is named in `failed`
// (and logged); loading ends when all have answered or after `limit`, and a
// source that answers late still fills in.
class TimelineCubit : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{8000};

  TimelineCubit(QString patientId, TimelineSources sources, std::chrono::milliseconds limit = kDefaultLimit,
                QObject* parent = nullptr);
  ~TimelineCubit() override;

  const TimelineState& state() const { return state_; }
  const QString& patientId() const { return patientId_; }

  // Opens every source; called once.
  void load();
  // Ends every watch; later deliveries change nothing.
  void close();

 Q_SIGNALS:
  void stateChanged(const TimelineState& state);

 private:
  template <typename T, typename Fold>
  void watch(TimelineSource source, const std::function<TimelineWatch<T>()>& open, Fold fold);
  void markSeen(TimelineSource source);
  void timeUp();
  void emitState(TimelineState next);

  QString patientId_;
  TimelineSources sources_;
  TimelineState state_;
  QSet<TimelineSource> seen_;
  std::vector<std::unique_ptr<ValueWatchBase>> watches_;
  QTimer limit_;
  bool loaded_ = false;
  bool closed_ = false;
};

}  // namespace qiv

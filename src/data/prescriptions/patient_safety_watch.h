#pragma once

#include "domain/entities/form_template.h"
#include "domain/entities/patient.h"
#include "domain/prescriptions/rx_patient_safety.h"

#include <QObject>
#include <QSet>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qiv {

struct Interview;
struct InterviewItem;
class Access;
class InterviewRepository;

// What the clinic knows of a patient's safety, live.
struct PatientSafetyPicture {
  RxPatientSafety safety;
  QList<PatientAlert> alerts;
  std::optional<IntakeForm> intake;
};

// One picture from the sources' latest values, with what the patient told
// in the interviews beyond what the record says.
PatientSafetyPicture patientSafetyPicture(const QList<PatientAlert>& alerts, bool fa, const QList<IntakeForm>& forms,
                                          const std::vector<Interview>& interviews,
                                          const std::vector<InterviewItem>& items, const DateTime& now,
                                          const std::optional<Patient>& patient, bool recordsRead);

// One source of the live picture: listening starts it; the returned object
// ends the subscription when deleted. A source may deliver data, errors
// and an end, in any order.
template <typename T>
struct SafetyFeed {
  using Listen = std::function<std::unique_ptr<QObject>(
      std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError, std::function<void()> onEnd)>;
  // Empty: the source is not on this device; it ends at once.
  Listen listen;
};

struct PatientSafetyFeeds {
  SafetyFeed<std::optional<Patient>> patient;
  SafetyFeed<QList<IntakeForm>> intake;
  SafetyFeed<QList<PatientAlert>> alerts;
  // The patient's interviews and their rows; without an interview store
  // they end at once and nothing told is added.
  SafetyFeed<std::vector<Interview>> interviews;
  SafetyFeed<std::vector<InterviewItem>> interviewRows;
  // A picture of the alerts alone (a strip that shows alerts and feeds no
  // signing): the patient's row and intake are not asked for, so their
  // absence does not make the picture unread.
  bool alertsOnly = false;
};

class IntakeFormRepository;
class PatientAlertRepository;
class PatientRepository;

// The patient's alerts in this device's store, read only once listened to.
SafetyFeed<QList<PatientAlert>> alertSafetyFeed(PatientAlertRepository& alerts, const QString& patientId);

// The feeds of this device's stores: the patient's row, intake forms,
// alerts and, with an interview store, the interviews and their rows, each
// read only once listened to.
PatientSafetyFeeds patientSafetyFeeds(IntakeFormRepository& intakes, PatientRepository& patients,
                                      PatientAlertRepository& alerts, const QString& patientId,
                                      InterviewRepository* interviews = nullptr);

// Makes the live picture of a patient over this device's store, one stream
// per screen; a failing source is logged as "watching the <source> failed".
// `access` says who may read what the patient told (those who may open
// interview reports); without it nobody does.
class PatientSafetyStreams {
 public:
  PatientSafetyStreams(IntakeFormRepository& intakes, PatientRepository& patients, PatientAlertRepository& alerts,
                       InterviewRepository* interviews = nullptr, Access* access = nullptr)
      : intakes_(intakes), patients_(patients), alerts_(alerts), interviews_(interviews), access_(access) {}
  std::unique_ptr<class PatientSafetyStream> open(const QString& patientId, bool fa) const;
  Access* access() const { return access_; }

 private:
  IntakeFormRepository& intakes_;
  PatientRepository& patients_;
  PatientAlertRepository& alerts_;
  InterviewRepository* interviews_;
  Access* access_;
};

// A picture of the alerts alone, for a screen built without the other
// sources: the patient's row and intake end at once and add nothing.
std::unique_ptr<class PatientSafetyStream> alertSafetyStream(PatientAlertRepository& alerts, const QString& patientId,
                                                             bool fa);

// The live picture of one patient: nothing is read until `listen`; the first
// picture comes once each of the five sources delivered (data, an error or
// its end), then one after every event. A source in error keeps its last
// value and the picture says the records were not all read until it
// delivers again; so does a picture without the patient's row, intake or
// alerts on this device, or whose patient reads as none (a device without an
// interview store has nothing told to add, which leaves the picture read).
// Deleting the stream ends all five subscriptions.
class PatientSafetyStream : public QObject {
  Q_OBJECT
 public:
  using ErrorReport = std::function<void(const QString& source, std::exception_ptr error)>;
  PatientSafetyStream(bool fa, PatientSafetyFeeds feeds, ErrorReport report = {}, std::function<DateTime()> now = {},
                      QObject* parent = nullptr);
  ~PatientSafetyStream() override;

  void listen();
  void cancel();
  bool listening() const { return !subscriptions_.empty(); }
  const std::optional<PatientSafetyPicture>& latest() const { return latest_; }
  int delivered() const { return int(delivered_.size()); }
  // Whether this device has the source at all (an absent one ends at once).
  bool hasIntake() const { return bool(feeds_.intake.listen); }
  bool hasInterviews() const { return bool(feeds_.interviews.listen) || bool(feeds_.interviewRows.listen); }

 Q_SIGNALS:
  void picture(const qiv::PatientSafetyPicture& picture);

 private:
  template <typename T>
  // `required`: without the source the picture is not of all the records.
  void follow(const QString& label, SafetyFeed<T>& feed, std::function<void(T)> store, bool required);
  void deliveredBy(const QString& label, bool error);
  void emitPicture();

  bool fa_;
  PatientSafetyFeeds feeds_;
  ErrorReport report_;
  std::function<DateTime()> now_;
  std::optional<Patient> patient_;
  QList<IntakeForm> forms_;
  QList<PatientAlert> alerts_;
  std::vector<Interview> interviews_;
  std::vector<InterviewItem> items_;
  QSet<QString> delivered_;
  QSet<QString> failing_;
  QSet<QString> unwired_;
  std::vector<std::unique_ptr<QObject>> subscriptions_;
  std::optional<PatientSafetyPicture> latest_;
  bool closed_ = false;
};

}  // namespace qiv

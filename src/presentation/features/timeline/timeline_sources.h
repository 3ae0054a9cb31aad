#pragma once

// What the patient timeline reads of other features. Each source is a watch
// of one patient's live records that the owning feature hands over; a source
// left empty is a feature this device does not have yet, and the timeline
// says so instead of reading it as "nothing recorded".

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"
#include "domain/entities/clinical_record.h"
#include "domain/entities/consent.h"
#include "domain/entities/consult_case.h"
#include "domain/entities/form_template.h"
#include "domain/entities/ledger_entry.h"
#include "domain/entities/patient_document.h"
#include "domain/entities/perio.h"
#include "domain/entities/prescription.h"
#include "domain/entities/radiograph.h"
#include "domain/entities/visit_record.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qiv {

// One delivery of a source: its rows, or why they could not be read.
template <typename T>
struct TimelineBatch {
  QList<T> rows;
  QString error;  // empty when the rows were read
};

template <typename T>
using TimelineWatch = std::unique_ptr<ValueWatch<TimelineBatch<T>>>;

// A source of one patient's records; empty: not available on this device.
template <typename T>
using TimelineFeed = std::function<TimelineWatch<T>(const QString& patientId)>;

// A source of the whole clinic (members, providers); empty: not available.
template <typename T>
using TimelineClinicFeed = std::function<TimelineWatch<T>()>;

// A message sent to the patient, as the timeline shows it.
struct TimelineMessage {
  QString id;
  QString channel;  // "sms", "telegram", "email", else a notification
  QString status;   // "failed" or anything that went out
  QString subject;
  DateTime sentAt;
  std::optional<QString> createdBy;
  friend bool operator==(const TimelineMessage&, const TimelineMessage&) = default;
};

// A pre-visit interview, as the timeline shows it.
struct TimelineInterview {
  QString id;
  QString kind;   // "newProblem", "continuation", "followUp", "recall"
  QString badge;  // the interview's state in the interface language; may be empty
  bool urgent = false;
  DateTime startedAt;
  friend bool operator==(const TimelineInterview&, const TimelineInterview&) = default;
};

struct TimelineSources {
  TimelineFeed<Appointment> appointments;
  TimelineFeed<ClinicalNote> notes;
  TimelineFeed<Prescription> prescriptions;
  TimelineFeed<Radiograph> radiographs;
  TimelineFeed<TreatmentPlan> plans;
  TimelineFeed<Consent> consents;
  TimelineFeed<IntakeForm> intakeForms;
  TimelineFeed<FormSubmission> forms;
  TimelineFeed<PatientDocument> documents;
  TimelineFeed<LedgerEntry> ledger;
  TimelineFeed<TimelineMessage> communications;
  TimelineFeed<PathologyCase> pathology;
  TimelineFeed<EtiologyCase> etiology;
  TimelineFeed<PerioExam> perio;
  TimelineFeed<ClinicalRecord> chart;
  TimelineFeed<TimelineInterview> interviews;
  TimelineFeed<VisitRecord> wrapups;
  TimelineClinicFeed<ClinicMember> members;
  TimelineClinicFeed<Provider> providers;
};

// A feed over a watch of plain lists (a list always reads).
template <typename T, typename Open>
TimelineFeed<T> timelineFeedOf(Open open) {
  return [open](const QString& patientId) -> TimelineWatch<T> {
    return ValueWatch<TimelineBatch<T>>::mapped(open(patientId), [](const QList<T>& rows) {
      return TimelineBatch<T>{rows, {}};
    });
  };
}

}  // namespace qiv

/*
 * Gives timeline tests a full set of sources they can drive by hand. The code under test calls an
 * opener and receives a watch it owns, while the feed keeps a weak pointer to the same watch and
 * pushes rows or errors through it. Changes to a feed's first batch must therefore come before the
 * opening, and publishing or failing has an effect only after it.
 */
#pragma once

// Stand-ins for the timeline's sources: each hands out a watch the test
// publishes rows or errors into, as a feature's live query would.

#include "presentation/features/timeline/timeline_sources.h"

#include <QPointer>

namespace qiv::test {

template <typename T>
struct FakeFeed {
  // Does not own the watch. It turns null when the owner destroys the watch, and publish() and
  // fail() then do nothing. A second opening replaces it, so batches go to the newest watch.
  QPointer<ValueWatch<TimelineBatch<T>>> live;
  // Published as soon as the watch is opened; none: the source stays silent.
  std::optional<QList<T>> initial = QList<T>{};
  int opened = 0;

  TimelineWatch<T> open() {
    auto w = std::make_unique<ValueWatch<TimelineBatch<T>>>();
    live = w.get();
    ++opened;
    // Published before the watch is handed over, so its first value is already there when the
    // caller receives it.
    if (initial) w->publish({*initial, {}});
    return w;
  }
  TimelineFeed<T> feed() {
    // The patient id is ignored. The opener holds this feed's address, so the feed must stay in
    // place and outlive it.
    return [this](const QString&) { return open(); };
  }
  TimelineClinicFeed<T> clinicFeed() {
    return [this] { return open(); };
  }
  void publish(QList<T> rows) {
    if (live) live->publish({std::move(rows), {}});
  }
  void fail(const QString& error) {
    // An error travels with an empty row list, never with rows.
    if (live) live->publish({{}, error});
  }
};

struct Feeds {
  FakeFeed<Appointment> appointments;
  FakeFeed<ClinicalNote> notes;
  FakeFeed<Prescription> prescriptions;
  FakeFeed<Radiograph> radiographs;
  FakeFeed<TreatmentPlan> plans;
  FakeFeed<Consent> consents;
  FakeFeed<IntakeForm> intake;
  FakeFeed<FormSubmission> forms;
  FakeFeed<PatientDocument> documents;
  FakeFeed<LedgerEntry> ledger;
  FakeFeed<TimelineMessage> communications;
  FakeFeed<PathologyCase> pathology;
  FakeFeed<EtiologyCase> etiology;
  FakeFeed<PerioExam> perio;
  FakeFeed<ClinicalRecord> chart;
  FakeFeed<TimelineInterview> interviews;
  FakeFeed<VisitRecord> wrapups;
  FakeFeed<ClinicMember> members;
  FakeFeed<Provider> providers;

  // Every source present.
  TimelineSources sources() {
    TimelineSources s;
    s.appointments = appointments.feed();
    s.notes = notes.feed();
    s.prescriptions = prescriptions.feed();
    s.radiographs = radiographs.feed();
    s.plans = plans.feed();
    s.consents = consents.feed();
    s.intakeForms = intake.feed();
    s.forms = forms.feed();
    s.documents = documents.feed();
    s.ledger = ledger.feed();
    s.communications = communications.feed();
    s.pathology = pathology.feed();
    s.etiology = etiology.feed();
    s.perio = perio.feed();
    s.chart = chart.feed();
    s.interviews = interviews.feed();
    s.wrapups = wrapups.feed();
    s.members = members.clinicFeed();
    s.providers = providers.clinicFeed();
    return s;
  }
};

}  // namespace qiv::test

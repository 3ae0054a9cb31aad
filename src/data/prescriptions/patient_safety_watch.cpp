/*
 * Combines a patient's record, intake forms, alerts and interviews into one safety picture that is
 * rebuilt whenever a source changes. Repository watches are wrapped as feeds, and the stream
 * subscribes to them in listen, storing the newest value of each. No picture goes out until all
 * five sources have answered, where a failure or an unwired feed counts as an answer. Failures do
 * not stop the pictures; they mark the records as not fully read. After cancel the stream stays
 * closed.
 */
#include "data/prescriptions/patient_safety_watch.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "domain/alerts/patient_alert_repository.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/forms/intake_form_repository.h"
#include "domain/interview/interview_records.h"
#include "domain/interview/interview_repository.h"
#include "domain/patients/patient_repository.h"
#include "domain/prescriptions/rx_interview_facts.h"

#include <QPointer>

namespace qiv {

PatientSafetyPicture patientSafetyPicture(const QList<PatientAlert>& alerts, bool fa, const QList<IntakeForm>& forms,
                                          const std::vector<Interview>& interviews,
                                          const std::vector<InterviewItem>& items, const DateTime& now,
                                          const std::optional<Patient>& patient, bool recordsRead) {
  PatientSafetyPicture p;
  // The intake is worked out first because the gathering step below reads it.
  p.intake = intakeForSafety(forms);
  const RxPatientSafety file = gatherRxPatientSafety(fa, p.intake, now, patient, alerts, recordsRead);
  // The same told facts the signing check reads, over the watched rows.
  p.safety = file.withTold(toldSafety(fa, file, forms, interviews, items));
  p.alerts = alerts;
  return p;
}

namespace {

// A watch as a feed: each value it announces is data; `read` turns a value
// into data or throws for an error.
template <typename T, typename W>
typename SafetyFeed<T>::Listen feedOf(std::function<std::unique_ptr<ValueWatch<W>>()> make,
                                      std::function<T(const W&)> read) {
  return [make, read](std::function<void(T)> onData, std::function<void(std::exception_ptr)> onError,
                      std::function<void()>) -> std::unique_ptr<QObject> {
    // The watch is made only when someone listens, and again for each listener. It is returned as
    // the subscription, so destroying it ends the connections that use the bare pointer below.
    std::unique_ptr<ValueWatch<W>> watch = make();
    ValueWatch<W>* w = watch.get();
    const auto relay = [w, read, onData, onError] {
      // No value yet is neither data nor an error; the updated signal will bring the first one.
      if (!w->value()) return;
      try {
        onData(read(*w->value()));
      } catch (...) {
        onError(std::current_exception());
      }
    };
    QObject::connect(w, &ValueWatchBase::updated, w, relay);
    // A read that failed is the source's error; without it a source whose
    // first read fails would hold back every picture.
    QObject::connect(w, &ValueWatchBase::failed, w, [onError](std::exception_ptr error) { onError(error); });
    // A value the watch already holds is passed on at once, so onData can run before this function
    // has returned its subscription.
    relay();
    return watch;
  };
}

void logSafetyFailure(const QString& source, std::exception_ptr error) {
  AppLogger::failure(QStringLiteral("PatientSafetyStrip"),
                     QStringLiteral("watching the ") + source + QStringLiteral(" failed"), error);
}

}  // namespace

SafetyFeed<QList<PatientAlert>> alertSafetyFeed(PatientAlertRepository& alerts, const QString& patientId) {
  PatientAlertRepository* ar = &alerts;
  const QString id = patientId;
  SafetyFeed<QList<PatientAlert>> f;
  f.listen =
      feedOf<QList<PatientAlert>, Watched<PatientAlert>>([ar, id] { return ar->watchAlertsForPatient(id); },
                                                         [](const Watched<PatientAlert>& w) -> QList<PatientAlert> {
                                                           // This watch carries its error inside the value;
                                                           // throwing lets feedOf turn it into an error of the
                                                           // source.
                                                           if (!w.error.isEmpty()) throw AppException(w.error);
                                                           return QList<PatientAlert>(w.rows.begin(), w.rows.end());
                                                         });
  return f;
}

PatientSafetyFeeds patientSafetyFeeds(IntakeFormRepository& intakes, PatientRepository& patients,
                                      PatientAlertRepository& alerts, const QString& patientId,
                                      InterviewRepository* interviews) {
  PatientSafetyFeeds f;
  PatientRepository* pr = &patients;
  PatientAlertRepository* ar = &alerts;
  IntakeFormRepository* ir = &intakes;
  const QString id = patientId;
  f.patient.listen = feedOf<std::optional<Patient>, std::optional<Patient>>(
      [pr, id] { return pr->watchPatientById(id); }, [](const std::optional<Patient>& p) { return p; });
  f.intake.listen = feedOf<QList<IntakeForm>, QList<IntakeForm>>([ir, id] { return ir->watchFormsForPatient(id); },
                                                                 [](const QList<IntakeForm>& forms) { return forms; });
  f.alerts = alertSafetyFeed(*ar, id);
  // Without an interview repository both feeds stay unwired, and the stream treats them as
  // optional.
  if (interviews) {
    using Interviews = std::vector<Interview>;
    using Items = std::vector<InterviewItem>;
    f.interviews.listen = feedOf<Interviews, Interviews>([interviews, id] { return interviews->watchForPatient(id); },
                                                         [](const Interviews& all) { return all; });
    f.interviewRows.listen = feedOf<Items, Items>([interviews, id] { return interviews->watchItemsForPatient(id); },
                                                  [](const Items& rows) { return rows; });
  }
  return f;
}

// The stream has no subscriptions yet; they are made by listen. A watch may already hold its value
// then, so a picture can be emitted during that call, and a receiver should connect before it.
std::unique_ptr<PatientSafetyStream> PatientSafetyStreams::open(const QString& patientId, bool fa) const {
  return std::make_unique<PatientSafetyStream>(
      fa, patientSafetyFeeds(intakes_, patients_, alerts_, patientId, interviews_), logSafetyFailure);
}

std::unique_ptr<PatientSafetyStream> alertSafetyStream(PatientAlertRepository& alerts, const QString& patientId,
                                                       bool fa) {
  PatientSafetyFeeds feeds;
  feeds.alerts = alertSafetyFeed(alerts, patientId);
  // This flag lifts the demand for a patient and an intake feed, so whether the records count as
  // read depends on the alerts alone.
  feeds.alertsOnly = true;
  return std::make_unique<PatientSafetyStream>(fa, std::move(feeds), logSafetyFailure);
}

PatientSafetyStream::PatientSafetyStream(bool fa, PatientSafetyFeeds feeds, ErrorReport report,
                                         std::function<DateTime()> now, QObject* parent)
    : QObject(parent), fa_(fa), feeds_(std::move(feeds)), report_(std::move(report)), now_(std::move(now)) {
  // The clock is asked anew for each picture, not once for the stream.
  if (!now_) now_ = [] { return DateTime::now(); };
}

PatientSafetyStream::~PatientSafetyStream() { cancel(); }

void PatientSafetyStream::cancel() {
  // Set before the subscriptions go, so a callback that arrives while they are being destroyed is
  // ignored.
  closed_ = true;
  // In the order they were made.
  for (auto& s : subscriptions_) s.reset();
  subscriptions_.clear();
}

// Subscribes to one source and keeps its standing under the label. Labels have to differ between
// sources, because the count of delivered labels decides when the first picture may go out.
template <typename T>
void PatientSafetyStream::follow(const QString& label, SafetyFeed<T>& feed, std::function<void(T)> store,
                                 bool required) {
  QPointer<PatientSafetyStream> self(this);
  if (!feed.listen) {
    // Nothing here takes a label out of this set again, so a required feed that is missing keeps
    // the records marked as unread in every picture.
    if (required) unwired_.insert(label);
    // An absent feed counts as answered, or the count of five would not be reached.
    deliveredBy(label, false);
    emitPicture();
    return;
  }
  subscriptions_.push_back(feed.listen(
      [self, label, store](T value) {
        // The check has to precede store, which writes through a bare pointer to the stream.
        if (!self || self->closed_) return;
        store(std::move(value));
        // A good value after a failure clears it, so the next picture can count the records as
        // read again.
        self->failing_.remove(label);
        self->deliveredBy(label, false);
        self->emitPicture();
      },
      [self, label](std::exception_ptr error) {
        if (!self || self->closed_) return;
        // The last good value stays in its field; the picture is still sent, but marked as not
        // fully read.
        self->failing_.insert(label);
        self->deliveredBy(label, true);
        if (self->report_) self->report_(label, error);
        self->emitPicture();
      },
      [self, label] {
        // A source that ends without a value counts as answered, and one that has already answered
        // changes nothing by ending.
        if (!self || self->closed_ || self->delivered_.contains(label)) return;
        self->deliveredBy(label, false);
        self->emitPicture();
      }));
}

void PatientSafetyStream::listen() {
  if (listening() || closed_) return;
  follow<std::optional<Patient>>(
      QStringLiteral("patient"), feeds_.patient, [this](std::optional<Patient> p) { patient_ = std::move(p); },
      !feeds_.alertsOnly);
  follow<QList<IntakeForm>>(
      QStringLiteral("intake"), feeds_.intake, [this](QList<IntakeForm> f) { forms_ = std::move(f); },
      !feeds_.alertsOnly);
  follow<QList<PatientAlert>>(
      QStringLiteral("alerts"), feeds_.alerts, [this](QList<PatientAlert> a) { alerts_ = std::move(a); }, true);
  follow<std::vector<Interview>>(
      QStringLiteral("interview"), feeds_.interviews,
      [this](std::vector<Interview> all) { interviews_ = std::move(all); }, false);
  follow<std::vector<InterviewItem>>(
      QStringLiteral("interview rows"), feeds_.interviewRows,
      [this](std::vector<InterviewItem> rows) { items_ = std::move(rows); }, false);
}

// Being a set, it counts a source once: three values from the alerts still make one of the five.
void PatientSafetyStream::deliveredBy(const QString& label, bool) { delivered_.insert(label); }

void PatientSafetyStream::emitPicture() {
  // Five is the number of follow calls in listen, and the two have to change together. In an
  // alerts-only stream the four unwired feeds are counted at once, so the picture waits for the
  // alerts alone.
  if (closed_ || delivered_.size() < 5) return;
  // A patient feed that answered with no patient also counts as unread, unless the stream follows
  // alerts only.
  const bool read = failing_.isEmpty() && unwired_.isEmpty() && (feeds_.alertsOnly || patient_.has_value());
  // Stored before the signal, so a receiver that looks at the latest picture finds the one being
  // announced.
  latest_ = patientSafetyPicture(alerts_, fa_, forms_, interviews_, items_, now_(), patient_, read);
  Q_EMIT picture(*latest_);
}

}  // namespace qiv

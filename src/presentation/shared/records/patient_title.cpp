/*
 * Keeps a page's window title naming its patient. The name arrives from a watch on the patient
 * store and the page's own words from setTitle; either one ends in apply(), which combines them
 * afresh.
 */
#include "presentation/shared/records/patient_title.h"

#include "core/utils/text_helpers.h"
#include "domain/patients/patient_repository.h"
#include "uikit/router/page_back.h"

#include <QWidget>

namespace qiv {

PatientTitle::PatientTitle(QWidget* page, PatientRepository* patients, QString patientId,
                           std::function<void(const QString&)> shown)
    : QObject(page), page_(page), shown_(std::move(shown)) {
  if (shown_) page_->setProperty(kShowsOwnTitle, true);
  if (!patients || patientId.isEmpty()) return;
  // The watch is owned here, so following the patient ends with this object.
  watch_ = patients->watchPatientById(std::move(patientId));
  connect(watch_.get(), &ValueWatchBase::updated, this, [this] {
    const std::optional<Patient>& patient = *watch_->value();
    const QString name = patient ? patient->fullName().trimmed() : QString();
    // The watch also fires for changes that leave the name alone; those must not redraw the title.
    // A missing patient counts as an empty name.
    if (name == name_) return;
    name_ = name;
    apply();
  });
}

PatientTitle::~PatientTitle() = default;

void PatientTitle::setTitle(const QString& title) {
  title_ = title;
  apply();
}

QString PatientTitle::text() const { return titleNaming(title_, name_); }

void PatientTitle::apply() {
  const QString named = text();
  markPagePatient(page_, name_);
  if (shown_) shown_(named);
  page_->setWindowTitle(named);
}

}  // namespace qiv

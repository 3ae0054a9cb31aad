#pragma once

#include "core/utils/value_watch.h"
#include "domain/entities/patient.h"
#include "uikit/components/patient_window_title.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace qiv {

class PatientRepository;

// The title of a page (or dialog) of one patient's record, naming the
// patient as the patient store holds them now ("Treatment plans — Sara
// Ahmadi", through titleNaming). It is the page's window title, which the
// app's window takes, and, when the page shows its title itself, shown
// there: the app's frame then leaves its own header's title out. Made with
// the page as its parent; without a store it names no one.
class PatientTitle : public QObject {
 public:
  // `shown` puts the text where the page shows its title; none leaves it to
  // the app's frame, which shows the page's window title.
  PatientTitle(QWidget* page, PatientRepository* patients, QString patientId,
               std::function<void(const QString&)> shown = {});
  ~PatientTitle() override;

  // The page's own title, in its language: shown naming the patient now
  // and again whenever the patient's name changes.
  void setTitle(const QString& title);
  QString name() const { return name_; }
  QString text() const;

 private:
  void apply();

  QWidget* page_;
  std::function<void(const QString&)> shown_;
  QString title_;
  QString name_;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> watch_;
};

}  // namespace qiv

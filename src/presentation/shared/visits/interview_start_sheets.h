#pragma once

// The staff's door into a patient's pre-visit interview: the start sheet,
// opened from a visit (the day views, the today page, the profile's card of
// today's visit, the chart pages' chip) or for a walk-in without one. The
// interview feature registers it; until then the screens offer no way in.

#include "domain/entities/appointment.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace qiv {

class InterviewStartSheets {
 public:
  virtual ~InterviewStartSheets() = default;
  // Opens the sheet over `context` once the patient's start plan is read;
  // nothing for a patient not in the store or when `context` went meanwhile.
  // Completes when the sheet closes; a failure to read the plan reaches the
  // caller.
  virtual QCoro::Task<> show(QWidget* context, QString patientId, std::optional<Appointment> appointment) = 0;
};

}  // namespace qiv

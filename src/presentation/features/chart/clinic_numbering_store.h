#pragma once

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/clinic_settings.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace qiv {

// Makes a tooth numbering the clinic's own: a merge patch of the clinic's
// settings that puts "fdi" or "universal" into "toothNumbering", answering
// the saved settings. The clinic settings feature implements it; until it is
// registered, charts switch only their own numbering and never offer the
// clinic change.
class ClinicNumberingStore {
 public:
  virtual ~ClinicNumberingStore() = default;
  virtual QCoro::Task<ClinicSettings> saveToothNumbering(QString clinicId, ToothNumberingSystem numbering) = 0;
};

}  // namespace qiv

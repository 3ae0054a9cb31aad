#pragma once

#include "data/wrapup/visit_wrapup_signer.h"

#include <functional>

namespace qiv {

class IntakeFormRepository;
class PatientAlertRepository;
struct FilingWords;

// Files the history rows of a signed visit into the patient's intake form and
// alerts, planned as an interview's confirmed facts are. The new form's id
// and each alert's id come from the record, so signing again after a failure
// files nothing twice.
HistoryFiling visitHistoryFiling(IntakeFormRepository& forms, PatientAlertRepository& alerts,
                                 std::function<FilingWords(bool fa, const VisitRecord& record)> words);

}  // namespace qiv

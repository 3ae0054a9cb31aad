#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace qiv {

class PatientContactPrefsRepository;

// Whether a message the desk sends a patient goes in Persian: the language the
// patient chose for their messages, else the clinic's default, else Persian
// (patientLanguageFa). A choice that cannot be read, or no store of choices,
// counts as none.
QCoro::Task<bool> patientMessagesFa(PatientContactPrefsRepository* prefs, QString clinicDefaultLocale,
                                    QString patientId);

}  // namespace qiv

#pragma once

#include "core/utils/date_time.h"
#include "domain/messaging/patient_channels.h"

#include <QString>
#include <QStringList>

class QObject;

namespace qiv {

// The few display helpers the communication log page and its entry sheet share.

// "SMS", "Email", "Telegram"; any other code (a logged call) "Notification".
QString communicationChannelLabel(bool fa, const QString& code);
// The date of the instant (with the weekday when asked) and its time of day
// in the clinic's zone, in the digits of the interface.
QString communicationSentAt(bool fa, const DateTime& instant, bool weekday = false);
// The body's lines, trimmed; blank lines at either end dropped, each run of
// blank lines inside one empty line.
QStringList communicationBodyLines(const QString& body);
// The empty state's subtitle for the active channel, clinic-wide or for one patient.
QString communicationEmptySubtitle(bool fa, PatientChannel channel, bool clinicWide);

}  // namespace qiv

#pragma once

#include <QCoro/QCoroTask>

namespace qiv {

class ServiceRegistry;

// The imaging intake of a session: on a device where the DICOM receiver is
// switched on, it listens from the sign-in to the sign-out, whatever page is
// open, so that a unit pushing while staff are on the home or the schedule
// is answered; what arrives waits in the intake for the patient's page.
// Never fails: a port that cannot be bound is logged, and the radiology page
// says so when it opens.
QCoro::Task<> startImagingIntake(ServiceRegistry& registry);
// At sign-out and before the app's teardown: the receiver and the folder
// watcher stop, so that nothing of theirs is still queued when Qt goes.
QCoro::Task<> stopImagingIntake(ServiceRegistry& registry);

}  // namespace qiv

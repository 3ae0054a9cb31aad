#pragma once

// The rules of the patient's radiology page that hold no widget: the error
// sentences, which capture actions are offered, the gallery filter, the
// DICOM port text, which locations keep intake running, the leave guard's
// question and the names and messages of film operations.

#include "core/utils/date_time.h"
#include "domain/charting/tooth_numbering.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/mount_filling.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// The sentence of a radiology error code, in Persian or English; `detail`
// completes the sentences that name a file, a folder, a compression or a
// port. A code it does not know gives the general sentence.
QString radiologyErrorText(bool persian, const QString& code, const std::optional<QString>& detail = std::nullopt);

// The ways of bringing films in, in the order the capture bar shows them.
enum class RadiographAction {
  camera,
  gallery,
  importFiles,
  importDicom,
  deviceCapture,
  selectSource,
  watchFolder,
  resumeWatch,
  stopWatching,
  captureIntoMount,
};

// What the bar offers: the imports and the device, then Stop while a folder
// is watched, else Watch folder (and Resume watching for a remembered
// folder), then Capture into mount. The camera and the gallery never.
QList<RadiographAction> radiographCaptureActions(bool hasRememberedFolder, bool watching);
// The bar under a film write refusal keeps only Stop, so a watched folder can still be stopped.
QList<RadiographAction> captureBarActions(bool hasRememberedFolder, bool watching, bool refused);
QString radiographActionLabel(RadiographAction action, bool persian);

// The tooth the filter's text names in the clinic's numbering: none for a
// blank text, -1 (which no film carries) for a text that names no tooth.
std::optional<int> toothFilterValue(const QString& text, ToothNumberingSystem numbering);
// The films, in order, of the type (when given) whose teeth include the tooth (when given).
QList<Radiograph> filterFilms(const QList<Radiograph>& films, std::optional<int> tooth,
                              std::optional<RadiographType> type);

// A port from 0 to 65535, Persian and Arabic-Indic digits read as Latin; none otherwise.
std::optional<int> parseDicomPort(const QString& text);

// Whether the location (a URI, or any text taken as it stands) is the
// patient's page or one under it; "/patients/p12" is not one of "p1".
bool isPatientLocation(const QString& location, const QString& patientId);
bool isSensorSetupLocation(const QString& location);

// What leaving asks while films are not filed; unsaved captures speak first.
QString radiologyLeaveMessage(bool persian, int unsaved, int waiting);

// "xray-YYYYMMDD-HHMM" and the extension, from the capture date's own fields.
QString unsavedCopyName(const DateTime& captured, const QString& extension);

// A film with a file here and no uploaded copy.
bool filmOnlyOnThisDevice(const Radiograph& film);

// The name the sequence banner gives the mount: its own name as it stands,
// or, for a mount without one, its layout's name in the page's language
// (whichever language the sequence started in).
QString captureSequenceTitle(const CaptureSequence& sequence, bool persian);
QString radiologyDeleteFilmMessage(bool persian, const QString& label, bool onlyHere);

// The patient id a film's file names, as a sentence shows it ("ID 12-345"):
// an id of digits alone reads in Persian digits in a Persian sentence; one
// with letters stays as the sending machine wrote it.
QString filmPatientIdPart(bool persian, const QString& id);

}  // namespace qiv

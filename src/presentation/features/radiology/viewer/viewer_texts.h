#pragma once

// The viewer's sentences and labels that more than one of its screens use.

#include "core/imaging/pixel_calibration.h"
#include "domain/entities/radiograph.h"
#include "domain/imaging/film_labels.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"

#include <QString>
#include <exception>

namespace qiv {

// The banner of a member who may not change the film.
QString filmViewOnlyText(bool fa, const FilmWriteRefused& blocker);
// The banner of a film deleted or moved away on another device.
QString filmGoneText(bool fa, FilmGone gone);
// Films from a watched folder or a DICOM device were taken by a sensor this
// computer may know the pixel size of.
bool offersSensorPitch(const Radiograph& film);
// How the film is calibrated, with the micrometres per pixel when known.
QString calibrationText(bool fa, const PixelCalibration& calibration);
QString toolLabel(bool fa, ViewerTool tool);
QString toolHint(bool fa, ViewerTool tool);
// The question before a delete; a film only on this device says so.
QString filmDeleteMessage(bool fa, const Radiograph& film, ToothNumberingSystem numbering);
// The notice of a report that failed: too slow, not saved, or anything else.
QString radiographPdfErrorMessage(bool fa, const std::exception_ptr& error);
// "Length", "Angle", "Arrow", "Note": the kinds as the report names them.
QString annotationKindLabel(bool fa, AnnotationKind kind);
// Persian digits and "٫" for "." on a Persian screen.
QString localNumber(const QString& text, bool fa);

}  // namespace qiv

#pragma once

#include "core/utils/date_time.h"
#include "domain/consults/consult_reports.h"
#include "domain/consults/pathology_image_info.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// An AI pathology consult on a patient's images.
struct PathologyCase {
  QString id;
  QString patientId;
  QList<QString> imagePaths;         // in image order
  QList<PathologyImageInfo> images;  // by sort order
  std::optional<QString> clinicalNote;
  std::optional<QString> resultText;  // the consult's answer as returned
  std::optional<PathologyReport> report;
  std::optional<QString> reasonForStudy;
  std::optional<QString> patientAge;
  std::optional<QString> patientSex;
  DateTime createdAt;

  friend bool operator==(const PathologyCase&, const PathologyCase&) = default;
};

// An AI consult on the likely cause of a presenting complaint.
struct EtiologyCase {
  QString id;
  QString patientId;
  QString presentingComplaint;
  std::optional<QString> historyJson;
  std::optional<QString> medicalHistory;
  std::optional<QString> medications;
  std::optional<QString> allergies;
  std::optional<QString> resultText;
  std::optional<EtiologyReport> report;  // present when the result text is not blank
  DateTime createdAt;

  friend bool operator==(const EtiologyCase&, const EtiologyCase&) = default;
};

}  // namespace qiv

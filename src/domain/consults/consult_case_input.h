#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// One picture of a pathology submission with what it shows.
struct PathologyImageDescriptor {
  QString path;
  QString type;
  std::optional<QByteArray> bytes;  // used instead of reading `path`
  std::optional<QString> caption;
  int sortOrder = 0;
};

// What a pathology consult is asked with. The chart's context (history,
// medications, existing work, findings, complaint, plans) is sent only.
struct PathologyCaseInput {
  QString patientId;
  QList<QString> imagePaths;               // when there are no descriptors
  QList<PathologyImageDescriptor> images;  // used instead of `imagePaths` when not empty
  std::optional<QString> clinicalNote, reasonForStudy, patientAge, patientSex;
  std::optional<QString> medicalHistory, medications, allergies, existingWork, activeFindings, chartComplaint,
      plannedTreatments;
};

struct EtiologyHistory {
  std::optional<QString> onset, duration, severity, character;
};

// What an etiology consult is asked with. Age, sex, notes and the chart's
// context are sent only.
struct EtiologyCaseInput {
  QString patientId;
  QString presentingComplaint;
  std::optional<EtiologyHistory> history;
  std::optional<QString> medicalHistory, medications, allergies;
  std::optional<QString> patientAge, patientSex;
  QList<QString> imagePaths;
  QList<QByteArray> imageBytes;  // used instead of the files when there is one per path
  std::optional<QString> notes, existingWork, activeFindings, chartComplaint, plannedTreatments;
};

}  // namespace qiv

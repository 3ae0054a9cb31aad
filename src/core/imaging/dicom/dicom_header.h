#pragma once

#include "core/imaging/dicom/dicom_image.h"
#include "core/utils/date_time.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class DicomDataset;

enum class DicomPatientMatch { same, different, unknown };

// What the radiology intake needs of a DICOM file before it files it.
struct DicomHeader {
  QString transferSyntax;
  DicomPixelSupport pixelSupport = DicomPixelSupport::noImage;
  // What cannot be shown of an unsupported or damaged file, in words.
  QString pixelLabel;
  // Person-name text decoded by the file's character set; when the app has no
  // decoder for that set, the raw bytes (ASCII kept, any other byte as \xHH)
  // and `namesDecoded` false.
  std::optional<QString> patientName;
  std::optional<QString> patientId;
  bool namesDecoded = true;
  std::optional<DateTime> birthDate;
  std::optional<QString> modality;  // upper-cased
  std::optional<DateTime> capturedAt;
  std::optional<QString> pixelSpacing;  // raw text; the calibration reads its first value

  // "Given Family" of the first usable component group of the name.
  std::optional<QString> displayPatientName() const;
  QString compressionLabel() const;
  // The text of the notice of a film filed that cannot be shown: the pixel
  // label, else the compression label.
  QString undecodableLabel() const;
};

// Nothing when the bytes are no DICOM or hold no element; never throws.
std::optional<DicomHeader> readDicomHeader(const QByteArray& bytes) noexcept;
std::optional<DicomHeader> readDicomHeader(const DicomDataset& dataset) noexcept;

// A DICOM date (DA, or the date of a DT) with an optional time; nothing for
// an impossible date or a year before 1900. A DT's own offset ("+hhmm"), or
// else `offsetText` (the data set's Timezone Offset From UTC), places it; a
// time without one is local time.
std::optional<DateTime> parseDicomDateTime(const std::optional<QString>& text,
                                           const std::optional<QString>& timeText = std::nullopt,
                                           const std::optional<QString>& offsetText = std::nullopt);
QString dicomTransferSyntaxLabel(const QString& uid);
std::optional<QString> displayDicomPatientName(const QString& personName);

// The comparable tokens of a name: lower-cased, Arabic letter forms folded to
// their Persian ones, marks removed, split at blanks and punctuation, pieces
// of two or more characters.
QStringList nameTokens(const QString& text);

struct DicomPatientFacts {
  QString patientId;
  std::optional<DateTime> birthDate;
  QString firstName;
  QString lastName;
  std::optional<QString> nationalId;
  std::optional<QString> preferredName;
};

// Whether the file names the open patient: the id first, then the birth
// date, then the name token by token with one typing slip allowed in tokens
// longer than four letters.
DicomPatientMatch matchDicomPatient(const DicomPatientFacts& patient, const std::optional<DateTime>& headerBirthDate,
                                    const std::optional<QString>& headerPatientId,
                                    const std::optional<QString>& headerPatientName);
// The same for a header: names the app could not decode are no evidence
// either way, so only the id, the birth date's disagreement, or nothing
// ("unknown") answers.
DicomPatientMatch matchDicomPatient(const DicomPatientFacts& patient, const DicomHeader& header);

}  // namespace qiv

#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace qiv {

// Why a file of the clinic could not go into the export, in the order the
// report lists the reasons.
enum class ExportFileMissing { offline, notFound, onAnotherDevice, failed };

// The word the report writes for a reason ("offline", "not_found",
// "only_on_another_device", "failed").
const char* exportFileMissingWord(ExportFileMissing reason);

// The row that names a file, as the report names it.
struct ExportFileOrigin {
  QString kind;  // the kind's name
  QString table;
  QString rowId;
  std::optional<QString> patientId;
  int index = 0;  // written only for the second and later images of a row
  std::optional<QString> column;
  std::optional<QString> fileName;
};

struct ExportedFile {
  ExportFileOrigin origin;
  QString zipPath;
  bool fromDevice = true;  // else downloaded from cloud storage
  qint64 bytes = 0;
};

struct MissingExportFile {
  ExportFileOrigin origin;
  ExportFileMissing reason = ExportFileMissing::failed;
};

// What went into the archive and what did not, with why: written as
// "files.json" and summed up in "clinic-data.json".
struct ExportFilesReport {
  QList<ExportedFile> files;
  QList<MissingExportFile> missing;
  int fromDevice = 0;
  int fromCloud = 0;

  void include(ExportedFile file);
  void miss(ExportFileOrigin origin, ExportFileMissing reason);
  int missingFor(ExportFileMissing reason) const;

  // "files.json" as UTF-8, indented with two spaces.
  QByteArray toManifestBytes() const;
  Json toManifestJson() const;
  // The "files" object of "clinic-data.json".
  Json toSummaryJson() const;
};

}  // namespace qiv

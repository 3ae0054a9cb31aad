#pragma once

#include "data/export/export_files_report.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

class Connection;
class Database;

// What a file of the clinic is. The order is the order of the archive.
enum class ExportFileKind { radiograph, document, photo, signature, prescription, consult, clinic };

// "radiograph", "document", ...
const char* exportFileKindName(ExportFileKind kind);

// One file that a record of the clinic names: where it may be found (on this
// device, in cloud storage, or both) and where it goes in the archive.
struct ExportFile {
  QString table;
  QString rowId;  // the clinic id for the clinic's own files
  std::optional<QString> patientId;
  ExportFileKind kind = ExportFileKind::radiograph;
  std::optional<QString> localPath;
  std::optional<QString> url;
  int index = 0;                    // position in the row's list of files
  std::optional<QString> fileName;  // a document's own name
  std::optional<QString> column;    // the settings column of a clinic file

  bool hasLocal() const { return localPath && !localPath->isEmpty(); }
  bool hasUrl() const { return url && !url->trimmed().isEmpty(); }
  // "files/clinic", else "files/patients/<patient>/<kind folder>".
  QString folder() const;
  QString baseName() const;
  QString zipPath(const QString& extension) const;
  ExportFileOrigin origin() const;

  // Trimmed; each run of characters other than A-Z, a-z, 0-9, "_" and "-"
  // becomes one "_"; nothing left gives "_".
  static QString safeSegment(QStringView text);

  friend bool operator==(const ExportFile&, const ExportFile&) = default;
};

struct ClinicExportFiles {
  // Every file the clinic's live, non-demo records name, sorted by kind,
  // patient, row, index and column. Reads the local store only.
  static QCoro::Task<QList<ExportFile>> collect(Database& database, QString clinicId);
  static QList<ExportFile> collectIn(Connection& connection, const QString& clinicId);

  // One text per entry of a consult's image list ("file_path", trimmed; ""
  // for an object without one); nothing for text that is no JSON array.
  static QStringList consultImagePaths(const QString& imagesJson);
  // From the first bytes, else from the local path, the URL's path and the
  // document's name; "bin" when none tells.
  static QString extensionOf(const ExportFile& file, QByteArrayView head);
  static std::optional<QString> sniffExtension(QByteArrayView head);

  // How many leading bytes extensionOf needs.
  static constexpr int kHeadBytes = 132;
};

}  // namespace qiv

/*
 * Finds the clinic's files through the rows of the local database that refer to them, and decides
 * what each is called inside the archive. collect() runs collectIn() as one database job, which
 * turns file columns, image lists and logo settings into ExportFile entries in a fixed order.
 * Nothing is opened or downloaded here: an entry only carries a local path, a cloud reference or
 * both. The archive writer later passes a file's first bytes to extensionOf() and the result to
 * zipPath(), while origin() supplies what the report says about it.
 */
#include "data/export/clinic_export_files.h"

#include "core/utils/json.h"
#include "data/documents/document_storage.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/file_columns.h"
#include "domain/entities/prescription.h"
#include "domain/patients/patient_records.h"

#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <tuple>

namespace qiv {
namespace {

const char* folderWord(ExportFileKind kind) {
  switch (kind) {
    case ExportFileKind::radiograph: return "radiographs";
    case ExportFileKind::document: return "documents";
    case ExportFileKind::photo: return "photos";
    case ExportFileKind::signature: return "signatures";
    case ExportFileKind::prescription: return "prescriptions";
    case ExportFileKind::consult: return "consults";
    case ExportFileKind::clinic: return "clinic";
  }
  return "clinic";
}

// None makes collectIn() throw, so a table added to pathUrlFileColumns() without a kind here stops
// the export instead of losing its files silently.
std::optional<ExportFileKind> kindOfTable(const QString& table) {
  if (table == u"radiographs") return ExportFileKind::radiograph;
  if (table == u"patient_documents") return ExportFileKind::document;
  if (table == u"consents" || table == u"intake_forms" || table == u"form_submissions")
    return ExportFileKind::signature;
  return std::nullopt;
}

// None for NULL or text that is blank once trimmed.
std::optional<QString> presentText(const ResultRow& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  QString text = row.text(column);
  if (text.trimmed().isEmpty()) return std::nullopt;
  // Trimming serves only the test; the text goes back as stored, because spaces may belong to a
  // local path.
  return text;
}

std::optional<QString> nonBlank(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  return text;
}

// A negative index means the query has no such column. The patients query passes 0 twice, as its
// row id is the patient id.
bool demoRow(const ResultRow& row, int idColumn, int patientColumn) {
  const auto text = [&row](int i) -> std::optional<QString> {
    return i < 0 || row.isNull(i) ? std::nullopt : std::optional<QString>(row.text(i));
  };
  return isDemoId(text(idColumn)) || isDemoId(text(patientColumn));
}

// The extension of a path's last segment (either slash), cleaned; "bin"
// when it has none.
QString extensionOfName(const QString& name) {
  // Only the last segment counts, so the dot in "a.b/tooth" is no extension and the result is
  // "bin". A name whose only dot comes first, such as ".png", has none either.
  const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  const QString segment = name.mid(slash + 1);
  const qsizetype dot = segment.lastIndexOf(u'.');
  if (dot <= 0) return QStringLiteral("bin");
  return DocumentStorage::safeExtension(segment.mid(dot));
}

// Drops the query of a full URL, since a last part like "scan.jpg?v=1.2" would otherwise yield
// "2". Text without a scheme, such as a bare storage key, is returned whole.
QString urlPathPart(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (parsed.isValid() && !parsed.scheme().isEmpty()) return parsed.path();
  return url;
}

}  // namespace

// The singular word that origin() reports; folderWord() has the plural used in archive paths. The
// final return serves only values outside the enum.
const char* exportFileKindName(ExportFileKind kind) {
  switch (kind) {
    case ExportFileKind::radiograph: return "radiograph";
    case ExportFileKind::document: return "document";
    case ExportFileKind::photo: return "photo";
    case ExportFileKind::signature: return "signature";
    case ExportFileKind::prescription: return "prescription";
    case ExportFileKind::consult: return "consult";
    case ExportFileKind::clinic: return "clinic";
  }
  return "clinic";
}

// Keeps ASCII letters, digits, "_" and "-", and turns each run of other characters into one "_",
// so "Ann/../B 7" becomes "Ann_B_7". No slash or dot survives, so an id cannot add a folder level
// or climb out of one. Distinct ids can meet in one result: "a b" and "a.b" both give "a_b".
QString ExportFile::safeSegment(QStringView text) {
  const QStringView trimmed = text.trimmed();
  QString out;
  out.reserve(trimmed.size());
  bool inRun = false;
  for (const QChar c : trimmed) {
    const char16_t u = c.unicode();
    const bool safe =
        (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
    if (safe) {
      out += c;
      inRun = false;
    } else if (!inRun) {
      out += u'_';
      inRun = true;
    }
  }
  return out.isEmpty() ? QStringLiteral("_") : out;
}

QString ExportFile::folder() const {
  // Clinic files have no patient and share one folder. For other kinds a missing patient id
  // becomes "_", as in "files/patients/_/documents/".
  if (kind == ExportFileKind::clinic) return QStringLiteral("files/clinic");
  return QStringLiteral("files/patients/") + safeSegment(patientId.value_or(QString())) + u'/' +
         QString::fromLatin1(folderWord(kind));
}

QString ExportFile::baseName() const {
  if (kind == ExportFileKind::clinic) {
    // Both logos come from the same row, so the column tells them apart: "document_logo_url"
    // becomes "document-logo".
    QString name = column.value_or(rowId);
    name.remove(QStringLiteral("_url"));
    name.replace(u'_', u'-');
    return safeSegment(name);
  }
  QString name = safeSegment(rowId);
  // The first image keeps the plain row id and later ones count from 2: row "rx1" gives "rx1" for
  // index 0 and "rx1-3" for index 2.
  if (index != 0) name += u'-' + QString::number(index + 1);
  return name;
}

QString ExportFile::zipPath(const QString& extension) const {
  return folder() + u'/' + baseName() + u'.' + DocumentStorage::safeExtension(extension);
}

// Leaves out the local path and the cloud reference, so neither reaches the report through here.
ExportFileOrigin ExportFile::origin() const {
  return {QString::fromLatin1(exportFileKindName(kind)), table, rowId, patientId, index, column, fileName};
}

std::optional<QString> ClinicExportFiles::sniffExtension(QByteArrayView head) {
  struct Signature {
    qsizetype offset;
    QByteArrayView bytes;
    const char* extension;
  };
  // Lengths are given because two TIFF marks contain a zero byte, at which a view made from the
  // bare literal would end. The DICOM mark sits behind a 128-byte preamble, so it needs a head of
  // at least 132 bytes.
  static const Signature kSignatures[] = {
      {0, QByteArrayView("\x89PNG", 4), "png"}, {0, QByteArrayView("\xFF\xD8\xFF", 3), "jpg"},
      {0, QByteArrayView("%PDF", 4), "pdf"},    {128, QByteArrayView("DICM", 4), "dcm"},
      {0, QByteArrayView("II*\0", 4), "tif"},   {0, QByteArrayView("MM\0*", 4), "tif"},
      {0, QByteArrayView("GIF8", 4), "gif"},    {0, QByteArrayView("BM", 2), "bmp"},
  };
  const auto at = [head](qsizetype offset, QByteArrayView bytes) {
    // The size test must come first, as sliced() requires a range inside the view. A short or
    // empty head simply matches nothing.
    return head.size() >= offset + bytes.size() && head.sliced(offset, bytes.size()) == bytes;
  };
  for (const Signature& s : kSignatures)
    if (at(s.offset, s.bytes)) return QString::fromLatin1(s.extension);
  // WebP needs two marks, because other RIFF formats begin with the same four bytes and differ
  // only at offset 8.
  if (at(0, "RIFF") && at(8, "WEBP")) return QStringLiteral("webp");
  return std::nullopt;
}

// Content wins over names. After that the local path, the cloud reference and the file name are
// tried in turn, and "bin" counts as no answer: a path ending in "blob" with a reference ending in
// "scan.jpg" gives "jpg".
QString ClinicExportFiles::extensionOf(const ExportFile& file, QByteArrayView head) {
  if (auto sniffed = sniffExtension(head)) return *sniffed;
  const std::optional<QString> sources[] = {
      file.localPath, file.url ? std::optional<QString>(urlPathPart(*file.url)) : std::nullopt, file.fileName};
  for (const auto& source : sources) {
    if (!source || source->isEmpty()) continue;
    const QString extension = extensionOfName(*source);
    if (extension != u"bin") return extension;
  }
  return QStringLiteral("bin");
}

QStringList ClinicExportFiles::consultImagePaths(const QString& imagesJson) {
  QStringList out;
  if (imagesJson.trimmed().isEmpty()) return out;
  const auto parsed = tryParseJson(imagesJson);
  // Unreadable JSON or anything but an array gives an empty list, so one damaged case adds no
  // files but does not stop the export.
  if (!parsed || !parsed->is_array()) return out;
  for (const Json& entry : *parsed) {
    if (!entry.is_object()) continue;
    const auto path = entry.find("file_path");
    // An object without a usable path still takes a place as an empty string, so later images keep
    // their numbers: paths "a.png", none, "b.png" put "b.png" at index 2.
    out << (path != entry.end() && path->is_string() ? QString::fromStdString(path->get<std::string>()).trimmed()
                                                     : QString());
  }
  return out;
}

QList<ExportFile> ClinicExportFiles::collectIn(Connection& c, const QString& clinicId) {
  QList<ExportFile> files;
  const SqlParams clinic{clinicId};

  for (const FileColumns& columns : pathUrlFileColumns()) {
    const auto kind = kindOfTable(columns.table);
    if (!kind) throw std::logic_error(("no export kind for " + columns.table).toStdString());
    // Names of columns and tables cannot be bound as SQL parameters, so they are quoted into the
    // text, while the clinic id is bound.
    const QString p = quoteIdentifier(columns.pathColumn);
    const QString u = quoteIdentifier(columns.urlColumn);
    const bool named = columns.table == u"patient_documents";
    const QString sql =
        QStringLiteral(
            "SELECT id, patient_id, %1 AS p, %2 AS u%3 FROM %4 WHERE deleted = 0 AND clinic_id = ? AND "
            "((%1 IS NOT NULL AND %1 <> '') OR (%2 IS NOT NULL AND %2 <> ''))")
            .arg(p, u, named ? QStringLiteral(", file_name AS n") : QString(), quoteIdentifier(columns.table));
    c.query(sql, clinic, [&](const ResultRow& r) {
      if (demoRow(r, 0, 1)) return;
      ExportFile f;
      f.table = columns.table;
      f.rowId = r.text(0);
      f.patientId = r.isNull(1) ? std::nullopt : std::optional<QString>(r.text(1));
      f.kind = *kind;
      f.localPath = presentText(r, 2);
      f.url = presentText(r, 3);
      // Column 4 exists only in the query for patient_documents, so it must not be read for other
      // tables.
      if (named) f.fileName = presentText(r, 4);
      // The SQL rules out NULL and empty text but lets through text made of spaces, which
      // presentText() has turned into none.
      if (!f.localPath && !f.url) return;
      files << f;
    });
  }

  c.query(QStringLiteral("SELECT id, photo_key AS k, photo_url AS u FROM patients WHERE deleted = 0 AND "
                         "clinic_id = ? AND ((photo_key IS NOT NULL AND photo_key <> '') OR "
                         "(photo_url IS NOT NULL AND photo_url <> ''))"),
          clinic, [&](const ResultRow& r) {
            if (demoRow(r, 0, 0)) return;
            const auto url = presentText(r, 2);
            const auto key = presentText(r, 1);
            // The URL is preferred and the key stands in for it. Either one goes into f.url, so a
            // patient photo comes from the cloud pass and no local copy is looked for.
            const auto reference = url ? url : key;
            if (!reference) return;
            ExportFile f;
            f.table = QStringLiteral("patients");
            f.rowId = r.text(0);
            f.patientId = f.rowId;
            f.kind = ExportFileKind::photo;
            f.url = reference;
            files << f;
          });

  c.query(QStringLiteral("SELECT id, patient_id, images_json AS j FROM prescriptions WHERE deleted = 0 AND "
                         "clinic_id = ? AND images_json <> '[]'"),
          clinic, [&](const ResultRow& r) {
            if (demoRow(r, 0, 1)) return;
            // A NULL images_json does not get this far, because comparing NULL with '[]' is not
            // true in SQL.
            const QList<RxImage> images = decodeRxImages(r.isNull(2) ? std::nullopt : std::optional(r.text(2)));
            for (int i = 0; i < images.size(); ++i) {
              const auto path = nonBlank(images[i].path);
              const auto url = nonBlank(images[i].url);
              // Skipped images leave a gap in the numbering: with the second of three blank, the
              // others keep index 0 and 2.
              if (!path && !url) continue;
              ExportFile f;
              f.table = QStringLiteral("prescriptions");
              f.rowId = r.text(0);
              f.patientId = r.isNull(1) ? std::nullopt : std::optional<QString>(r.text(1));
              f.kind = ExportFileKind::prescription;
              f.localPath = path;
              f.url = url;
              f.index = i;
              files << f;
            }
          });

  for (const QString& table : {QStringLiteral("pathology_cases"), QStringLiteral("etiology_cases")}) {
    c.query(QStringLiteral("SELECT id, patient_id, images_json AS j FROM %1 WHERE deleted = 0 AND clinic_id = ? AND "
                           "images_json IS NOT NULL AND images_json <> ''")
                .arg(quoteIdentifier(table)),
            clinic, [&](const ResultRow& r) {
              if (demoRow(r, 0, 1)) return;
              const QStringList paths = consultImagePaths(r.text(2));
              for (int i = 0; i < paths.size(); ++i) {
                if (paths[i].isEmpty()) continue;
                ExportFile f;
                f.table = table;
                f.rowId = r.text(0);
                f.patientId = r.isNull(1) ? std::nullopt : std::optional<QString>(r.text(1));
                // The list has one text for each image, so its beginning decides: "http" marks a
                // cloud reference, anything else a path on a device.
                f.kind = ExportFileKind::consult;
                (paths[i].startsWith(u"http") ? f.url : f.localPath) = paths[i];
                f.index = i;
                files << f;
              }
            });
  }

  c.query(QStringLiteral("SELECT logo_url AS a, document_logo_url AS b FROM clinic_settings WHERE deleted = 0 AND "
                         "id = ?"),
          clinic, [&](const ResultRow& r) {
            // The order must match the SELECT, since the loop index picks both the value and the
            // name. Here the row's own id is the clinic id, so rowId is clinicId.
            const char* names[] = {"logo_url", "document_logo_url"};
            for (int i = 0; i < 2; ++i) {
              const auto value = presentText(r, i);
              if (!value) continue;
              ExportFile f;
              f.table = QStringLiteral("clinic_settings");
              f.rowId = clinicId;
              f.kind = ExportFileKind::clinic;
              f.url = value;
              f.column = QString::fromLatin1(names[i]);
              files << f;
            }
          });

  // The queries set no order, so this one does: kind as the enum lists it, then patient, row,
  // image and column, with a missing patient first. The table is not part of the key; entries from
  // two tables that tie keep the order in which they were collected.
  std::stable_sort(files.begin(), files.end(), [](const ExportFile& a, const ExportFile& b) {
    const auto key = [](const ExportFile& f) {
      return std::make_tuple(int(f.kind), f.patientId.value_or(QString()), f.rowId, f.index,
                             f.column.value_or(QString()));
    };
    return key(a) < key(b);
  });
  return files;
}

QCoro::Task<QList<ExportFile>> ClinicExportFiles::collect(Database& database, QString clinicId) {
  // The id is captured by value so that the job has its own copy wherever the database runs it.
  co_return co_await database.run([clinicId](Connection& c) { return collectIn(c, clinicId); });
}

}  // namespace qiv

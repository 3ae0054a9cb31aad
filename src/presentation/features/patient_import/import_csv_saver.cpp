/*
 * Asks a callback for a path and writes the bytes there through QSaveFile, which fills a temporary
 * file and puts it in place on commit, so a failed write leaves an existing file as it was.
 */
#include "presentation/features/patient_import/import_csv_saver.h"

#include "core/errors/app_exception.h"
#include "uikit/files/file_dialogs.h"

#include <QSaveFile>
#include <QStandardPaths>

namespace qiv {

ImportCsvSaver::ImportCsvSaver(SaveLocation askWhere) : askWhere_(std::move(askWhere)) {}

QCoro::Task<std::optional<QString>> ImportCsvSaver::save(QString fileName, QByteArray bytes,
                                                         SaveLocation saveLocation) const {
  // A location passed to this call wins over the stored one; with neither, the save ends like a
  // cancel.
  const SaveLocation& ask = saveLocation ? saveLocation : askWhere_;
  const std::optional<QString> path = ask ? ask(fileName) : std::nullopt;
  if (!path || path->isEmpty()) co_return std::nullopt;
  QSaveFile file(*path);
  // The checks run in order: a short write never reaches commit(), and the unfinished file is
  // dropped.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw AppException(QStringLiteral("the rows could not be saved: ") + file.errorString(),
                       QStringLiteral("the rows could not be saved"));
  co_return *path;
}

ImportCsvSaver::SaveLocation ImportCsvSaver::saveDialog(QWidget* parent) {
  return [parent](const QString& suggestedName) -> std::optional<QString> {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return AppFileDialog::saveFile(parent, folder + u'/' + suggestedName, QStringLiteral("CSV (*.csv)"));
  };
}

}  // namespace qiv

#pragma once

// Saves the problem rows of an import where the user chooses: the save dialog
// with the suggested name (CSV only), then a whole-or-nothing write. A cancel
// writes nothing.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace qiv {

class ImportCsvSaver {
 public:
  // Where to save a file of the suggested name; none when the user cancels.
  using SaveLocation = std::function<std::optional<QString>(const QString& suggestedName)>;

  explicit ImportCsvSaver(SaveLocation askWhere);

  // The path written, or none when cancelled; `saveLocation`, when given,
  // takes the place of the dialog. A failed write throws AppException.
  QCoro::Task<std::optional<QString>> save(QString fileName, QByteArray bytes, SaveLocation saveLocation = {}) const;

  // The system's save dialog over `parent`, in the Downloads folder.
  static SaveLocation saveDialog(QWidget* parent = nullptr);

 private:
  SaveLocation askWhere_;
};

}  // namespace qiv

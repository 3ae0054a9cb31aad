#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;
class QDialog;

namespace qiv {

// How a record is deleted: who may, how it is confirmed, how it is undone.
class RecordDelete {
 public:
  // The member's permission test (capability code, whether the dentist scope
  // is ignored); the accounts layer installs it. Until then nothing may be deleted.
  using Can = std::function<bool(const QString& capability, bool ignoreScope)>;
  static void setPermissionCheck(Can can);

  // The capability, tested with the dentist scope ignored; a locked record
  // (signed, completed, no longer editable) also needs clinic-settings rights.
  static bool allowed(const QString& capability, bool locked);

  // Asks, deletes, then offers "Undo" for a while. True when the record was
  // deleted. Failures of `remove` and `restore` are shown, never thrown.
  static QCoro::Task<bool> run(QWidget* context, std::function<QCoro::Task<>()> remove,
                               std::function<QCoro::Task<>()> restore, bool locked,
                               std::optional<QString> message = std::nullopt, std::function<void()> onChanged = {});

  // The confirmation dialog the run shows: true for "Delete", false for
  // "Cancel" or a dismissal.
  static QCoro::Task<bool> confirm(QWidget* context, const QString& message);
  // The dialog now asking, for tests and for closing it from outside.
  static QDialog* openConfirmation();
};

// The label of an AI confidence word: "likely", "possible", "uncertain"
// (trimmed, any case) in the interface language; any other word unchanged.
class AppLocalizations;
QString aiConfidenceLabel(const AppLocalizations& texts, const QString& word);

}  // namespace qiv

#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

namespace qiv {

// A settings card that can hold typed input not saved yet.
class PendingSettingsEdit {
 public:
  virtual ~PendingSettingsEdit() = default;
  // The card shows input that differs from the saved value.
  virtual bool pending() const = 0;
  // Saves what the card can save on its own; true when nothing is left unsaved.
  virtual QCoro::Task<bool> flush() = 0;
};

// The cards of one settings screen that may hold unsaved input, so that
// leaving the screen can save it first and ask only about the rest.
class SettingsEditGuard : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Registration order is kept; adding a card twice holds it once.
  void add(PendingSettingsEdit* edit);
  void remove(PendingSettingsEdit* edit);
  bool pending() const;
  // Flushes every card in turn, also after one that could not save; true
  // only when every one could.
  QCoro::Task<bool> flush();
  // A card's pending state may have changed.
  void notify() { Q_EMIT changed(); }

 Q_SIGNALS:
  void changed();

 private:
  QList<PendingSettingsEdit*> edits_;
};

}  // namespace qiv

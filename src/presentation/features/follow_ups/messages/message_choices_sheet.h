#pragma once

#include "domain/entities/follow_up_channels.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;

namespace qiv {

class OrvaneButton;
class PatientContactPrefsRepository;

struct MessageChoicesDeps {
  PatientContactPrefsRepository* prefs = nullptr;
  // Whether the member may edit patient records; read once when the sheet opens.
  std::function<bool()> mayEdit;
  std::function<QList<MessageChannel>()> offered;
  // Whose choices they are: the sheet's title names them.
  QString patientName;
};

// One patient's own message choices: no automatic message at all, the
// categories they accept, a preferred channel (when the clinic offers more
// than one) and the language of their messages. Each change is saved at
// once, shown before the save ends and put back with a notice when it
// fails; the sheet has no confirm button.
class MessageChoicesSheet : public QDialog {
  Q_OBJECT
 public:
  // The switches by key, in order.
  static const QStringList& switchKeys();

  // Opens over the context's window, in the context's language.
  MessageChoicesSheet(MessageChoicesDeps deps, QString patientId, QWidget* context = nullptr);

  const std::optional<PatientContactPrefs>& prefs() const { return prefs_; }
  bool saving() const { return saving_; }
  QCheckBox* switchFor(const QString& key) const { return switches_.value(key); }
  QComboBox* channelChoice() const { return channel_; }
  QComboBox* languageChoice() const { return language_; }

  // Saves `next`, shown at once; nothing while unloaded or saving.
  QCoro::Task<> change(PatientContactPrefs next);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> load();
  void render();
  bool fa() const;

  MessageChoicesDeps deps_;
  QString patientId_;
  bool mayEdit_ = false;
  QList<MessageChannel> offered_;
  std::optional<PatientContactPrefs> prefs_;
  bool saving_ = false;
  QWidget* loading_;
  QWidget* body_;
  OrvaneButton* close_ = nullptr;
  QLabel* heading_;
  QLabel* line_;
  QLabel* unsubscribed_;
  QHash<QString, QCheckBox*> switches_;
  QLabel* channelLabel_;
  QComboBox* channel_;
  QLabel* languageLabel_;
  QComboBox* language_;
};

// Opens the sheet over the context's window; completes when it closes.
QCoro::Task<> showMessageChoicesSheet(QWidget* context, QString patientId, MessageChoicesDeps deps);

}  // namespace qiv

#pragma once

// One request of the assistant on the assist page: its text, why it asks
// (while the reasoning is shown), the patient's films of its teeth, the
// answer chosen so far, the choices and codes to answer with, and a field
// for the dentist's own answer, whose text survives every new state.

#include "domain/wrapup/assist_session.h"

#include <QHash>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace qiv {

class DictationField;
class IconButton;
class OrvaneButton;
class TextEditingController;
struct DictationBarDeps;
struct WrapupFacts;

class AssistRequestCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr qsizetype kAnswerChars = 3000;
  static constexpr int kFilmsShown = 3;

  AssistRequestCard(const DictationBarDeps* dictation, QString recordId, QString patientId, QWidget* parent = nullptr);

  // `fa` is the page's language; `factsFa` the language of the exchange lines.
  void setRequest(const AssistRequest& request, const AssistSession& session, const WrapupFacts* facts, bool hidden,
                  bool writable, bool fa, bool factsFa);
  const AssistRequest& request() const { return request_; }
  // The chip of an option (its id) or of a code; null when not shown.
  OrvaneButton* chip(const QString& idOrCode) const;
  TextEditingController* answerText() const { return answer_; }
  IconButton* sendButton() const { return send_; }
  bool answerShown() const;
  // The film lines shown ("On file: …").
  QStringList filmLines() const { return films_; }
  void send();

 Q_SIGNALS:
  // A tapped option (`isCode` false: the key, or none for an answer in the
  // option's words given in `label`) or code.
  void chose(qiv::AssistRequest request, QString key, QString label, bool isCode);
  void sent(qiv::AssistRequest request, QString text);

 private:
  void follow();

  const DictationBarDeps* dictation_ = nullptr;
  QString recordId_;
  QString patientId_;
  AssistRequest request_;
  QWidget* top_ = nullptr;
  QVBoxLayout* column_;
  TextEditingController* answer_;
  QWidget* answerRow_;
  DictationField* field_ = nullptr;
  IconButton* send_;
  QHash<QString, OrvaneButton*> chips_;
  QStringList films_;
  bool writable_ = false;
};

}  // namespace qiv

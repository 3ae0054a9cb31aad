#pragma once

// The two small dialogs through which the dentist writes into an interview
// report: the correction of one fact (free words, yes or no, or the
// pregnancy status) and one free text for a report action (a question for
// next time, the patient's answer at the chair, the dentist's own reading).
// They collect; the report's state holder writes.

#include "domain/interview/interview_records.h"
#include "domain/interview/interview_review.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <optional>

namespace qiv {

class DictationField;
class OrvaneButton;
class TextEditingController;
struct DictationBarDeps;

struct CorrectionResult {
  std::optional<QString> choice;
  std::optional<Polarity> polarity;
  QString text;
  bool operator==(const CorrectionResult&) const = default;
};

class CorrectionDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kLimit = 1500;
  static inline const QList<QString> kPregnancyCodes = {QStringLiteral("pregnant"), QStringLiteral("maybe"),
                                                        QStringLiteral("breastfeeding"), QStringLiteral("neither")};

  CorrectionDialog(InterviewItem item, const DictationBarDeps* dictation, QWidget* context);
  // Yes and No of the yes-or-no form, the four chips of the pregnancy form; none in the others.
  OrvaneButton* yesButton() const { return yes_; }
  OrvaneButton* noButton() const { return no_; }
  OrvaneButton* chip(const QString& code) const;
  DictationField* textBox() const { return box_; }
  TextEditingController* controller() const { return controller_; }
  OrvaneButton* saveButton() const { return save_; }
  bool ready() const;
  CorrectionResult result() const;

 private:
  void pick(std::optional<Polarity> answer);
  void refresh();

  InterviewItem item_;
  CorrectionForm form_;
  bool fa_;
  std::optional<QString> choiceBefore_;
  std::optional<Polarity> answerBefore_;
  std::optional<Polarity> answer_;
  std::optional<QString> choice_;
  OrvaneButton* yes_ = nullptr;
  OrvaneButton* no_ = nullptr;
  QList<OrvaneButton*> chips_;
  TextEditingController* controller_;
  DictationField* box_;
  OrvaneButton* save_;
};

// None when cancelled or dismissed.
QCoro::Task<std::optional<CorrectionResult>> askCorrection(QWidget* context, InterviewItem item,
                                                           const DictationBarDeps* dictation);

struct ReportTextSpec {
  QString action;
  std::optional<QString> patientId;
  QString target;  // the dictation key
  QString title;
  QString helper;  // under the box; empty: none
  QString hint;
  QString initial;
  int limit = 1500;
  int maxLines = 6;
  int minLines = 2;
};

class ReportTextDialog : public QDialog {
  Q_OBJECT
 public:
  ReportTextDialog(ReportTextSpec spec, const DictationBarDeps* dictation, QWidget* context);
  TextEditingController* controller() const { return controller_; }
  OrvaneButton* actionButton() const { return action_; }
  QString text() const;

 private:
  ReportTextSpec spec_;
  TextEditingController* controller_;
  OrvaneButton* action_;
};

// The text as typed (an empty one too), none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askReportText(QWidget* context, ReportTextSpec spec,
                                                  const DictationBarDeps* dictation);

}  // namespace qiv

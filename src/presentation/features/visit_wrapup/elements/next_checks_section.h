#pragma once

// "For the next interview": the questions the interview before the next visit
// asks (the visit's ask rows), whether that interview runs, and the adding of
// chair checks suggested from today's work, other checks of the book, or a
// question of the dentist's own in the patient's words.

#include "domain/entities/clinical_entry.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <vector>

class QVBoxLayout;

namespace qiv {

class DictationField;
class IconButton;
class OrvaneButton;
class TextEditingController;
class ThemedLabel;
class WrapLayout;
class WrapupSection;
struct NextCheck;
struct NextChecksBook;
struct VisitWrapupState;

// The label of a check for its teeth, in the UI language: "Sensitivity · 36, 37".
QString checkLabel(const NextCheck& check, const std::vector<int>& teeth, bool universal, bool fa);
// An ask row as the list shows it: the check's label and the row's text, or
// the row's text and "asked as written".
struct AskLineText {
  QString main;
  QString second;
  bool check = false;
};
AskLineText askLineText(const ClinicalEntry& row, const NextChecksBook* book, bool universal, bool fa);

class NextChecksSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr qsizetype kOwnQuestionChars = 900;

  NextChecksSection(WrapupScreenDeps deps, QWidget* parent = nullptr);
  void setState(const VisitWrapupState& state, bool locked);

  WrapupSection* section() const { return section_; }
  TextEditingController* ownQuestion() const { return question_; }
  // Adds the own question when it fits; the text stays otherwise.
  QCoro::Task<> addOwn();
  const QList<QWidget*>& askLines() const { return lines_; }
  const QList<OrvaneButton*>& suggestionChips() const { return chips_; }
  OrvaneButton* moreButton() const { return more_; }
  OrvaneButton* turnOnButton() const { return turnOn_; }
  ThemedLabel* notice() const { return notice_; }
  // The checks "More checks" offers, in the book's order.
  const QList<QString>& moreChecks() const { return moreIds_; }
  QCoro::Task<> addMore(QString checkId);

 private:
  WrapupScreenDeps deps_;
  WrapupSection* section_;
  QWidget* list_;
  QVBoxLayout* listColumn_;
  QList<QWidget*> lines_;
  QWidget* noticeRow_;
  ThemedLabel* notice_;
  QWidget* noticeIcon_ = nullptr;
  OrvaneButton* turnOn_;
  QWidget* adding_;
  ThemedLabel* fromWork_;
  QWidget* chipsBox_;
  WrapLayout* chipsWrap_;
  QList<OrvaneButton*> chips_;
  OrvaneButton* more_;
  QList<QString> moreIds_;
  TextEditingController* question_;
  DictationField* questionBox_ = nullptr;
  OrvaneButton* add_;
  QString recordId_;
  bool boxFa_ = false;
  std::vector<int> workTeeth_;
  QString signature_;
};

}  // namespace qiv

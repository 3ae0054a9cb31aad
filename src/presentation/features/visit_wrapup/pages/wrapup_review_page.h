#pragma once

// Page 1 of the wrap-up: what the record will say. The rows grouped under
// the record's draft problems, the rows of no problem, the events taken from
// the clinic's other records and, with an analysis, its second look, its
// clarification questions and the narrative's sentences that found no row;
// on a signed record, what arrived after the signature and the addenda.

#include "core/utils/held_text.h"
#include "core/utils/json.h"
#include "domain/entities/clinical_entry.h"
#include "domain/entities/visit_record.h"
#include "domain/entities/visit_wrapup_run.h"
#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"

#include <QHash>
#include <QScrollArea>

class QVBoxLayout;

namespace qiv {

class TextEditingController;
class WrapupStaleBanner;
struct VisitWrapupState;

QString questionCategoryLabel(const QString& category, bool fa);
// The option of the question whose id is the pick; none for no such option.
std::optional<Json> optionPicked(const Json& question, const QString& pick);

class WrapupReviewPage : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr qsizetype kAnswerChars = 3000;

  explicit WrapupReviewPage(WrapupScreenDeps deps, QWidget* parent = nullptr);

  void setHeader(QWidget* header);
  void setState(const VisitWrapupState& state, bool locked, bool canAmend);

  // The typed answer of a question, kept while the question stays shown.
  TextEditingController* answerText(const QString& runId, const QString& questionId);
  // A question's pick, as its chip or check button makes it.
  QCoro::Task<> pickAnswer(QString runId, QString questionId, QString pick, QString detail);
  QWidget* content() const { return content_; }

 private:
  void build(const VisitWrapupState& state);
  QWidget* problemCard(const DraftProblem& problem, const QList<ClinicalEntry>& rows, const VisitWrapupState& state,
                       const QHash<QString, QList<RunWarning>>& reasons);
  QWidget* looseSection(const QList<ClinicalEntry>& rows, const VisitWrapupState& state,
                        const QHash<QString, QList<RunWarning>>& reasons);
  QWidget* secondLook(const VisitWrapupRun& run, const VisitWrapupState& state);
  QWidget* questions(const VisitWrapupRun& run, const VisitWrapupState& state);
  QWidget* question(const VisitWrapupRun& run, const Json& question, const VisitWrapupState& state);
  QWidget* uncovered(const VisitWrapupRun& run, const VisitWrapupState& state);
  QCoro::Task<> rename(QString problemId, QString title);
  // The signed note as this page shows it, saved as a PDF in the page's language.
  QCoro::Task<> presentSignedNote();

  WrapupScreenDeps deps_;
  bool locked_ = false;
  bool canAmend_ = false;
  bool fa_ = false;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QWidget* header_ = nullptr;
  WrapupStaleBanner* stale_;
  QWidget* content_ = nullptr;
  QString signature_;
  QHash<QString, TextEditingController*> answers_;
  // Each answer box follows its stored answer until the dentist types in it.
  QHash<QString, HeldText> held_;
};

}  // namespace qiv

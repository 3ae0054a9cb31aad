#pragma once

// The dentist's working page beside a visit: the patient's safety strip and
// the visit's warnings, whether the assistant's session may still be
// written, the box for what the dentist knows or saw, the assistant's last
// round, one block per problem with its lines of reasoning and requests, the
// lines the dentist wrote, and the way on to the visit's wrap-up. Its data
// and actions are its state holder's.

#include "uikit/layout/queued_once.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace qiv {

class AssistCubit;
class AssistRequestCard;
class NarrativeLineBox;
class OrvaneButton;
class IconButton;
class PatientAlertRepository;
class ThemedLabel;
struct AssistState;
struct DictationBarDeps;
struct NarrativeLineDeps;
class PatientSafetyStreams;
struct VisitRecord;
struct WrapupScreenDeps;
struct AssistRequest;

struct AssistPageDeps {
  std::function<QCoro::Task<std::optional<VisitRecord>>(QString recordId)> getRecord;
  // Whether the member may write the patient's clinical records.
  std::function<QCoro::Task<bool>(QString patientId)> mayWrite;
  std::function<std::unique_ptr<AssistCubit>(bool mayWrite)> makeCubit;
  PatientAlertRepository* alerts = nullptr;  // none: no safety strip
  const PatientSafetyStreams* safetyPictures = nullptr;
  const NarrativeLineDeps* narrative = nullptr;  // none: no narrative box
  const DictationBarDeps* dictation = nullptr;
};

// The labels of the page's tables; an unknown code is shown as it is.
QString assistStatusLabel(const QString& status, bool fa);
QString assistPhaseLabel(const QString& phase, bool fa);
QString assistCodeLabel(const QString& code, bool fa);
QString assistNoticeText(const QString& notice, bool fa);

class AssistPage : public QWidget {
  Q_OBJECT

 public:
  AssistPage(AssistPageDeps deps, QString recordId, QWidget* parent = nullptr);
  ~AssistPage() override;

  AssistCubit* cubit() const { return cubit_.get(); }
  NarrativeLineBox* narrativeBox() const { return narrative_; }
  OrvaneButton* toWrapupButton() const { return toWrapup_; }
  IconButton* reasoningButton() const { return reasoning_; }
  AssistRequestCard* requestCard(const QString& requestId) const { return cards_.value(requestId); }
  // The body's lines as shown (the closed or off line, banners, notices).
  QString bodyText() const;
  QCoro::Task<> start();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render();
  void renderBody(const AssistState& state, bool fa);
  QWidget* problemBlock(const QString& ref, const AssistState& state, bool writable, bool fa);
  QCoro::Task<> code(AssistRequest request, QString code, QString label);
  WrapupScreenDeps promptDeps() const;

  AssistPageDeps deps_;
  QString recordId_;
  std::unique_ptr<AssistCubit> cubit_;
  bool started_ = false;
  // The body's widgets are made again, never while the sweep of a new
  // language or theme still holds them.
  QueuedOnce renderLater_;
  ThemedLabel* title_;
  IconButton* reasoning_;
  QWidget* center_;
  QVBoxLayout* centerLayout_;
  QScrollArea* scroll_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QWidget* bottom_;
  OrvaneButton* toWrapup_;
  QWidget* strip_ = nullptr;
  NarrativeLineBox* narrative_ = nullptr;
  QHash<QString, AssistRequestCard*> cards_;
  QList<QWidget*> made_;
  QSet<QString> openReasoning_;
  QSet<QString> placed_;
};

}  // namespace qiv

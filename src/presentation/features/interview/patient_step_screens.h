#pragma once

// The screens of patient mode's steps and the small pieces they share; the
// kiosk page (PatientModePage) shows one of them at a time. Internal to the
// interview feature.

#include "domain/interview/patient_session_machine.h"
#include "presentation/features/interview/question_cards.h"
#include "uikit/icons/app_icon.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QColor;
class QLabel;
class QPushButton;

namespace qiv {

class PatientSessionCubit;
class SyncTimers;
struct OrvaneText;
struct OrvaneTextStyle;
struct PatientSessionView;

namespace patient_screens {

extern const QString kPageTag;

bool oneOf(PatientStep step, std::initializer_list<PatientStep> steps);
// The interview's own question of whose form it is stands over these.
bool askingStep(PatientStep s);
bool openStep(PatientStep s);
bool chipStep(PatientStep s);

// A label in the patients' text size.
QLabel* label(const QString& text, OrvaneTextStyle OrvaneText::*role, QWidget* fontOf, bool wrap = true);
void tint(QWidget* w, const QColor& colour);
QPushButton* textButton(const QString& text, QWidget* fontOf, std::function<void()> onClick,
                        std::optional<AppIconKind> icon = std::nullopt);
QPushButton* outlinedButton(const QString& text, QWidget* fontOf, std::function<void()> onClick);
// The parts side by side; a null part is a stretch.
QWidget* row(std::initializer_list<QWidget*> parts, int spacing = 12);
QColor withAlpha(QColor c, double alpha);
QString tooLong(bool fa);

// Sheets stand over the kiosk scope, so that the curtain covers them too.
QWidget* sheetHost(QWidget* at);
// A question with its actions, over the kiosk; the value of the chosen action.
QCoro::Task<QVariant> askInKiosk(QWidget* over, const QString& title, const QString& text,
                                 std::vector<std::pair<QString, QVariant>> actions);

// A screen of the page: built for one key, shown again in place as the
// state changes while the key stays.
class StepScreen : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void show(const PatientSessionView&) {}
};

// A screen with no input of its own: built again on each state.
StepScreen* rebuilt(std::function<QWidget*(const PatientSessionView&)> build);

QWidget* welcomeScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session);
QWidget* offerScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session);
QWidget* pausedScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session);
QWidget* emergencyScreen(QWidget* at, const PatientSessionView& v);
QWidget* thanksScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session);
QWidget* handBackScreen(QWidget* at, bool unavailable);
QWidget* reportScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session);
StepScreen* waitingScreen(std::shared_ptr<SyncTimers> timers);
// With a dictation, typed answers and the read-back's boxes may be said.
// Both are made over `at`, in the patient's language.
StepScreen* pageScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session,
                       std::optional<InterviewDictation> dictation);
StepScreen* readbackScreen(QWidget* at, const PatientSessionView& v, PatientSessionCubit& session,
                           std::optional<InterviewDictation> dictation);

}  // namespace patient_screens
}  // namespace qiv

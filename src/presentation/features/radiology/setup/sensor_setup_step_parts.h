#pragma once

// What the step views of the sensor setup wizard share: their texts, cards,
// headings, status lines and the row that ends every middle step. Only the
// step files include it.

#include "presentation/features/radiology/setup/sensor_setup_steps.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_text.h"

#include <QString>
#include <functional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qiv {

class AppCard;
class OrvaneButton;
class Spinner;
class ThemedLabel;

namespace setup_steps {

inline const QString kStepsTag = QStringLiteral("SensorSetup");

ThemedLabel* setupText(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool wrap = true);
ThemedLabel* selectableText(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color);

// An icon in a theme colour, painted again when the theme changes.
QLabel* setupIcon(AppIconKind kind, int size, QColor OrvaneColors::*color);
void setIconLook(QLabel* label, AppIconKind kind, int size, QColor OrvaneColors::*color);

// Disabled cards and lists are drawn at 55 %.
void setDimmed(QWidget* widget, bool dimmed);
bool isDimmed(const QWidget* widget);

void clearBox(QBoxLayout* box);

// Title and subtitle of a step.
struct SetupHeading {
  ThemedLabel* title;
  ThemedLabel* subtitle;
  void set(const QString& t, const QString& s) const;
};

SetupHeading addHeading(QVBoxLayout* column);

// A full-width card with a border; tappable when given an action.
AppCard* wizardCard(QWidget* content, std::function<void()> onTap = {});

// The row that ends every middle step: Back, and an optional button at the far end.
struct SetupBackRow {
  QWidget* row;
  OrvaneButton* back;
};

SetupBackRow addBackRow(QVBoxLayout* column, SensorSetupCubit* cubit, OrvaneButton* trailing = nullptr);

QString backLabel(bool fa);

// Why a USB sensor cannot be used here, in the words of what the reader can do
// about it: on Linux no engine is made for this computer, and on Windows only
// whoever looks after its devices can reinstall.
QString engineMissingText(bool fa, bool mayManageDevices);

// The engine's path and start-up problem help whoever reinstalls it, on the
// system it is made for; to anyone else it is noise.
bool showsEngineDiagnostics(const SensorSetupCubit& cubit);

// A small spinner or a mark, beside a line of text.
struct SetupStatusLine {
  QWidget* row;
  Spinner* spinner;
  QLabel* icon;
  ThemedLabel* text;
  void show(bool busy, AppIconKind kind, QColor OrvaneColors::*color) const;
};

SetupStatusLine statusLine(QColor OrvaneColors::*textColor = &OrvaneColors::ink);

// The steps kept in files of their own.
SensorSetupStepView* makeSetupDriverStep(const SetupStepActions& actions);
SensorSetupStepView* makeSetupTestStep(const SetupStepActions& actions);
SensorSetupStepView* makeSetupDicomStep(const SetupStepActions& actions);
SensorSetupStepView* makeSetupFolderStep(const SetupStepActions& actions);
SensorSetupStepView* makeSetupDoneStep(const SetupStepActions& actions);

}  // namespace setup_steps
}  // namespace qiv

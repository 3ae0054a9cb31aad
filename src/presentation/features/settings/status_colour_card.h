#pragma once

#include "domain/entities/clinic_settings.h"
#include "presentation/features/settings/settings_card.h"
#include "presentation/features/settings/settings_entries.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QStringList>

namespace qiv {

class ClinicSettingsEditor;
class IconButton;
class OrvaneButton;
class OrvaneTheme;
class ThemedLabel;

// The three colour maps of the clinic's settings that a status colour card edits.
enum class StatusColourMap { chart, board, confirmation };

// "StatusColourMap." and the value's name.
QString statusColourMapText(StatusColourMap map);
// The map's statuses in display order.
const QStringList& statusColourStatuses(StatusColourMap map);
QString statusColourTitle(StatusColourMap map, bool fa);
AppIconKind statusColourIcon(StatusColourMap map);
QString statusColourLabel(StatusColourMap map, bool fa, const QString& status);
// The colour a status shows without the clinic's own (the board's and the
// confirmations' depend on the theme's brightness).
QColor statusDefaultColour(StatusColourMap map, const OrvaneTheme& theme, const QString& status);
const QMap<QString, QString>& statusColoursOf(const ClinicSettings& settings, StatusColourMap map);
ClinicSettings withStatusColours(ClinicSettings settings, StatusColourMap map, QMap<QString, QString> colours);
// The stored colour when it parses, else the default.
QColor effectiveStatusColour(StatusColourMap map, const QMap<QString, QString>& stored, const OrvaneTheme& theme,
                             const QString& status);

// The colour of one status: a small filled rectangle, with a pencil mark
// while it can be edited.
class StatusColourSwatch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit StatusColourSwatch(QWidget* parent = nullptr);
  void setColour(const QColor& colour);
  QColor colour() const { return colour_; }
  void setEditable(bool editable);
  bool editable() const { return editable_; }
  QSize sizeHint() const override { return {40, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  bool editable_ = false;
};

// The colours of one map, a row per status: tap a swatch to choose its
// colour, reset one status or the whole map to the defaults. It keeps no
// state of its own: every new settings value of the editor redraws it.
class StatusColourCard : public SettingsCard {
  Q_OBJECT
 public:
  StatusColourCard(StatusColourMap map, SettingsScope scope, QWidget* parent = nullptr);

  StatusColourMap map() const { return map_; }
  StatusColourSwatch* swatch(const QString& status) const { return rows_.value(status).swatch; }
  // The status's reset button; hidden unless the stored map holds the status.
  IconButton* resetButton(const QString& status) const { return rows_.value(status).reset; }
  OrvaneButton* resetAllButton() const { return resetAll_; }
  bool mayEdit() const;
  // Writes the stored map with the status set to the colour (none: without it).
  QCoro::Task<> writeStatus(QString status, std::optional<QColor> colour);
  QCoro::Task<> writeMap(QMap<QString, QString> colours);

 private:
  struct Row {
    StatusColourSwatch* swatch = nullptr;
    ThemedLabel* label = nullptr;
    IconButton* reset = nullptr;
  };
  QCoro::Task<> choose(QString status);
  void refresh();
  QMap<QString, QString> stored() const;

  StatusColourMap map_;
  SettingsScope scope_;
  QPointer<ClinicSettingsEditor> editor_;
  QHash<QString, Row> rows_;
  OrvaneButton* resetAll_ = nullptr;
};

}  // namespace qiv

#pragma once

#include "domain/imaging/mount_templates.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>

namespace qiv {

class GlassSheet;
class ListRow;
class PrimaryButton;
class ThemedLabel;

// A 44 by 32 drawing of a layout's films, in the brand colour on the sunken surface.
class MountTemplateGlyph : public QWidget {
  Q_OBJECT
 public:
  explicit MountTemplateGlyph(MountTemplate mountTemplate, QWidget* parent = nullptr);
  const MountTemplate& mountTemplate() const { return template_; }
  // The film rectangles as drawn in a box of that size.
  static QList<QRectF> filmRects(const MountTemplate& mountTemplate, QSizeF box);
  QSize sizeHint() const override { return {44, 32}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  MountTemplate template_;
};

// Choosing one of the built-in layouts: a row per layout, then "Create
// mount", enabled once one is chosen.
class MountTemplateSheet : public QWidget {
  Q_OBJECT
 public:
  explicit MountTemplateSheet(GlassSheet* sheet, QWidget* parent = nullptr);
  std::optional<MountTemplate> chosen() const { return chosen_; }
  void choose(const QString& templateId);
  ListRow* row(const QString& templateId) const;
  PrimaryButton* createButton() const { return create_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  GlassSheet* sheet_;
  ThemedLabel* title_ = nullptr;
  std::optional<MountTemplate> chosen_;
  QList<std::pair<QString, ListRow*>> rows_;
  PrimaryButton* create_ = nullptr;
};

// Shows the sheet over `parent`; the chosen layout, or none when dismissed.
QCoro::Task<std::optional<MountTemplate>> showMountTemplateSheet(QWidget* parent);

}  // namespace qiv

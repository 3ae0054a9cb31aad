#pragma once

// The controls both permission pages share: the grid's cell, the three-way
// choice of a row, the small chip that says whether something holds, and the
// texts, group headings and note panel around them.

#include "presentation/features/permissions/permission_view.h"
#include "uikit/components/themed_label.h"

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace qiv {

class OrvaneButton;
class Spinner;

// A word-wrapped plain-text label.
ThemedLabel* permissionText(QWidget* parent, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color);
// The heading over a group's rows: small, muted and semi-bold.
ThemedLabel* permissionGroupHeading(QWidget* parent);

// A note across the page on the sunken surface, its text wrapped.
class PermissionNotePanel : public QWidget {
  Q_OBJECT
 public:
  explicit PermissionNotePanel(QWidget* parent = nullptr);
  ThemedLabel* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemedLabel* text_;
};

enum class PermissionChoice { inherit, allow, block };
PermissionChoice permissionChoiceOf(std::optional<bool> value);
std::optional<bool> permissionValueOf(PermissionChoice choice);
PermissionChoice permissionChoiceOf(std::optional<PermissionOverride> personal);

// A check or a cross with a label: on the brand tint when it holds, on the
// sunken surface otherwise; a brand border when it differs from the default.
class PermissionStateChip : public QWidget {
  Q_OBJECT
 public:
  explicit PermissionStateChip(QWidget* parent = nullptr);
  void set(bool allowed, const QString& label, bool changed);
  bool allowed() const { return allowed_; }
  bool changed() const { return changed_; }
  QString label() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void restyle();
  QLabel* icon_;
  QLabel* text_;
  bool allowed_ = false;
  bool changed_ = false;
};

// One cell of the roles grid: the effective value as a check or a cross, a
// brand border when the clinic changed it, a spinner while it is written.
// With a handler a click offers the three choices; without one (or busy) it
// only tells its spoken label.
class PermissionMatrixCell : public QAbstractButton {
  Q_OBJECT
 public:
  using Handler = std::function<void(std::optional<bool>)>;
  explicit PermissionMatrixCell(QWidget* parent = nullptr);
  void set(const RolePermissionCell& cell, Handler handler, bool busy, const QString& spokenLabel, bool fa);
  const RolePermissionCell& cell() const { return cell_; }
  bool interactive() const { return handler_ && !busy_; }
  bool busy() const { return busy_; }
  // The menu of choices while one is open (tests pick from it).
  QMenu* openMenu() const { return menu_; }

  QSize sizeHint() const override { return {30, 30}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void offerChoices();
  RolePermissionCell cell_{};
  Handler handler_;
  bool busy_ = false;
  bool fa_ = false;
  Spinner* spinner_;
  QPointer<QMenu> menu_;
};

// Default, Allow and Block side by side, exactly one chosen; a spinner
// while its write runs; shown disabled without a handler.
class PermissionChoiceBar : public QWidget {
  Q_OBJECT
 public:
  using Handler = std::function<void(PermissionChoice)>;
  explicit PermissionChoiceBar(QWidget* parent = nullptr);
  void set(PermissionChoice current, Handler handler, bool busy, bool fa);
  PermissionChoice current() const { return current_; }
  OrvaneButton* segment(PermissionChoice choice) const;
  bool busy() const { return busy_; }

 private:
  QStackedLayout* stack_;
  QWidget* bar_;
  OrvaneButton* segments_[3];
  Spinner* spinner_;
  PermissionChoice current_ = PermissionChoice::inherit;
  Handler handler_;
  bool busy_ = false;
};

}  // namespace qiv

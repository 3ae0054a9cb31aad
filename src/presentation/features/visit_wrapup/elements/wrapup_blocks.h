#pragma once

// The small blocks every wrap-up page is made of: the collapsible section
// card, the icon-and-text line, the banner of an analysis that went out of
// date, and the "Confirm all" head of a list of rows.

#include "domain/entities/clinical_entry.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/orvane_colors.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace qiv {

class OrvaneButton;
class ThemedIcon;
class ThemedLabel;
class VisitWrapupCubit;
struct VisitWrapupState;

// A card holding a section that opens and closes on its head: the title,
// a subtitle under it, an element at the end of the head. Its children go
// into body(), stretched to its width.
class WrapupSection : public QWidget {
  Q_OBJECT

 public:
  WrapupSection(const QString& title, bool initiallyExpanded, QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // The section takes `trailing`; none removes the one shown.
  void setTrailing(QWidget* trailing);
  QVBoxLayout* body() const { return body_; }
  QWidget* bodyWidget() const { return bodyWidget_; }
  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  // The head a person taps, for tests.
  QWidget* head() const { return head_; }
  ThemedLabel* titleLabel() const { return title_; }

 Q_SIGNALS:
  void toggled(bool expanded);

 private:
  QWidget* head_;
  ThemedLabel* title_;
  ThemedLabel* subtitle_;
  ThemedIcon* chevron_ = nullptr;
  QWidget* trailing_ = nullptr;
  QWidget* bodyWidget_;
  QVBoxLayout* body_;
  bool expanded_;
};

// One line of the wrap-up's text lists: an icon, the text that wraps, a
// short text at the end; a colour role for both icon and text; a tooltip
// after 400 ms of hover or on a tap.
// A line inside a section that opens and closes what it folds: a chevron
// and the title; a press on it shows or hides body().
class WrapupFold : public QWidget {
  Q_OBJECT

 public:
  WrapupFold(const QString& title, bool expanded, QWidget* parent = nullptr);

  QVBoxLayout* body() const { return body_; }
  bool isExpanded() const { return expanded_; }
  void setExpanded(bool expanded);
  QWidget* head() const { return head_; }
  ThemedLabel* titleLabel() const { return title_; }

 Q_SIGNALS:
  void toggled(bool expanded);

 private:
  QWidget* head_;
  ThemedLabel* title_;
  ThemedIcon* chevron_;
  QWidget* bodyWidget_;
  QVBoxLayout* body_;
  bool expanded_;
};

struct WrapupLineSpec {
  AppIconKind icon = AppIconKind::info;
  QString text;
  QString trailing;
  QColor OrvaneColors::*color = nullptr;
  QString tooltip;
  friend bool operator==(const WrapupLineSpec&, const WrapupLineSpec&) = default;
};
QWidget* wrapupLine(const WrapupLineSpec& spec, QWidget* parent = nullptr);

// "The analysis is out of date" with "Analyse again", which runs the
// analysis and waits while a stage runs.
class WrapupStaleBanner : public QWidget {
  Q_OBJECT

 public:
  WrapupStaleBanner(VisitWrapupCubit* cubit, QWidget* parent = nullptr);
  void setState(const VisitWrapupState& state);
  OrvaneButton* button() const { return button_; }

 private:
  void retranslate();

  VisitWrapupCubit* cubit_;
  ThemedLabel* text_;
  OrvaneButton* button_;
};

// "Confirm all" over a list of rows when two or more of them wait for a
// second look; it asks first, then confirms them together.
class WrapupRowsHead : public QWidget {
  Q_OBJECT

 public:
  WrapupRowsHead(VisitWrapupCubit* cubit, QWidget* parent = nullptr);
  void setRows(const QList<ClinicalEntry>& rows, bool readOnly);
  // The rows "Confirm all" would confirm, in list order.
  const QList<ClinicalEntry>& proposed() const { return proposed_; }
  OrvaneButton* button() const { return button_; }

 private:
  QCoro::Task<> confirmAll();

  VisitWrapupCubit* cubit_;
  QList<ClinicalEntry> proposed_;
  OrvaneButton* button_;
};

// The proposed rows that are not struck, in order.
QList<ClinicalEntry> proposedRows(const QList<ClinicalEntry>& rows);
// "Confirm 3 rows marked “Please check”?" in the UI language.
QString confirmAllTitle(qsizetype count, bool fa);

}  // namespace qiv

#pragma once

// The card in which the dentist answers the suggestion tree the prepare
// stage drew up (ticks, one of several answers, short values, "None",
// "Something else…"), every touch handed to the holder; and the brief "What
// this visit knows": safety warnings, alerts and the prepare stage's brief
// lines with their sources, and every line of the file one tap away.

#include "domain/wrapup/suggestion_tree.h"
#include "presentation/features/visit_wrapup/elements/wrapup_blocks.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>
#include <set>

class QLineEdit;
class QVBoxLayout;

namespace qiv {

class IconButton;
class OrvaneButton;
class ThemedLabel;
class VisitWrapupCubit;
struct VisitWrapupState;

// exam, diagnosis, work, prescription and next; patient when the tree asks
// about something the patient said.
QList<SuggestGroup> shownGroups(const SuggestTree& tree);
QString suggestGroupLabel(SuggestGroup group, bool fa);
// The label of a node: the tree's own choices under a patient's statement
// read "Seen, fine", "Seen, a problem", "Not examined", "What was seen".
QString suggestNodeLabel(const SuggestNode& node, bool fa);
QString briefSourceLabel(BriefSource source, bool fa);

// One short value of the tree: done on Enter or when the focus leaves, and
// only when its trimmed text changed.
class SuggestField : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kChars = 200;
  SuggestField(const QString& label, const QString& initial, bool required, bool fa, QWidget* parent = nullptr);
  QLineEdit* edit() const { return edit_; }
  void setEnabledField(bool enabled);

 Q_SIGNALS:
  // Each keystroke's text, then the text once the field is left.
  void typed(const QString& text);
  void done(const QString& text);

 private:
  void finish();
  QString initial_;
  QLineEdit* edit_;
};

class SuggestionsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeadingBeside = 460;

  explicit SuggestionsView(VisitWrapupCubit* cubit, QWidget* parent = nullptr);
  void setState(const VisitWrapupState& state, bool locked);

  // The chip of a node, a group's "None" or "Something else…"; none when not shown.
  OrvaneButton* chip(const QString& id) const { return chips_.value(id); }
  SuggestField* field(const QString& id) const;
  IconButton* rebuildButton() const { return rebuild_; }
  bool answered(SuggestGroup group) const { return answered_.contains(group); }
  void openOther(SuggestGroup group);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void build();
  QWidget* groupBlock(SuggestGroup group);
  QWidget* body(const SuggestNode& node, const QString& lead, QWidget* parent);
  QWidget* details(const SuggestNode& node, QWidget* parent);
  OrvaneButton* nodeChip(const SuggestNode& node, QWidget* parent);
  SuggestField* valueField(const QString& id, const QString& label, const QString& value, bool required, bool autofocus,
                           QWidget* parent);
  bool picked(const QString& id) const;
  QString pickedValue(const QString& id) const;

  VisitWrapupCubit* cubit_;
  std::optional<SuggestTree> tree_;
  NodePicks picks_;
  NodePicks live_;
  std::set<SuggestGroup> covered_;
  bool locked_ = false;
  bool fa_ = false;
  bool beside_ = true;
  QSet<SuggestGroup> opened_;
  QSet<SuggestGroup> answered_;
  QString signature_;
  ThemedLabel* title_;
  ThemedLabel* lead_;
  IconButton* rebuild_;
  QWidget* groups_ = nullptr;
  QVBoxLayout* column_;
  QHash<QString, OrvaneButton*> chips_;
  // Fields by id and stored value: one is made again only when its stored
  // value changes, so what is being typed survives every other change.
  QHash<QString, SuggestField*> fields_;
};

class BriefSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTwoColumns = 720;

  explicit BriefSection(QWidget* parent = nullptr);
  void setState(const VisitWrapupState& state, const QList<WrapupLineSpec>& fileLines);
  WrapupSection* section() const { return section_; }
  QWidget* fold() const { return fold_; }
  // The brief's lines as shown, in order.
  const QList<WrapupLineSpec>& lines() const { return lines_; }
  int columns() const { return columns_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();

  WrapupSection* section_;
  QWidget* content_ = nullptr;
  QWidget* fold_ = nullptr;
  bool foldOpen_ = false;
  bool reading_ = false;
  int columns_ = 1;
  QList<WrapupLineSpec> lines_;
  QList<WrapupLineSpec> fileLines_;
  QString signature_;
};

}  // namespace qiv

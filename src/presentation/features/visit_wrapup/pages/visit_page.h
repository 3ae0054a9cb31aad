#pragma once

// Page 0 of the wrap-up, the page a draft opens on: what is known before the
// dentist writes (background), what was recorded in this visit, the clinical
// narrative with topic openers and colleagues' lines waiting for a dentist,
// the checks for next time and the visit's short notes; with AI suggestions,
// the brief and the suggestion tree beside them on a wide window.

#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"

#include <QHash>
#include <QList>
#include <QScrollArea>

class QBoxLayout;
class QVBoxLayout;

namespace qiv {

class DictationField;
class NarrativeLineField;
class NextChecksSection;
class OrvaneButton;
class TextEditingController;
class WrapupRowTile;
class WrapupSection;
class SuggestionsView;
class BriefSection;
struct VisitWrapupState;
struct WrapupLineSpec;

// The lines of the background: allergies and alerts (with safety), the
// interview's facts, what carries over from earlier visits, open problems
// and the plan lines of today.
QList<WrapupLineSpec> backgroundLines(const VisitWrapupState& state, bool withSafety, bool fa);
// The narrative with a topic opener put at its end.
QString withOpener(const QString& text, const QString& opener);

class VisitPage : public QScrollArea {
  Q_OBJECT

 public:
  static constexpr int kWideWindow = 700;
  static constexpr int kSideBySide = 900;

  VisitPage(WrapupScreenDeps deps, QWidget* parent = nullptr);
  ~VisitPage() override;

  // The frame's header, shown first; the page takes it.
  void setHeader(QWidget* header);
  void setState(const VisitWrapupState& state, bool locked, bool canSign);
  void insertOpener(const QString& opener);

  TextEditingController* narrative() const;
  DictationField* narrativeBox() const;
  NarrativeLineField* narrativeField() const { return narrativeField_; }
  WrapupSection* background() const { return background_; }
  WrapupSection* recorded() const { return recorded_; }
  WrapupSection* narrativeSection() const { return narrativeSection_; }
  WrapupSection* visitNotes() const { return notes_; }
  NextChecksSection* nextChecks() const { return checks_; }
  OrvaneButton* workDoneButton() const { return workDone_; }
  SuggestionsView* suggestions() const { return suggestions_; }
  BriefSection* brief() const { return brief_; }
  const QHash<QString, WrapupRowTile*>& workTiles() const { return tiles_; }
  QWidget* othersBlock() const { return others_; }
  bool sideBySide() const { return sideBySide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();
  void renderBackground(const VisitWrapupState& state, bool fa);
  void renderRecorded(const VisitWrapupState& state, bool fa);
  void renderNarrative(const VisitWrapupState& state, bool fa);
  void renderOthers(const VisitWrapupState& state, bool fa);
  void renderNotes(const VisitWrapupState& state, bool fa);
  void typed(const QString& text);
  QCoro::Task<> editAndAccept(QString noteId, QString body);

  WrapupScreenDeps deps_;
  bool locked_ = false;
  bool canSign_ = false;
  bool aiLayout_ = false;
  bool sideBySide_ = false;
  bool placedAi_ = false;
  QWidget* placedHeader_ = nullptr;
  bool backgroundOpened_ = false;
  QString profileId_;
  QString signatures_[5];
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  QWidget* header_ = nullptr;
  QWidget* row_;
  QBoxLayout* rowLayout_;
  QWidget* side_;
  QVBoxLayout* sideLayout_;
  SuggestionsView* suggestions_;
  BriefSection* brief_;
  WrapupSection* background_;
  QWidget* backgroundLines_ = nullptr;
  bool backgroundOpen_ = false;
  WrapupSection* recorded_;
  QWidget* ticked_ = nullptr;
  QVBoxLayout* tilesLayout_;
  QHash<QString, WrapupRowTile*> tiles_;
  QWidget* events_ = nullptr;
  OrvaneButton* workDone_;
  WrapupSection* narrativeSection_;
  QWidget* topics_;
  NarrativeLineField* narrativeField_ = nullptr;
  QWidget* others_ = nullptr;
  NextChecksSection* checks_;
  WrapupSection* notes_;
  QWidget* noteLines_ = nullptr;
};

}  // namespace qiv

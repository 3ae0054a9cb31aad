/*
 * Edits the perio values of one tooth at a time inside a sheet and writes them through the cubit.
 * Keyboard, keypad and replayed keys meet in press(), which changes the model; afterKey() then
 * brings the widgets in line with it. Saving is asynchronous: keys typed during a write are held
 * by the model and replayed on the next tooth once it is loaded. The sheet may close or the editor
 * be destroyed at each wait, so the coroutines watch the editor through a guarded pointer and
 * check leaving_, which marks that closing has been decided.
 */
#include "presentation/features/perio/perio_tooth_editor.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/perio/perio_rules.h"
#include "l10n/app_localizations.h"
#include "presentation/features/perio/perio_chart_rules.h"
#include "presentation/features/perio/perio_feedback.h"
#include "presentation/features/perio/perio_legend.h"
#include "uikit/components/motion.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace qiv {

namespace {

const QString kPerioEditorTag = QStringLiteral("Perio");
// Used both for the labels' fixed width and for the column's minimum, so the sites of both faces
// line up under each other.
constexpr int kLabelColumn = 84;

// A pill around a short text: the attachment level of the tooth.
class PerioCalChip : public QLabel {
 public:
  explicit PerioCalChip(QWidget* parent) : QLabel(parent) {
    setContentsMargins(10, 3, 10, 3);
    watchTheme(this, [this] {
      setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
      QPalette pal = palette();
      pal.setColor(QPalette::WindowText, OrvaneThemeX::mc(this).brandOnTint);
      setPalette(pal);
    });
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      // The inner block ends this painter before QLabel paints, because two painters must not be
      // active on one widget at once.
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(OrvaneThemeX::mc(this).brandTint);
      p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    QLabel::paintEvent(event);
  }
};

// The model keeps fixed arrays of six sites, while the entry to be saved takes lists.
QList<int> listOf(const std::array<int, 6>& values) { return QList<int>(values.begin(), values.end()); }
QList<bool> listOf(const std::array<bool, 6>& values) { return QList<bool>(values.begin(), values.end()); }

// Any other kind counts as success, so a new failing kind has to be added here or its values would
// be marked as saved.
bool writeWentWrong(const PerioWriteOutcome& outcome) {
  return outcome.kind == PerioWriteKind::refused || outcome.kind == PerioWriteKind::failed;
}

}  // namespace

// ---------------------------------------------------------------- editor

PerioToothEditor::PerioToothEditor(PerioCubit& cubit, PerioToothEditorInputs inputs, GlassSheet* sheet, QWidget* parent)
    : QWidget(parent),
      cubit_(cubit),
      inputs_(std::move(inputs)),
      sheet_(sheet),
      model_(inputs_.order, inputs_.editable) {
  setObjectName(QStringLiteral("perio-tooth-editor"));
  setFocusPolicy(Qt::StrongFocus);
  setMaximumWidth(600);
  // Remembered to notice a change of exam in onState(). No selected exam is kept as an empty
  // string, and onState() uses the same substitute.
  examId_ = cubit_.state().selectedExamId.value_or(QString());
  // The widgets must exist before load(), which fills them through refreshTooth().
  build();
  load(inputs_.tooth, PerioField::depth);
  connect(&cubit_, &PerioCubit::stateChanged, this, &PerioToothEditor::onState);
  if (sheet_) {
    sheet_->setCloseGuard([self = QPointer<PerioToothEditor>(this)] { return !self || self->allowClose(); });
    // Catches a sheet that has closed with unsaved values still in the editor. The editor's own
    // ways out set leaving_ first, so values already saved or discarded are not written here.
    connect(sheet_, &QDialog::finished, this, [this] {
      if (leaving_ || !model_.editable() || !model_.dirty()) return;
      leaving_ = true;
      startDetached(closedWithValues(), kPerioEditorTag, QStringLiteral("save the tooth left open"));
    });
  }
}

// The sheet's guard holds the editor by a guarded pointer: it lets the sheet
// close once the editor is gone.
PerioToothEditor::~PerioToothEditor() = default;

bool PerioToothEditor::fa() const { return AppDate::isFa(this); }

QString PerioToothEditor::toothText(int tooth) const {
  return DentalConstants::toothLabel(tooth, inputs_.numbering, fa());
}

// Depends on the tooth and on its presence in the cubit's state, so it is asked anew on each use
// and not kept.
bool PerioToothEditor::hasFurcation() const {
  return furcationApplies(model_.tooth(), cubit_.state().presenceOf(model_.tooth()));
}

// Offered while the tooth is still untouched: the previous exam has an entry for it, this exam has
// none, and nothing has been typed. The first typed value therefore withdraws the offer, and
// copying cannot overwrite it.
bool PerioToothEditor::copyOffered() const {
  const PerioState& s = cubit_.state();
  const int tooth = model_.tooth();
  return model_.editable() && s.previousMeasurements.contains(tooth) &&
         s.previousMeasurements.value(tooth).hasEntry() && !s.measurements.contains(tooth) && !model_.dirty();
}

// Takes a site number, not a place on screen; outside 0 to 5 the answer is null.
PerioValueCell* PerioToothEditor::valueCell(int site, PerioField field) const {
  if (site < 0 || site > 5) return nullptr;
  return field == PerioField::depth ? depthCells_[site] : recessionCells_[site];
}

PerioToggleCell* PerioToothEditor::toggleCell(int site, bool bleeding) const {
  if (site < 0 || site > 5) return nullptr;
  return bleeding ? bopCells_[site] : suppCells_[site];
}

// Creates the widgets with most of their texts empty. refreshTooth() fills those in, so a change
// of tooth or language goes the same way as the first showing.
void PerioToothEditor::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(16, 0, 16, 16);
  root->setSpacing(12);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("perio-editor-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // Header: the tooth, its name, the attachment level, the copy offer. It
  // stands above the scrolling sites, so the tooth stays named while they move.
  auto* header = new QWidget(this);
  auto* hl = new QVBoxLayout(header);
  hl->setContentsMargins(0, 0, 0, 0);
  hl->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->setSpacing(0);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, header);
  title_->setObjectName(QStringLiteral("perio-editor-title"));
  name_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, header);
  names->addWidget(title_);
  names->addWidget(name_);
  titleRow->addLayout(names, 1);
  cal_ = new PerioCalChip(header);
  cal_->setObjectName(QStringLiteral("perio-cal"));
  titleRow->addWidget(cal_, 0, Qt::AlignTop);
  hl->addLayout(titleRow);
  copy_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        const PerioState& s = cubit_.state();
        // Checked again at the click, as the cubit's state may have changed since the button was
        // last shown.
        if (!copyOffered()) return;
        model_.copyPrevious(s.previousMeasurements.value(model_.tooth()));
        afterKey();
      },
      AppIconKind::schedule, header);
  copy_->setObjectName(QStringLiteral("perio-copy-previous"));
  // Can be reached with Tab, but a mouse click leaves the keyboard with the editor, so typing goes
  // on at the cursor.
  copy_->setFocusPolicy(Qt::TabFocus);
  hl->addWidget(copy_, 0, Qt::AlignLeading);
  reason_ =
      new ThemedLabel(inputs_.readOnlyReason.value_or(QString()), &OrvaneText::small, &OrvaneColors::inkMuted, header);
  reason_->setObjectName(QStringLiteral("perio-read-only"));
  reason_->setWordWrap(true);
  reason_->setVisible(!model_.editable() && inputs_.readOnlyReason && !inputs_.readOnlyReason->isEmpty());
  hl->addWidget(reason_);
  root->addWidget(header);
  // In a sheet too short for the editor, the sheet holds it above its body.
  pinInSheet(header, SheetPart::header);

  column->addWidget(buildFace(false));
  column->addWidget(buildFace(true));

  // Grades: mobility, and furcation where the tooth has entrances.
  auto* grades = new QWidget(inner);
  grades->setLayoutDirection(Qt::LeftToRight);
  auto* gl = new QGridLayout(grades);
  gl->setContentsMargins(0, 0, 0, 0);
  gl->setHorizontalSpacing(16);
  gl->setVerticalSpacing(4);
  mobilityLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, grades);
  mobility_ = new PerioGradeSelector(grades);
  mobility_->setObjectName(QStringLiteral("perio-mobility"));
  mobility_->setEnabled(model_.editable());
  // This signal comes from a user's choice alone. afterKey() sets the selector's value again,
  // which emits nothing, so there is no loop.
  connect(mobility_, &PerioGradeSelector::chosen, this, [this](std::optional<int> grade) {
    model_.setMobility(grade);
    afterKey();
  });
  furcationBox_ = new QWidget(grades);
  auto* fl = new QVBoxLayout(furcationBox_);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(4);
  furcationLabel_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, furcationBox_);
  furcation_ = new PerioGradeSelector(furcationBox_);
  furcation_->setObjectName(QStringLiteral("perio-furcation"));
  furcation_->setEnabled(model_.editable());
  connect(furcation_, &PerioGradeSelector::chosen, this, [this](std::optional<int> grade) {
    model_.setFurcation(grade);
    afterKey();
  });
  fl->addWidget(furcationLabel_);
  fl->addWidget(furcation_);
  gl->addWidget(mobilityLabel_, 0, 0);
  gl->addWidget(mobility_, 1, 0);
  // Spans both rows of the second column, since the box holds its own label and selector.
  gl->addWidget(furcationBox_, 0, 1, 2, 1);
  gl->setColumnStretch(0, 1);
  gl->setColumnStretch(1, 1);
  column->addWidget(grades);
  column->addStretch(1);
  scroll_->setWidget(inner);
  makeSeeThrough(scroll_);
  root->addWidget(scroll_, 1);

  cursorMark_ = new QWidget(this);
  cursorMark_->setObjectName(QStringLiteral("perio-cursor"));
  // The mark covers the whole cell it stands on, so presses must pass through it to reach the
  // cell.
  cursorMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  cursorMark_->hide();

  // A read-only editor ends here without keypad and save buttons; refreshButtons() therefore tests
  // save_ before it does anything.
  if (!model_.editable()) return;
  root->addWidget(buildKeypad());
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(12);
  save_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] { startDetached(saveAndClose(), kPerioEditorTag, QStringLiteral("save the tooth")); }, AppIconKind::check,
      this);
  save_->setObjectName(QStringLiteral("perio-save"));
  save_->setMinimumHeight(48);
  save_->setFocusPolicy(Qt::TabFocus);
  saveNext_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(saveAndNext(), kPerioEditorTag, QStringLiteral("save and go on")); },
      AppIconKind::chevronRight, this);
  saveNext_->setObjectName(QStringLiteral("perio-save-next"));
  saveNext_->setMinimumHeight(48);
  saveNext_->setFocusPolicy(Qt::TabFocus);
  save_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  saveNext_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(save_, 1);
  buttons->addWidget(saveNext_, 1);
  root->addLayout(buttons);
}

QWidget* PerioToothEditor::buildFace(bool lingual) {
  auto* face = new QWidget;
  face->setObjectName(lingual ? QStringLiteral("perio-face-lingual") : QStringLiteral("perio-face-facial"));
  // Left to right in every language: the sites stand as the mouth is drawn.
  face->setLayoutDirection(Qt::LeftToRight);
  auto* grid = new QGridLayout(face);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  // The flag serves as the index: 0 is the facial side, 1 the lingual.
  Face& f = faces_[lingual];
  f.grid = grid;
  f.heading = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, face);
  // The heading spans five columns: the labels at the left, three sites, and a fifth that takes
  // the labels in Persian.
  grid->addWidget(f.heading, 0, 0, 1, 5);
  grid->setColumnMinimumWidth(0, kLabelColumn);
  for (int col = 0; col < 3; ++col) {
    auto* tag = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, face);
    tag->setAlignment(Qt::AlignCenter);
    f.tags.append(tag);
    grid->addWidget(tag, 1, col + 1);
    grid->setColumnStretch(col + 1, 1);
  }
  for (int row = 0; row < 4; ++row) {
    auto* label = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, face);
    label->setFixedWidth(kLabelColumn);
    label->setElided(true);
    label->setObjectName(QStringLiteral("perio-row-label"));
    f.rowLabels.append(label);
    grid->addWidget(label, row + 2, 0);
  }
  // The cells stand in screen order; which site each shows is set per tooth.
  for (int col = 0; col < 3; ++col) {
    // Facial slots are 0 to 2 and lingual ones 3 to 5, so the middle lingual column is slot 4.
    const int slot = (lingual ? 3 : 0) + col;
    auto* depth = new PerioValueCell(this, slot, PerioField::depth, face);
    auto* rec = new PerioValueCell(this, slot, PerioField::recession, face);
    auto* bop = new PerioToggleCell(this, slot, true, face);
    auto* supp = new PerioToggleCell(this, slot, false, face);
    grid->addWidget(depth, 2, col + 1);
    grid->addWidget(rec, 3, col + 1);
    grid->addWidget(bop, 4, col + 1);
    grid->addWidget(supp, 5, col + 1);
    // Two views of the same widgets. The slot arrays follow the place on screen and stay as they
    // are; the cell arrays follow the site number and are refilled by refreshTooth(). Until then
    // both agree.
    depthSlots_[slot] = depthCells_[slot] = depth;
    recessionSlots_[slot] = recessionCells_[slot] = rec;
    bopSlots_[slot] = bopCells_[slot] = bop;
    suppSlots_[slot] = suppCells_[slot] = supp;
  }
  return face;
}

QWidget* PerioToothEditor::buildKeypad() {
  using K = PerioEntryKey::Kind;
  auto* pad = new QWidget(this);
  pad->setObjectName(QStringLiteral("perio-keypad"));
  pad->setLayoutDirection(Qt::LeftToRight);
  auto* grid = new QGridLayout(pad);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(8);
  struct KeyDef {
    PerioEntryKey key;
    const char* id;
    PerioKeypadKey::Face face;
  };
  // The order here is the layout, five keys to a row: "10" has index 10 and so opens the third
  // row. The ids become part of the object names.
  const KeyDef defs[] = {
      {{K::digit, 1}, "1", PerioKeypadKey::Face::text},         {{K::digit, 2}, "2", PerioKeypadKey::Face::text},
      {{K::digit, 3}, "3", PerioKeypadKey::Face::text},         {{K::digit, 4}, "4", PerioKeypadKey::Face::text},
      {{K::digit, 5}, "5", PerioKeypadKey::Face::text},         {{K::digit, 6}, "6", PerioKeypadKey::Face::text},
      {{K::digit, 7}, "7", PerioKeypadKey::Face::text},         {{K::digit, 8}, "8", PerioKeypadKey::Face::text},
      {{K::digit, 9}, "9", PerioKeypadKey::Face::text},         {{K::digit, 0}, "0", PerioKeypadKey::Face::text},
      {{K::tens, 0}, "10", PerioKeypadKey::Face::text},         {{K::negative, 0}, "minus", PerioKeypadKey::Face::text},
      {{K::back, 0}, "back", PerioKeypadKey::Face::text},       {{K::bleeding, 0}, "bop", PerioKeypadKey::Face::drop},
      {{K::suppuration, 0}, "supp", PerioKeypadKey::Face::dot},
  };
  int i = 0;
  for (const KeyDef& d : defs) {
    auto* key = new PerioKeypadKey(d.key, d.face, pad);
    key->setObjectName(QStringLiteral("perio-key-") + QString::fromLatin1(d.id));
    // Enters through the same function as a typed key, so both follow the same rules.
    connect(key, &QAbstractButton::clicked, this, [this, key] { press(key->key()); });
    keys_.append(key);
    grid->addWidget(key, i / 5, i % 5);
    grid->setColumnStretch(i % 5, 1);
    ++i;
  }
  return pad;
}

void PerioToothEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The editor itself takes the keyboard, so digits can be typed as soon as the sheet opens.
  setFocus(Qt::OtherFocusReason);
  keepInView();
}

void PerioToothEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Only texts and layout are redone; the model is not loaded again, so typed values survive a
  // change of language.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::LayoutDirectionChange)
    refreshTooth();
}

// Starts from what the cubit's state holds for the tooth now, or from nothing if this exam has not
// measured it. saveAndNext() saves unsaved values before it comes here.
void PerioToothEditor::load(int tooth, PerioField field) {
  const PerioState& s = cubit_.state();
  const std::optional<PerioMeasurement> stored =
      s.measurements.contains(tooth) ? std::optional(s.measurements.value(tooth)) : std::nullopt;
  model_.load(tooth, stored, field);
  // Forgotten so that keepInView() scrolls for the new tooth even if its cursor equals the last
  // one kept.
  keptCursor_.reset();
  refreshTooth();
  Q_EMIT toothLoaded(tooth);
}

// Redoes all that depends on the tooth or the language. After a single key the lighter afterKey()
// is enough, as names, site order and row labels stay the same.
void PerioToothEditor::refreshTooth() {
  const bool isFa = fa();
  const int tooth = model_.tooth();
  title_->setText(pick(isFa, u"Tooth ", u"دندان ") + toothText(tooth));
  name_->setText(toothName(isFa, tooth));
  for (int lingual = 0; lingual < 2; ++lingual) {
    Face& f = faces_[lingual];
    f.heading->setText(perioFaceHeading(isFa, tooth, lingual));
    const QList<int> sites = perioSitesOnScreen(tooth, lingual);
    const QStringList rows{pick(isFa, u"Depth", u"عمق پاکت"), pick(isFa, u"Recession", u"تحلیل لثه"),
                           pick(isFa, u"Bleeding", u"خونریزی"), pick(isFa, u"Pus", u"چرک")};
    // The sites keep the mouth's order in every language, but the row names
    // stand where a reader starts: at the right in Persian.
    const int labelColumn = isFa ? 4 : 0;
    // The labels change columns only when the language side changes, not for each tooth.
    if (f.labelColumn != labelColumn) {
      for (int r = 0; r < 4; ++r) {
        f.grid->removeWidget(f.rowLabels[r]);
        f.grid->addWidget(f.rowLabels[r], r + 2, labelColumn);
      }
      // The column left behind gives up its width, or an empty strip would remain beside the
      // sites.
      f.grid->setColumnMinimumWidth(f.labelColumn, 0);
      f.grid->setColumnMinimumWidth(labelColumn, kLabelColumn);
      f.labelColumn = labelColumn;
    }
    for (int r = 0; r < 4; ++r) {
      f.rowLabels[r]->setLayoutDirection(isFa ? Qt::RightToLeft : Qt::LeftToRight);
      // Leading follows the direction set on the label just above: left in English, right in
      // Persian.
      f.rowLabels[r]->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
      f.rowLabels[r]->setText(rows[r]);
    }
    for (int col = 0; col < 3 && col < sites.size(); ++col) f.tags[col]->setText(perioSiteTag(tooth, sites[col]));
  }
  // Each screen slot shows the site the tooth's drawing puts there.
  for (int lingual = 0; lingual < 2; ++lingual) {
    const QList<int> sites = perioSitesOnScreen(tooth, lingual);
    for (int col = 0; col < 3; ++col) {
      const int slot = lingual * 3 + col;
      // Falls back to the slot's own number if the drawing lists fewer than three sites.
      const int site = sites.value(col, slot);
      depthSlots_[slot]->setSite(site);
      recessionSlots_[slot]->setSite(site);
      bopSlots_[slot]->setSite(site);
      suppSlots_[slot]->setSite(site);
      // Site numbers now lead to the widget that shows them. If the drawing puts site 5 in slot 3,
      // depthCells_[5] becomes the widget of slot 3, and a cursor on site 5 is marked there.
      depthCells_[site] = depthSlots_[slot];
      recessionCells_[site] = recessionSlots_[slot];
      bopCells_[site] = bopSlots_[slot];
      suppCells_[site] = suppSlots_[slot];
    }
  }
  refreshGradeLabels();
  mobility_->setLocalDigits(isFa);
  furcation_->setLocalDigits(isFa);
  mobility_->setValue(model_.mobility());
  furcation_->setValue(model_.furcation());
  // Room kept where a tooth without entrances has no furcation grade.
  furcationBox_->setVisible(true);
  // The label and selector are hidden, not their box, so the mobility column keeps its width from
  // tooth to tooth.
  furcationLabel_->setVisible(hasFurcation());
  furcation_->setVisible(hasFurcation());
  // Comes after the sites are assigned, because each cell reads the model by its site number.
  for (PerioValueCell* c : std::as_const(depthCells_)) c->refresh();
  for (PerioValueCell* c : std::as_const(recessionCells_)) c->refresh();
  for (PerioToggleCell* c : std::as_const(bopCells_)) c->refresh();
  for (PerioToggleCell* c : std::as_const(suppCells_)) c->refresh();
  refreshHeader();
  refreshKeypad();
  refreshButtons();
  placeCursorMark();
  keepInView();
}

// A grade's label says so while M or F waits for its digit.
void PerioToothEditor::refreshGradeLabels() {
  const bool isFa = fa();
  const std::optional<PerioEntryKey::Kind> armed = model_.armedGrade();
  const QString typeGrade = pick(isFa, u" — type 0 to 3", u" — ۰ تا ۳ را بزنید");
  mobilityLabel_->setText(pick(isFa, u"Mobility", u"لقی") +
                          (armed == PerioEntryKey::Kind::mobility ? typeGrade : QString()));
  furcationLabel_->setText(pick(isFa, u"Furcation", u"درگیری فورکا") +
                           (armed == PerioEntryKey::Kind::furcation ? typeGrade : QString()));
}

void PerioToothEditor::refreshHeader() {
  const bool isFa = fa();
  // Without any probed depth there is no attachment level to show.
  cal_->setVisible(model_.anyDepth());
  cal_->setText(pick(isFa, u"CAL (attachment level)", u"CAL (سطح چسبندگی)") + QStringLiteral(": ") +
                perioLocalNumber(model_.maxCal(), isFa));
  copy_->setText(pick(isFa, u"Copy the previous exam", u"کپی از معاینهٔ قبل"));
  copy_->setVisible(copyOffered());
}

void PerioToothEditor::refreshKeypad() {
  const bool isFa = fa();
  for (PerioKeypadKey* key : std::as_const(keys_)) {
    const PerioEntryKey& k = key->key();
    switch (k.kind) {
      case PerioEntryKey::Kind::digit: key->setText(perioLocalNumber(k.digit, isFa)); break;
      case PerioEntryKey::Kind::tens:
        key->setText(perioLocalNumber(10, isFa) + u'+');
        key->setToolTip(pick(isFa, u"Add 10 to the next digit", u"به‌علاوهٔ ۱۰ برای رقم بعدی"));
        // The highlight tells that the next digit gets ten added, until the model has used or
        // dropped the prefix.
        key->setHighlighted(model_.tens());
        break;
      case PerioEntryKey::Kind::negative:
        key->setText(QStringLiteral("−"));
        key->setToolTip(
            pick(isFa, u"Gum margin above the CEJ (overgrowth)", u"لبهٔ لثه بالاتر از CEJ (رشد بیش از حد لثه)"));
        key->setHighlighted(model_.negative());
        // A minus makes sense for a recession alone, and only while the cursor stands on one of
        // the six sites, steps 0 to 5.
        key->setEnabled(model_.cursor().field == PerioField::recession && model_.cursor().step < 6);
        break;
      case PerioEntryKey::Kind::back:
        key->setText(QStringLiteral("⌫"));
        key->setToolTip(pick(isFa, u"Previous site", u"نقطهٔ قبل"));
        break;
      case PerioEntryKey::Kind::bleeding: key->setToolTip(pick(isFa, u"Bleeding (BOP)", u"خونریزی (BOP)")); break;
      case PerioEntryKey::Kind::suppuration: key->setToolTip(pick(isFa, u"Suppuration", u"ترشح چرک")); break;
      default: break;
    }
    // Keys with a drawn face have no text, so the tooltip gives them a name for screen readers.
    // Digit keys have no tooltip and keep their text.
    if (!key->toolTip().isEmpty()) key->setAccessibleName(key->toolTip());
  }
}

void PerioToothEditor::refreshButtons() {
  if (!save_) return;
  const bool isFa = fa();
  // On the last tooth of the order the button for the next one disappears, and plain saving
  // becomes the filled main button.
  const bool next = model_.order().nextTooth(model_.tooth()).has_value();
  save_->setText(pick(isFa, u"Save tooth", u"ذخیرهٔ دندان"));
  save_->setVariant(next ? OrvaneButton::Variant::outlined : OrvaneButton::Variant::filled);
  // Plain saving needs changes and no write under way. The other button is not tied to changes,
  // because it can also step on from an unchanged tooth.
  save_->setEnabled(model_.dirty() && !model_.saving());
  saveNext_->setText(pick(isFa, u"Save & next tooth", u"ذخیره و دندان بعدی"));
  saveNext_->setVisible(next);
}

// The mark becomes a child of the cell under the cursor, so it moves along when the sites scroll.
// Without a cell it is parked, hidden, on the editor.
void PerioToothEditor::placeCursorMark() {
  PerioValueCell* target = nullptr;
  if (model_.editable())
    if (const auto site = model_.cursor().site()) target = valueCell(*site, model_.cursor().field);
  if (!target) {
    cursorMark_->setParent(this);
    cursorMark_->hide();
    return;
  }
  if (cursorMark_->parentWidget() != target) cursorMark_->setParent(target);
  cursorMark_->setGeometry(target->rect());
  // Needed even if the mark was visible before, since setParent() hides a widget.
  cursorMark_->show();
}

void PerioToothEditor::keepInView() {
  // An unmoved cursor does not scroll, so toggling bleeding or setting a grade leaves the user's
  // scroll position alone.
  if (keptCursor_ && *keptCursor_ == model_.cursor()) return;
  keptCursor_ = model_.cursor();
  // After layout: the cell's place is known only once the frame is laid out.
  QTimer::singleShot(0, this, [self = QPointer<PerioToothEditor>(this)] {
    // The editor may be gone, or the mark hidden, by the time the event loop gets here. The cell
    // is looked up now and not when the timer was set, so the latest cursor counts.
    if (!self || !self->cursorMark_->isVisibleTo(self)) return;
    if (QWidget* cell = self->cursorMark_->parentWidget()) self->scroll_->ensureWidgetVisible(cell, 0, 8);
  });
}

void PerioToothEditor::afterKey() {
  // Only the cells whose look changed repaint.
  for (PerioValueCell* c : std::as_const(depthCells_)) c->refresh();
  for (PerioValueCell* c : std::as_const(recessionCells_)) c->refresh();
  for (PerioToggleCell* c : std::as_const(bopCells_)) c->refresh();
  for (PerioToggleCell* c : std::as_const(suppCells_)) c->refresh();
  mobility_->setValue(model_.mobility());
  furcation_->setValue(model_.furcation());
  refreshGradeLabels();
  refreshHeader();
  refreshKeypad();
  refreshButtons();
  placeCursorMark();
  keepInView();
  // Sent last, when the widgets already show the result of the key.
  Q_EMIT keyShown();
}

// ---------------------------------------------------------------- keys

void PerioToothEditor::keyPressEvent(QKeyEvent* event) {
  // A read-only editor takes no key for itself; each one goes on to the base class.
  const std::optional<PerioEntryKey> key =
      model_.editable() ? perioEntryKeyOf(event->key(), event->modifiers()) : std::nullopt;
  if (!key) {
    // Escape, Tab and the rest go on: Escape to the sheet, as a close attempt.
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  press(*key);
}

void PerioToothEditor::press(const PerioEntryKey& key) {
  using K = PerioEntryKey::Kind;
  if (!model_.editable() || leaving_) return;
  // A tooth without furcation entrances has no furcation grade to type.
  if (key.kind == K::furcation && !hasFurcation()) return;
  switch (key.kind) {
    case K::digit: digit(key.digit); return;
    case K::enter: {
      // Enter is not held during a write: it is dropped, so it cannot start a second save.
      if (model_.saving()) return;
      if (model_.order().nextTooth(model_.tooth()))
        startDetached(saveAndNext(), kPerioEditorTag, QStringLiteral("save and go on"));
      else startDetached(saveAndClose(), kPerioEditorTag, QStringLiteral("save the last tooth"));
      return;
    }
    default: {
      // The model gets the key even during a write, so that it can hold it. The screen is left
      // alone then, and the key shows its effect when it is replayed.
      if (model_.press(key) && !model_.saving()) afterKey();
      return;
    }
  }
}

void PerioToothEditor::tapValue(int site, PerioField field) {
  // Unlike keys, taps during a write are dropped: a tap names a site of this tooth and could not
  // be carried to the next.
  if (!model_.editable() || leaving_ || model_.saving()) return;
  model_.pick(site, field);
  afterKey();
}

void PerioToothEditor::tapToggle(int site, bool bleeding) {
  if (!model_.editable() || leaving_ || model_.saving()) return;
  if (bleeding) model_.toggleBleeding(site);
  else model_.toggleSuppuration(site);
  afterKey();
}

// The model decides what a digit means at the cursor, and only an entered one refreshes the whole
// editor.
void PerioToothEditor::digit(int d) {
  switch (model_.digit(d)) {
    case PerioDigitResult::entered: afterKey(); return;
    case PerioDigitResult::lastTooth:
      showAppNotice(this, pick(fa(), u"Tooth ", u"دندان ") + toothText(model_.tooth()) +
                              pick(fa(), u" is the last one; nothing comes after it.",
                                   u" آخرین دندان است؛ دندانی بعد از آن نیست."));
      return;
    case PerioDigitResult::crossing:
      // The digit belongs to the next tooth. The model keeps it as a pending crossing while this
      // tooth is saved, and cross() lands it afterwards.
      startDetached(cross(), kPerioEditorTag, QStringLiteral("cross to the next tooth"));
      return;
    case PerioDigitResult::held: return;
    case PerioDigitResult::ignored: refreshGradeLabels(); return;  // a grade beyond 3 ends the wait too
  }
}

// Each held key passes the checks in press() against the tooth now loaded, so a furcation key is
// ignored if the new tooth has no entrances.
void PerioToothEditor::replay(const QList<PerioEntryKey>& keys) {
  for (const PerioEntryKey& key : keys) press(key);
}

// ---------------------------------------------------------------- saving

QCoro::Task<PerioWriteOutcome> PerioToothEditor::write() {
  QPointer<PerioToothEditor> self(this);
  // Taken before the wait, so markSaved() learns which values were sent and not what the model
  // holds when the answer comes.
  const QString sent = model_.signature();
  const int tooth = model_.tooth();
  // The values are copied out before the wait. Furcation is sent empty for a tooth without
  // entrances, even if the model holds a grade.
  PerioToothEntry entry{tooth,
                        listOf(model_.depths()),
                        listOf(model_.recession()),
                        listOf(model_.bleeding()),
                        listOf(model_.suppuration()),
                        model_.mobility(),
                        hasFurcation() ? model_.furcation() : std::nullopt};
  const std::optional<PerioMeasurement> startedFrom = model_.stored();
  PerioWriteOutcome outcome = co_await cubit_.saveMeasurement(std::move(entry), std::optional(startedFrom));
  // With the editor gone the outcome is still returned, but no member may be touched.
  if (!self) co_return outcome;
  // The model may have moved to another tooth during the wait, and this result must not be marked
  // on that one.
  if (!writeWentWrong(outcome) && model_.tooth() == tooth) {
    const PerioState& s = cubit_.state();
    model_.markSaved(s.measurements.contains(tooth) ? std::optional(s.measurements.value(tooth)) : std::nullopt, sent);
  }
  co_return outcome;
}

// Wraps write() in the model's saving state, during which keys are held. Returns true only when
// the write went well and the editor still exists; then held receives the keys typed meanwhile.
QCoro::Task<bool> PerioToothEditor::save(QList<PerioEntryKey>* held) {
  if (model_.saving()) co_return false;
  QPointer<PerioToothEditor> self(this);
  // Set before the wait, so a second save is turned away and typed keys are held from here on.
  model_.beginSaving();
  refreshButtons();
  PerioWriteOutcome outcome;
  try {
    outcome = co_await write();
  } catch (...) {
    // The saving state is ended before the exception goes on, or the editor would stay locked and
    // hold each further key.
    if (self) {
      model_.endSaving(false);
      refreshButtons();
    }
    throw;
  }
  if (!self) co_return false;
  const bool ok = !writeWentWrong(outcome);
  int dropped = 0;
  // After a good write this returns the held keys. After a bad one they are dropped and counted,
  // which decides the message below.
  QList<PerioEntryKey> keys = model_.endSaving(ok, &dropped);
  refreshButtons();
  if (!ok) {
    // Nobody is left to read a message once the sheet is going away.
    if (leaving_ || !sheet_) co_return false;
    if (dropped > 0) {
      // The values stay; the keys typed during the write would land on the wrong sites.
      const QString message =
          perioWriteMessage(AppLocalizations::of(this), outcome.error) + u' ' +
          pick(fa(), u"The keys typed meanwhile were not applied.", u"کلیدهایی که در این فاصله زده شد اعمال نشد.");
      showAppNotice(this, message);
    } else {
      showPerioWriteError(this, outcome.error);
    }
    co_return false;
  }
  // saveAndClose() passes null here, as no next tooth follows on which the keys could be replayed.
  if (held) *held = std::move(keys);
  co_return true;
}

QCoro::Task<bool> PerioToothEditor::saveAndNext(std::optional<PerioCrossing> landing) {
  QPointer<PerioToothEditor> self(this);
  // Worked out before the save from the present cursor. On the last tooth there is no next one and
  // nothing is saved here.
  const std::optional<PerioCursor> next = model_.order().nextToothCursor(model_.cursor());
  if (!next || leaving_) co_return false;
  QList<PerioEntryKey> held;
  // An unchanged tooth is passed over without a write.
  if (model_.dirty()) {
    const bool ok = co_await save(&held);
    // The guarded pointer is tested first; a failed save stays on this tooth with its values.
    if (!self || !ok) co_return false;
  }
  // Checked again because the sheet may have been closed while the save was waiting.
  if (leaving_ || !sheet_) co_return false;
  load(next->tooth, next->field);
  // The order keeps the typed sequence. If a 4 crosses over and 3 and 2 are typed during the
  // write, the tooth is loaded, then the 4 lands, then 3 and 2 are replayed after it.
  if (landing) {
    model_.landCrossing(*landing);
    afterKey();
  }
  replay(held);
  if (inputs_.onScrollTo) inputs_.onScrollTo(next->tooth);
  co_return true;
}

QCoro::Task<> PerioToothEditor::cross() {
  // Copied out before the save, since the tooth is loaded anew before the crossing lands.
  const std::optional<PerioCrossing> crossing = model_.pendingCrossing();
  if (!crossing) co_return;
  co_await saveAndNext(crossing);
}

QCoro::Task<> PerioToothEditor::saveAndClose() {
  QPointer<PerioToothEditor> self(this);
  if (leaving_) co_return;
  const bool ok = co_await save(nullptr);
  if (!self || !ok || leaving_ || !sheet_) co_return;
  // Set before the sheet is popped, so that the close guard lets it go and the handler for a
  // finished sheet does not write again.
  leaving_ = true;
  sheet_->pop();
}

// The guard needs an answer at once, but the question takes time. So the close is refused now, and
// askLeave() closes the sheet later if the user wants that. A further attempt while the question
// is open is refused without asking twice.
bool PerioToothEditor::allowClose() {
  if (leaving_ || !model_.editable() || !model_.dirty()) return true;
  if (!asking_) startDetached(askLeave(), kPerioEditorTag, QStringLiteral("ask before leaving the tooth"));
  return false;
}

QCoro::Task<> PerioToothEditor::askLeave() {
  QPointer<PerioToothEditor> self(this);
  asking_ = true;
  const bool isFa = fa();
  const QString title = pick(isFa, u"Save the changes to tooth ", u"تغییرهای دندان ") + toothText(model_.tooth()) +
                        pick(isFa, u"?", u" ذخیره شود؟");
  const std::optional<int> answer =
      co_await askQuestion(this, QStringLiteral("perio-leave"), title, QString(),
                           {{pick(isFa, u"Discard", u"نادیده بگیر"), QStringLiteral("perio-leave-discard")},
                            {pick(isFa, u"Keep editing", u"ادامهٔ ویرایش"), QStringLiteral("perio-leave-keep")},
                            {pick(isFa, u"Save", u"ذخیره"), QStringLiteral("perio-leave-save")}});
  if (!self) co_return;
  asking_ = false;
  // The exam may have gone while the question stood open; the sheet is then already leaving and
  // the answer no longer matters.
  if (leaving_ || !sheet_) co_return;
  // The answer is the index of the button: 0 discards, 1 keeps editing, 2 saves. A question closed
  // without an answer falls to the last branch and keeps editing.
  if (answer == 2) {
    co_await saveAndClose();
  } else if (answer == 0) {
    // With this set, the handler for a finished sheet does not save the values just discarded.
    leaving_ = true;
    sheet_->pop();
  } else {
    setFocus(Qt::OtherFocusReason);
  }
}

QCoro::Task<> PerioToothEditor::closedWithValues() {
  // Tooth and callback are copied first, because the editor can go away with its sheet during the
  // write. Nothing after the wait uses a member.
  const int tooth = model_.tooth();
  const auto onSaved = inputs_.onSaved;
  const PerioWriteOutcome outcome = co_await write();
  if (onSaved) onSaved(tooth, outcome);
}

void PerioToothEditor::onState(const PerioState& state) {
  // A change of the selected exam ends the editing, as the values belong to the exam it was opened
  // for.
  if (state.selectedExamId.value_or(QString()) != examId_) {
    examGone();
    return;
  }
  // Of what is shown, the copy offer follows the cubit's state; typed values are not reloaded.
  refreshHeader();
}

void PerioToothEditor::examGone() {
  if (leaving_ || !sheet_) return;
  leaving_ = true;
  // The loss is worked out and the callback copied before the sheet is popped, so no member is
  // read after the editor may have gone with it.
  const bool lost = model_.editable() && model_.dirty();
  const auto onGone = inputs_.onExamGone;
  sheet_->pop();
  if (onGone) onGone(lost);
}

}  // namespace qiv

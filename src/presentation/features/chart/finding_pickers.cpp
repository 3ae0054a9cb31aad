/*
 * Lets the user choose a finding's condition, surface and status from chips, and edit a charted
 * finding in a sheet. FindingPickers only emits what was tapped; its owner keeps the picks and
 * sends them back through setPicks(), which decides what shows selected. EditFindingSheet is such
 * an owner: it holds the three picks, writes them through the cubit in save(), and emits saved()
 * when the reporter agrees to close. ChipWrap lays the chips out in rows that wrap and mirror for
 * right-to-left text. Texts are filled in by the retranslate() methods, so a language change runs
 * the same code as construction.
 */
#include "presentation/features/chart/finding_pickers.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/tooth_paint_plan.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/chart/odontogram_cubit.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace qiv {
namespace {

// The order in which the status chips appear. A status left out of this list gets no chip in
// FindingPickers.
const QStringList kStatusOrder{ToothStatus::existing,  ToothStatus::planned,  ToothStatus::inProgress,
                               ToothStatus::completed, ToothStatus::referred, ToothStatus::watch};

QLabel* heading(QWidget* parent) {
  auto* label = new ThemedLabel(QString(), &OrvaneText::blockLabel, &OrvaneColors::inkSoft, parent);
  return label;
}

// The status's colour on the chart: the clinic's own when it set one.
QColor statusColour(const QString& status) { return ToothStatusVisuals::color(status); }

}  // namespace

// Keeps surface and condition consistent. A whole-tooth condition forces the whole-tooth value;
// going back to a surface condition then gives "O", because the surface picked earlier has been
// replaced and is not remembered.
QString surfaceForCondition(const ToothConditionDef& condition, const QString& surface) {
  if (condition.wholeTooth) return DentalConstants::whole;
  if (surface == DentalConstants::whole) return QStringLiteral("O");
  return surface;
}

QString chartToothText(bool fa, int fdi, ToothNumberingSystem numbering) {
  return DentalConstants::toothLabel(fdi, numbering, fa);
}

// ---- ChartChip

ChartChip::ChartChip(const QString& label, std::optional<QColor> dot, QWidget* parent)
    : QAbstractButton(parent), dot_(dot) {
  setText(label);
  setCheckable(true);
  setAutoExclusive(false);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Makes Qt repaint the chip when the pointer enters or leaves, which the hover fill in
  // paintEvent() relies on.
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChartChip::setDot(std::optional<QColor> dot) {
  dot_ = dot;
  update();
}

// The text width is measured again only when the font or text has changed; a negative width means
// not measured yet. The 24 is 12 of padding on each side, and the 18 is the 12-pixel dot plus a
// gap of 6. A text 40 wide gives 64 without a dot and 82 with one. paintEvent() uses the same
// numbers, so change them together.
QSize ChartChip::sizeHint() const {
  const QFont font = OrvaneThemeX::font(this, &OrvaneText::chip);
  if (textWidth_ < 0 || font != measuredFont_ || text() != measuredText_) {
    measuredFont_ = font;
    measuredText_ = text();
    textWidth_ = QFontMetrics(font).horizontalAdvance(measuredText_);
  }
  return {textWidth_ + 24 + (dot_ ? 18 : 0), 32};
}

void ChartChip::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool selected = isChecked();
  // The half-pixel inset puts the one-pixel outline on whole pixels, which keeps it crisp and
  // inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(selected ? c.brand : c.line, 1));
  p.setBrush(selected ? c.brandTint : (underMouse() && isEnabled() ? c.hover : c.surface));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  int x = 12;
  const Qt::LayoutDirection dir = layoutDirection();
  if (dot_) {
    // Positions are worked out left to right and then mirrored. In a right-to-left chip 82 wide,
    // the dot at 12 lands at 58, leaving the same 12 on the other side.
    const QRect box = QStyle::visualRect(dir, rect(), QRect(x, (height() - 12) / 2, 12, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(*dot_);
    p.drawEllipse(QRectF(box).adjusted(1, 1, -1, -1));
    x += 18;
  }
  p.setFont(OrvaneThemeX::font(this, &OrvaneText::chip));
  p.setPen(selected ? c.brandOnTint : (isEnabled() ? c.ink : c.inkMuted));
  const QRect textBox = QStyle::visualRect(dir, rect(), QRect(x, 0, width() - x - 12, height()));
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine, text());
}

// ---- ChipWrap

ChipWrap::ChipWrap(QWidget* parent, int hSpacing, int vSpacing)
    : QWidget(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag a parent layout would not ask heightForWidth(), and wrapped rows would get
  // no room.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ChipWrap::add(QWidget* chip) {
  chip->setParent(this);
  chips_.push_back(chip);
  // Changing a widget's parent hides it, so it has to be shown again.
  chip->show();
  updateGeometry();
}

// Measures and places with one loop, so the height reported always matches the rows drawn. With
// width 200, spacing 8 and chips 90, 80 and 60 wide and 32 high, the second starts at 98 and ends
// at 178; the third would end at 246, so it opens a new row and the result is 72.
int ChipWrap::arrange(int width, bool place) const {
  int x = 0, y = 0, rowHeight = 0;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (QWidget* chip : chips_) {
    // Tests for explicit hiding, not visibility, so chips are counted even before the window is
    // shown.
    if (chip->isHidden()) continue;
    const QSize s = chip->sizeHint();
    // The first chip of a row never wraps, even when it is wider than the row; otherwise it would
    // leave an empty row above it. Its width is cut to the row below.
    if (x > 0 && x + s.width() > width) {
      x = 0;
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    if (place) chip->setGeometry(rtl ? width - x - s.width() : x, y, std::min(s.width(), width), s.height());
    x += s.width() + hSpacing_;
    rowHeight = std::max(rowHeight, s.height());
  }
  return y + rowHeight;
}

// Places the chips at once, because new texts can change the chip widths without a resize event,
// then tells the parent that the height may differ.
void ChipWrap::relayout() {
  arrange(width(), true);
  updateGeometry();
}

int ChipWrap::heightForWidth(int width) const { return arrange(width, false); }

QSize ChipWrap::sizeHint() const {
  int w = 0;
  for (QWidget* chip : chips_) w += chip->sizeHint().width() + hSpacing_;
  // Height is taken at the capped width, so a wrap whose chips need 900 asks for 400 and the rows
  // that fit that.
  return {std::min(w, 400), heightForWidth(std::min(std::max(w, 1), 400))};
}

QSize ChipWrap::minimumSizeHint() const {
  int w = 0, h = 0;
  for (QWidget* chip : chips_) {
    const QSize s = chip->sizeHint();
    w = std::max(w, s.width());
    h = std::max(h, s.height());
  }
  return {std::min(w, 120), h};
}

void ChipWrap::resizeEvent(QResizeEvent*) { arrange(width(), true); }

bool ChipWrap::event(QEvent* event) {
  // The wrap has no QLayout, so a chip whose size hint changes reports it here as a LayoutRequest,
  // and the wrap must rearrange itself. A direction change mirrors the rows.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LayoutRequest) {
    arrange(width(), true);
    updateGeometry();
  }
  return QWidget::event(event);
}

// ---- FindingPickers

FindingPickers::FindingPickers(int tooth, QWidget* parent) : QWidget(parent), tooth_(tooth) {
  setObjectName(QStringLiteral("findingPickers"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* conditions = new ChipWrap(this);
  for (const ToothConditionDef& def : DentalConstants::conditions()) {
    auto* chip = new ChartChip(QString(), def.color);
    chip->setObjectName(QStringLiteral("condition-") + def.code);
    // The code is captured by value, since the handler outlives the loop. It only reports the tap;
    // the chip's own toggle is put right when the owner calls setPicks().
    connect(chip, &QAbstractButton::clicked, this, [this, code = def.code] { Q_EMIT conditionPicked(code); });
    conditions_[def.code] = chip;
    conditions->add(chip);
  }
  column->addWidget(conditions);

  surfaceHeading_ = heading(this);
  column->addSpacing(4);
  column->addWidget(surfaceHeading_);
  auto* surfaces = new ChipWrap(this);
  surfaceRow_ = surfaces;
  for (const QString& code : DentalConstants::surfaces()) {
    auto* chip = new ChartChip(QString(), std::nullopt);
    chip->setObjectName(QStringLiteral("surface-") + code);
    connect(chip, &QAbstractButton::clicked, this, [this, code] { Q_EMIT surfacePicked(code); });
    surfaces_[code] = chip;
    surfaces->add(chip);
  }
  column->addWidget(surfaces);

  statusHeading_ = heading(this);
  column->addSpacing(4);
  column->addWidget(statusHeading_);
  auto* statuses = new ChipWrap(this);
  for (const QString& code : kStatusOrder) {
    auto* chip = new ChartChip(QString(), statusColour(code));
    chip->setObjectName(QStringLiteral("status-") + code);
    connect(chip, &QAbstractButton::clicked, this, [this, code] { Q_EMIT statusPicked(code); });
    statuses_[code] = chip;
    statuses->add(chip);
  }
  column->addWidget(statuses);
  retranslate();
}

void FindingPickers::retranslate() {
  const bool fa = AppDate::isFa(this);
  for (const auto& [code, chip] : conditions_) chip->setText(conditionLabel(fa, code));
  for (const auto& [code, chip] : surfaces_) chip->setText(surfaceLabel(fa, tooth_, code));
  // Status colours are read again along with the labels, while the condition dots keep the colour
  // given at construction.
  for (const auto& [code, chip] : statuses_) {
    chip->setText(ToothStatusVisuals::label(fa, code));
    chip->setDot(statusColour(code));
  }
  surfaceHeading_->setText(pick(fa, "Surface", "سطح"));
  statusHeading_->setText(pick(fa, "Status", "وضعیت"));
  // Must follow all the setText() calls, as the new labels decide where the rows break.
  for (auto* wrap : findChildren<ChipWrap*>()) wrap->relayout();
}

void FindingPickers::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) retranslate();
}

void FindingPickers::setPicks(const QString& conditionCode, const QString& surface, const QString& status) {
  // A chip is never unselected by a tap: the picks decide what shows selected.
  for (const auto& [code, chip] : conditions_) chip->setChecked(code == conditionCode);
  // An unknown condition has no definition and is treated as a surface condition, so the surface
  // row stays visible.
  const ToothConditionDef* def = DentalConstants::conditionByCode(conditionCode);
  const bool surfaces = !(def && def->wholeTooth);
  surfaceHeading_->setVisible(surfaces);
  surfaceRow_->setVisible(surfaces);
  for (const auto& [code, chip] : surfaces_) chip->setChecked(code == surface);
  // Both sides are normalised, so a status stored in another accepted form still selects its chip.
  // setChecked() does not emit clicked, so nothing here sends a pick back to the owner.
  const QString normal = ToothStatus::normalize(status);
  for (const auto& [code, chip] : statuses_) chip->setChecked(ToothStatus::normalize(code) == normal);
}

ChartChip* FindingPickers::conditionChip(const QString& code) const {
  const auto it = conditions_.find(code);
  return it == conditions_.end() ? nullptr : it->second;
}
ChartChip* FindingPickers::surfaceChip(const QString& code) const {
  const auto it = surfaces_.find(code);
  return it == surfaces_.end() ? nullptr : it->second;
}
ChartChip* FindingPickers::statusChip(const QString& code) const {
  const auto it = statuses_.find(code);
  return it == statuses_.end() ? nullptr : it->second;
}
// Reads the row's own hidden flag, so the answer holds even while the sheet is not on screen.
bool FindingPickers::showsSurfaces() const { return !surfaceRow_->isHidden(); }

// ---- EditFindingSheet

EditFindingSheet::EditFindingSheet(OdontogramCubit& cubit, ClinicalRecord record, ToothNumberingSystem numbering,
                                   ChartReporter report, QWidget* parent)
    : QWidget(parent), cubit_(cubit), record_(std::move(record)), numbering_(numbering), report_(std::move(report)) {
  setObjectName(QStringLiteral("editFindingSheet"));
  const ToothConditionDef* def = DentalConstants::conditionByCode(record_.conditionCode);
  // A record whose code has no definition starts on CARIES, and save() sends that unless another
  // condition is picked.
  condition_ = def ? def->code : QStringLiteral("CARIES");
  surface_ = record_.surfaceId;
  status_ = record_.status;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(12);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  title_->setObjectName(QStringLiteral("editFindingTitle"));
  column->addWidget(title_);
  pinInSheet(title_, SheetPart::header);
  pickers_ = new FindingPickers(record_.toothNumber, this);
  column->addWidget(pickers_);
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(save(), QStringLiteral("Odontogram"), QStringLiteral("edit finding")); },
      AppIconKind::check, this);
  save_->setObjectName(QStringLiteral("editFindingSave"));
  column->addStretch(1);
  column->addWidget(save_);
  pinInSheet(save_, SheetPart::footer);

  // The surface is fitted to the new condition before refresh(), so the chips never show the old
  // surface against it.
  connect(pickers_, &FindingPickers::conditionPicked, this, [this](const QString& code) {
    condition_ = code;
    if (const ToothConditionDef* d = DentalConstants::conditionByCode(code))
      surface_ = surfaceForCondition(*d, surface_);
    refresh();
  });
  connect(pickers_, &FindingPickers::surfacePicked, this, [this](const QString& s) {
    surface_ = s;
    refresh();
  });
  connect(pickers_, &FindingPickers::statusPicked, this, [this](const QString& s) {
    status_ = s;
    refresh();
  });
  retranslate();
  refresh();
}

void EditFindingSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A change event can arrive while the constructor is still running. Of the widgets retranslate()
  // writes to, save_ is created last, so once it exists the title does too.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void EditFindingSheet::retranslate() {
  const bool fa = AppDate::isFa(this);
  const QString sep = fa ? QStringLiteral("، ") : QStringLiteral(" · ");
  title_->setText(pick(fa, "Edit finding", "ویرایش مورد") + sep + pick(fa, "Tooth ", "دندان ") +
                  chartToothText(fa, record_.toothNumber, numbering_));
  save_->setText(pick(fa, "Save", "ذخیره"));
}

void EditFindingSheet::refresh() {
  pickers_->setPicks(condition_, surface_, status_);
  save_->setBusy(busy_);
}

QCoro::Task<std::optional<ChartWriteOutcome>> EditFindingSheet::save() {
  // A second press during a running write does nothing. The flag is set before the first
  // suspension, so there is no gap in which another call could pass.
  if (busy_) co_return std::nullopt;
  busy_ = true;
  refresh();
  // Turns null if the sheet is destroyed during the await. After resuming, it must be checked
  // before any member is touched.
  QPointer<EditFindingSheet> self(this);
  const ToothConditionDef* def = DentalConstants::conditionByCode(condition_);
  // Checked again here because surface_ starts as the record had it: with a whole-tooth condition
  // and no new pick, surfaceForCondition() has not run.
  const QString surface = def && def->wholeTooth ? DentalConstants::whole : surface_;
  // The sheet may close while the write runs: the chart outlives it.
  OdontogramCubit& cubit = cubit_;
  const ChartWriteOutcome outcome = co_await cubit.updateFinding(record_, condition_, status_, surface);
  if (!self) co_return outcome;
  busy_ = false;
  refresh();
  // The reporter shows the result and its answer decides whether the sheet closes; on false it
  // stays open with the picks intact for another try.
  if (report_(this, outcome)) Q_EMIT saved();
  co_return outcome;
}

QCoro::Task<> showEditFindingSheet(QWidget* parent, OdontogramCubit& cubit, ClinicalRecord record,
                                   ToothNumberingSystem numbering, ChartReporter report) {
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  // The builder holds the cubit by reference, so the cubit must outlive the sheet. The record and
  // reporter are kept as copies.
  co_await showGlassModalSheet(
      parent,
      [&cubit, record = std::move(record), numbering, report = std::move(report), parent](GlassSheet* sheet) {
        // The sheet, not its content, takes the chart's language, so that a
        // language switch while it is open reaches it.
        followScreen(sheet, parent);
        auto* scroll = new QScrollArea(sheet);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new EditFindingSheet(cubit, record, numbering, report, scroll);
        scroll->setWidget(content);
        // Asks for the content's height plus 8, up to three quarters of the window. In a window
        // 800 high, content of 200 gives 208, while content of 700 gives 600 and scrolls.
        scroll->setMinimumHeight(std::min(content->sizeHint().height() + 8, parent->window()->height() * 3 / 4));
        QObject::connect(content, &EditFindingSheet::saved, sheet, [sheet] { sheet->pop(); });
        return scroll;
      },
      options);
}

}  // namespace qiv

#include "presentation/features/treatment_plan/procedure_picker.h"

#include "core/errors/app_error_kind.h"
#include "core/errors/app_exception.h"
#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/settings/clinic_settings_repository.h"
#include "domain/stock/inventory_repository.h"
#include "domain/stock/material_consumption.h"
#include "domain/stock/treatment_material_repository.h"
#include "presentation/features/inventory/material_pick_list.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_error.h"
#include "uikit/fields/money_input.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kProcedurePickerTag = QStringLiteral("ProcedurePicker");
const QString kCustomCode = QStringLiteral("CUSTOM");

QString localCount(bool fa, qsizetype n) {
  const QString text = QLocale(fa ? QLocale::Persian : QLocale::English).toString(qlonglong(n));
  return fa ? faDigits(text) : text;
}

const std::vector<int> kUpperPermanent{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kLowerPermanent{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
const std::vector<int> kUpperPrimary{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const std::vector<int> kLowerPrimary{85, 84, 83, 82, 81, 71, 72, 73, 74, 75};

// The width the app has on screen: its outermost window's (a sheet sits in
// the app's window), or the screen's when there is no window yet.
int roomOf(QWidget* parent) {
  QWidget* outer = parent ? parent->window() : nullptr;
  while (outer && outer->parentWidget()) outer = outer->parentWidget()->window();
  if (outer) return outer->width();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry().width() : 1024;
}

QString cellStyle(const OrvaneColors& c, bool selected) {
  return QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 4px 0; background: %1; color: %2; }")
      .arg((selected ? c.brand : c.surfaceSunken).name(), (selected ? c.onBrand : c.inkSoft).name());
}

constexpr int kSubtitleRole = Qt::UserRole + 2;
constexpr int kBadgeRole = Qt::UserRole + 3;

// A tile: the name, the muted category and fee line, and on the end side the
// number of picks in a brand-coloured badge, or an add mark.
class ProcedureTileDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QFontMetrics fm(option.font);
    const bool tile = index.data(kSubtitleRole).isValid();
    return QSize(option.rect.width(), tile ? fm.height() * 2 + 14 : fm.height() + 12);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* view = qobject_cast<const QWidget*>(option.widget);
    const OrvaneColors c = OrvaneThemeX::mc(view);
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setLayoutDirection(option.direction);
    const QRect r = option.rect.adjusted(8, 4, -8, -4);
    const QFontMetrics fm(option.font);
    const QVariant subtitle = index.data(kSubtitleRole);
    const QBrush fg = index.data(Qt::ForegroundRole).value<QBrush>();
    // Leading: the painter follows the row's direction.
    const Qt::Alignment side = Qt::AlignLeft | Qt::AlignVCenter;
    if (!subtitle.isValid()) {
      QFont font = option.font;
      font.setBold(index.data(Qt::FontRole).value<QFont>().bold());
      p->setFont(font);
      p->setPen(fg.style() == Qt::NoBrush ? c.ink : fg.color());
      const Qt::Alignment align = index.data(Qt::TextAlignmentRole).isValid() ? Qt::AlignCenter : side;
      p->drawText(r, int(align), index.data(Qt::DisplayRole).toString());
      p->restore();
      return;
    }
    const int badge = 24;
    const QRect text = rtl ? r.adjusted(badge + 8, 0, 0, 0) : r.adjusted(0, 0, -badge - 8, 0);
    p->setPen(c.ink);
    p->drawText(text.adjusted(0, 0, 0, -fm.height()), int(side),
                elidedAtItsEnd(fm, index.data(Qt::DisplayRole).toString(), text.width()));
    p->setPen(c.inkMuted);
    p->drawText(text.adjusted(0, fm.height(), 0, 0), int(side), elidedAtItsEnd(fm, subtitle.toString(), text.width()));
    const QRect mark(rtl ? r.left() : r.right() - badge, r.center().y() - badge / 2, badge, badge);
    const QString count = index.data(kBadgeRole).toString();
    p->setRenderHint(QPainter::Antialiasing);
    if (count.isEmpty()) {
      p->setPen(QPen(c.brand, 2));
      p->drawLine(mark.center().x() - 6, mark.center().y(), mark.center().x() + 6, mark.center().y());
      p->drawLine(mark.center().x(), mark.center().y() - 6, mark.center().x(), mark.center().y() + 6);
    } else {
      p->setPen(Qt::NoPen);
      p->setBrush(c.brand);
      p->drawEllipse(mark);
      p->setPen(c.onBrand);
      p->drawText(mark, Qt::AlignCenter, count);
    }
    p->restore();
  }
};

QString chipStyle(const OrvaneColors& c) {
  return QStringLiteral(
             "QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; background: %2; color: %3; }"
             "QPushButton:checked { background: %4; color: %5; border-color: %4; }")
      .arg(c.line.name(), c.surface.name(), c.ink.name(), c.brand.name(), c.onBrand.name());
}

}  // namespace

QString inlineMoney(bool fa, Money amount) {
  const QString text = MoneyContext(fa).money(amount);
  static const QRegularExpression arabicScriptLetter(
      QStringLiteral("[\\x{0621}-\\x{064A}\\x{066E}-\\x{06D3}"
                     "\\x{06D5}\\x{06FA}-\\x{06FF}]"));
  if (!fa || text.contains(arabicScriptLetter)) return text;
  return QChar(0x2066) + text + QChar(0x2069);
}

// ---------------------------------------------------------------- the detail dialog

std::optional<Money> ProcedureDetailDialog::typedFee(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return Money();
  const auto value = parseAmount(t);
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return Money::tryFromReal(*value);
}

ProcedureDetailDialog::ProcedureDetailDialog(QWidget* parent, Inputs inputs, const ProcedurePickerDeps& deps)
    : QDialog(parent), in_(std::move(inputs)), deps_(deps) {
  setObjectName(QStringLiteral("procedureDetail"));
  applyDialogLook(this);
  const bool fa = in_.fa;
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const int room = roomOf(parent);
  wide_ = room >= 780;
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);
  if (room < 600) col->setContentsMargins(8, 8, 8, 8);
  auto* title = new QLabel(in_.procedure ? in_.procedure->name(fa)
                                         : qiv::pick(fa, u"Add your own service", u"افزودن خدمت دلخواه"));
  title->setObjectName(QStringLiteral("procedureDetail:title"));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  title->setFont(big);
  col->addWidget(title);

  if (!in_.procedure) {
    name_ = new QLineEdit(in_.initialName);
    name_->setPlaceholderText(qiv::pick(fa, u"Service name", u"نام خدمت"));
    name_->setObjectName(QStringLiteral("procedureDetail:name"));
    col->addWidget(name_);
    toothSwitch_ = new QCheckBox(qiv::pick(fa, u"Asks for a tooth number", u"نیاز به شماره دندان دارد"));
    col->addWidget(toothSwitch_);
    connect(toothSwitch_, &QCheckBox::toggled, this, [this] { refresh(); });
  }

  // The tooth grid, always from the patient's right to their left: one line
  // per arch when there is room, else each arch's right half above its left.
  teethBox_ = new QWidget;
  teethBox_->setLayoutDirection(Qt::LeftToRight);
  auto* teeth = new QVBoxLayout(teethBox_);
  teeth->setContentsMargins(0, 0, 0, 0);
  teeth->setSpacing(8);
  teeth->addWidget(new QLabel(qiv::pick(fa, u"Select tooth / teeth", u"انتخاب دندان(ها)")));
  const bool wide = wide_;
  const auto arch = [&](const std::vector<int>& row, QVBoxLayout* into) {
    auto* line = new QGridLayout;
    line->setSpacing(3);
    const size_t half = row.size() / 2;
    // Each half padded to 8 slots so primary teeth sit next to the midline.
    for (size_t i = 0; i < row.size(); ++i) {
      const int fdi = row[i];
      const bool right = i < half;
      const int slot = right ? int(8 - half + i) : int(i - half) + (wide ? 9 : 0);
      auto* cell = new QPushButton(deps_.toothLabel ? deps_.toothLabel(fdi, fa) : QString::number(fdi));
      cell->setObjectName(QStringLiteral("picker-tooth-%1").arg(fdi));
      cell->setCheckable(true);
      cell->setAccessibleName(qiv::pick(fa, u"Tooth", u"دندان") + u' ' + cell->text());
      cell->setStyleSheet(cellStyle(colors, false));
      cell->setMinimumWidth(26);
      connect(cell, &QPushButton::clicked, this, [this, fdi] {
        if (teeth_.contains(fdi)) teeth_.remove(fdi);
        else teeth_.insert(fdi);
        error_->clear();
        refresh();
      });
      cells_.insert(fdi, cell);
      line->addWidget(cell, wide || right ? 0 : 1, slot);
    }
    if (wide) {
      for (int c = 0; c < 17; ++c) line->setColumnStretch(c, c == 8 ? 0 : 1);
      line->setColumnMinimumWidth(8, 12);
    } else {
      for (int c = 0; c < 8; ++c) line->setColumnStretch(c, 1);
    }
    into->addLayout(line);
  };
  arch(kUpperPermanent, teeth);
  arch(kLowerPermanent, teeth);
  primaryRows_ = new QWidget;
  auto* primary = new QVBoxLayout(primaryRows_);
  primary->setContentsMargins(0, 4, 0, 0);
  primary->setSpacing(8);
  arch(kUpperPrimary, primary);
  arch(kLowerPrimary, primary);
  primaryRows_->hide();
  teeth->addWidget(primaryRows_);
  auto* toggle = new QPushButton(qiv::pick(fa, u"Primary (baby) teeth", u"دندان‌های شیری"));
  toggle->setFlat(true);
  toggle->setObjectName(QStringLiteral("procedureDetail:primary"));
  connect(toggle, &QPushButton::clicked, this, [this] {
    primaryRows_->setVisible(!primaryRows_->isVisible());
    refresh();
  });
  primaryToggle_ = toggle;
  teeth->addWidget(toggle, 0, Qt::AlignLeft);
  col->addWidget(teethBox_);

  feeLabel_ = new QLabel;
  col->addWidget(feeLabel_);
  fee_ = new QLineEdit(in_.storedFee && *in_.storedFee > Money() ? formatAmount(in_.storedFee->toReal()) : QString());
  fee_->setObjectName(QStringLiteral("procedureDetail:fee"));
  fee_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  showMoneyInput(fee_);
  connect(fee_, &QLineEdit::textChanged, this, [this] { refresh(); });
  col->addWidget(fee_);
  feeNote_ = new QLabel;
  feeNote_->setWordWrap(true);
  col->addWidget(feeNote_);
  savePrice_ =
      new QCheckBox(qiv::pick(fa, u"Save as the clinic's price", u"ذخیره به‌عنوان تعرفهٔ مطب"));
  savePrice_->setObjectName(QStringLiteral("procedureDetail:savePrice"));
  connect(savePrice_, &QCheckBox::clicked, this, [this](bool on) {
    savePriceChoice_ = on;
    refresh();
  });
  col->addWidget(savePrice_);

  auto* materialsHead = new QHBoxLayout;
  materialsHead->addWidget(new QLabel(qiv::pick(fa, u"Materials", u"مواد مصرفی")));
  fromLastTime_ = new QLabel(qiv::pick(fa, u"From last time", u"طبق دفعهٔ قبل"));
  fromLastTime_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.brand.name()));
  fromLastTime_->hide();
  materialsHead->addWidget(fromLastTime_);
  materialsHead->addStretch();
  col->addLayout(materialsHead);
  materialsNote_ = new QLabel;
  materialsNote_->setWordWrap(true);
  materialsNote_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.inkMuted.name()));
  col->addWidget(materialsNote_);
  materialList_ = new MaterialPickList(
      &materials_, [] {}, deps_.inventory, this);
  col->addWidget(materialList_);

  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("procedureDetail:error"));
  error_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.danger.name()));
  col->addWidget(error_);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  actions->addWidget(
      new OrvaneButton(OrvaneButton::Variant::text, qiv::pick(fa, u"Cancel", u"انصراف"), [this] { reject(); }));
  add_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { submit(); });
  add_->setObjectName(QStringLiteral("procedureDetail:add"));
  actions->addWidget(add_);
  col->addLayout(actions);

  if (in_.procedure)
    startDetached(prefillMaterials(in_.procedure->code), kProcedurePickerTag, QStringLiteral("remembered materials"));
  refresh();
  if (name_) name_->setFocus();
  else if (!toothSpecific()) fee_->setFocus();
}

QAbstractButton* ProcedureDetailDialog::toothCell(int fdi) const { return cells_.value(fdi); }

void ProcedureDetailDialog::addMaterial(MaterialPick pick) {
  materials_.push_back(std::move(pick));
  rebuildMaterials();
  refresh();
}

bool ProcedureDetailDialog::toothSpecific() const {
  return in_.procedure ? in_.procedure->toothSpecific : toothSwitch_ && toothSwitch_->isChecked();
}

int ProcedureDetailDialog::count() const { return toothSpecific() ? int(teeth_.size()) : 1; }

bool ProcedureDetailDialog::saveOffered() const {
  const auto fee = typedFee(fee_->text());
  return in_.canSavePrices && fee && *fee > Money() && (!in_.storedFee || *in_.storedFee != *fee);
}

QString ProcedureDetailDialog::feeMessage() const { return feeNote_->text(); }
QString ProcedureDetailDialog::errorText() const { return error_->text(); }

QCoro::Task<> ProcedureDetailDialog::prefillMaterials(QString code) {
  QPointer<ProcedureDetailDialog> self(this);
  if (!deps_.materials) co_return;
  const auto picks = co_await deps_.materials->rememberedPicksFor(code);
  if (!self || picks.empty()) co_return;
  for (const auto& p : picks) materials_.push_back(p);
  prefilled_ = true;
  rebuildMaterials();
  refresh();
}

void ProcedureDetailDialog::rebuildMaterials() { materialList_->rebuild(); }

void ProcedureDetailDialog::refresh() {
  const bool fa = in_.fa;
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const bool perTooth = toothSpecific();
  teethBox_->setVisible(perTooth);
  setMaximumWidth(perTooth && wide_ ? 652 : 520);
  for (auto it = cells_.begin(); it != cells_.end(); ++it) {
    const bool on = teeth_.contains(it.key());
    it.value()->setChecked(on);
    it.value()->setStyleSheet(cellStyle(colors, on));
  }
  const int n = count();
  feeLabel_->setText(perTooth && teeth_.size() > 1 ? qiv::pick(fa, u"Fee (per tooth)", u"تعرفه (برای هر دندان)")
                                                   : qiv::pick(fa, u"Fee", u"هزینه"));
  const auto fee = typedFee(fee_->text());
  if (!fee) {
    feeNote_->setText(qiv::pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"));
    feeNote_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.danger.name()));
  } else if (fee->isZero()) {
    feeNote_->setText(qiv::pick(
        fa, u"No fee set — nothing will be billed",
        u"تعرفه‌ای ثبت نشده — چیزی به صورت‌حساب افزوده نمی‌شود"));
    feeNote_->setStyleSheet(QStringLiteral("color: %1;").arg(colors.warn.name()));
  } else {
    feeNote_->clear();
  }
  const bool offer = saveOffered();
  savePrice_->setVisible(offer);
  const bool hasStored = in_.storedFee && *in_.storedFee > Money();
  savePrice_->setChecked(savePriceChoice_.value_or(!hasStored));
  fromLastTime_->setVisible(prefilled_);
  materialsNote_->setText(
      perTooth && teeth_.size() > 1
          ? qiv::pick(fa, u"Applied per tooth — each selected tooth gets this list.",
                      u"برای هر دندانِ انتخاب‌شده جداگانه ثبت می‌شود.")
          : qiv::pick(fa, u"Deducted from inventory when the procedure is completed.",
                      u"با ثبت انجام درمان، از موجودی انبار کم می‌شود."));
  const Money each = fee.value_or(Money());
  std::optional<Money> total = Money();
  for (int i = 0; i < n && total; ++i) total = Money::tryAdd(*total, each);
  // Fees that add up past what money holds are counted without a sum.
  const QString sum =
      !total ? QString() : (fa ? QStringLiteral("، ") : QStringLiteral(" · ")) + inlineMoney(fa, *total);
  add_->setText(n < 2 ? qiv::pick(fa, u"Add treatment", u"افزودن درمان")
                      : (fa ? QStringLiteral("افزودن ") + localCount(fa, n) + QStringLiteral(" مورد")
                            : QStringLiteral("Add ") + localCount(fa, n)) +
                            sum);
}

void ProcedureDetailDialog::submit() {
  const bool fa = in_.fa;
  if (name_ && name_->text().trimmed().isEmpty()) {
    error_->setText(qiv::pick(fa, u"Service name", u"نام خدمت"));
    return;
  }
  if (toothSpecific() && teeth_.isEmpty()) {
    error_->setText(
        qiv::pick(fa, u"Select at least one tooth.", u"دست‌کم یک دندان را انتخاب کنید."));
    return;
  }
  const auto fee = typedFee(fee_->text());
  if (!fee) {
    fee_->setFocus();
    return;
  }
  ProcedureDetailResult r;
  r.fee = *fee;
  if (toothSpecific())
    for (const auto* row : {&kUpperPermanent, &kUpperPrimary, &kLowerPrimary, &kLowerPermanent})
      for (int fdi : *row)
        if (teeth_.contains(fdi)) r.teeth.push_back(fdi);
  if (name_) r.name = name_->text().trimmed();
  r.materials = materials_;
  r.savePrice = saveOffered() && savePriceChoice_.value_or(!(in_.storedFee && *in_.storedFee > Money()));
  result_ = r;
  accept();
}

// ---------------------------------------------------------------- the sheet

ProcedurePickerSheet::ProcedurePickerSheet(ProcedurePickerDeps deps,
                                           std::function<void(std::optional<std::vector<PickedProcedure>>)> finished,
                                           QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), finished_(std::move(finished)), catalog_(deps_.catalog) {
  setObjectName(QStringLiteral("procedurePicker"));
  const bool f = fa();
  auto* col = new QVBoxLayout(this);
  auto* head = addPinnedRow(col, SheetPart::header, QStringLiteral("procedurePicker:title"));
  title_ = new QLabel(qiv::pick(f, u"Add treatment", u"افزودن درمان"));
  QFont big = title_->font();
  big.setPointSizeF(big.pointSizeF() * 1.3);
  big.setBold(true);
  title_->setFont(big);
  head->addWidget(title_, 1);
  auto* close = new QPushButton(QStringLiteral("×"));
  close->setObjectName(QStringLiteral("procedurePicker:close"));
  close->setToolTip(qiv::pick(f, u"Close", u"بستن"));
  close->setFlat(true);
  connect(close, &QPushButton::clicked, this, [this] { requestClose(); });
  head->addWidget(close);

  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("procedurePicker:search"));
  search_->setPlaceholderText(qiv::pick(f, u"Search services…", u"جست‌وجوی خدمات…"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  col->addWidget(search_);

  // The categories wrap onto a second line rather than run past the edge:
  // the last ones, cut there, read "جراحی و کش…".
  auto* chipsBox = new QWidget;
  chips_ = new WrapLayout(chipsBox, 6, 6);
  chips_->setContentsMargins(0, 0, 0, 0);
  const auto addChip = [this](std::optional<ProcedureCategory> c, const QString& label) {
    auto* chip = new QPushButton(shownAsWritten(label));
    chip->setCheckable(true);
    chip->setProperty("category", c ? code(*c) : QString());
    connect(chip, &QPushButton::clicked, this, [this, c] {
      category_ = !c || category_ == c ? std::nullopt : c;
      rebuild();
    });
    chips_->addWidget(chip);
    chipButtons_.append(chip);
  };
  addChip(std::nullopt, qiv::pick(f, u"All", u"همه"));
  for (const ProcedureCategory c : procedureCategories()) addChip(c, procedureCategoryLabel(c, f));
  col->addWidget(chipsBox);

  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("procedurePicker:list"));
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setItemDelegate(new ProcedureTileDelegate(list_));
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const QString code = item->data(Qt::UserRole).toString();
    if (code == u"+own") return startDetached(openCustom(), kProcedurePickerTag, QStringLiteral("own service"));
    if (code.isEmpty()) return;
    if (const auto p = catalog_.byCode(code)) {
      // The row's own procedure: a custom one reusing a built-in code lists both.
      const int index = item->data(Qt::UserRole + 1).toInt();
      startDetached(
          openDetail(index >= 0 && index < catalog_.procedures().size() ? catalog_.procedures().at(index) : *p),
          kProcedurePickerTag, QStringLiteral("service detail"));
    }
  });
  col->addWidget(list_, 1);

  auto* bar = addPinnedRow(col, SheetPart::footer, QStringLiteral("procedurePicker:actions"));
  auto* summary = new QPushButton;
  summary->setObjectName(QStringLiteral("procedurePicker:summary"));
  summary->setToolTip(qiv::pick(f, u"Selected services", u"خدمت‌های انتخاب‌شده"));
  summary->setFlat(true);
  summary_ = summary;
  bar->addWidget(summary);
  bar->addStretch();
  add_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(),
                          [this] { startDetached(finish(), kProcedurePickerTag, QStringLiteral("add the basket")); });
  add_->setObjectName(QStringLiteral("procedurePicker:add"));
  bar->addWidget(add_);
  connect(summary, &QPushButton::clicked, this,
          [this] { startDetached(reviewPicks(), kProcedurePickerTag, QStringLiteral("review the basket")); });

  rebuild();
  startDetached(loadFresh(), kProcedurePickerTag, QStringLiteral("fresh catalog"));
}

QCoro::Task<> ProcedurePickerSheet::reviewPicks() {
  // The basket, one row per pick, each removable.
  auto* review = new QDialog(this);
  applyDialogLook(review);
  review->setWindowTitle(qiv::pick(fa(), u"Selected services", u"خدمت‌های انتخاب‌شده"));
  auto* v = new QVBoxLayout(review);
  // Held by this flow while the dialog is open; its rows' buttons refill it through a weak reference.
  const auto fill = std::make_shared<std::function<void()>>();
  *fill = [this, review, v, weakFill = std::weak_ptr(fill)] {
    while (QLayoutItem* i = v->takeAt(0)) {
      if (i->widget()) i->widget()->deleteLater();
      delete i;
    }
    for (const auto& pick : picks_) {
      auto* row = new QWidget;
      auto* h = new QHBoxLayout(row);
      const auto p = catalog_.byCode(pick->code);
      const QString name = p ? p->name(fa()) : (pick->name.isEmpty() ? pick->code : pick->name);
      QList<std::optional<QString>> parts;
      if (pick->tooth)
        parts << qiv::pick(fa(), u"Tooth", u"دندان") + u' ' +
                     (deps_.toothLabel ? deps_.toothLabel(*pick->tooth, fa()) : QString::number(*pick->tooth));
      parts << (pick->fee > Money() ? inlineMoney(fa(), pick->fee) : qiv::pick(fa(), u"No fee set", u"تعرفه ثبت نشده"));
      h->addWidget(new QLabel(name + QStringLiteral("\n") + joinParts(parts, fa())), 1);
      auto* remove = new QPushButton(QStringLiteral("×"));
      remove->setToolTip(qiv::pick(fa(), u"Remove procedure", u"حذف خدمت"));
      const PickedProcedure* raw = pick.get();
      connect(remove, &QPushButton::clicked, review, [this, review, raw, weakFill] {
        removePick(raw);
        if (picks_.empty()) review->accept();
        else if (const auto again = weakFill.lock()) QMetaObject::invokeMethod(review, *again, Qt::QueuedConnection);
      });
      h->addWidget(remove);
      v->addWidget(row);
    }
    v->addWidget(new OrvaneButton(OrvaneButton::Variant::text, qiv::pick(fa(), u"Done", u"انجام شد"),
                                  [review] { review->accept(); }));
  };
  (*fill)();
  co_await runDialog(review);
}

bool ProcedurePickerSheet::fa() const { return AppDate::isFa(this); }

void ProcedurePickerSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) rebuild();
}

QAbstractButton* ProcedurePickerSheet::chip(std::optional<ProcedureCategory> category) const {
  const QString key = category ? code(*category) : QString();
  for (QAbstractButton* b : chipButtons_)
    if (b->property("category").toString() == key) return b;
  return nullptr;
}

QCoro::Task<> ProcedurePickerSheet::loadFresh() {
  QPointer<ProcedurePickerSheet> self(this);
  try {
    if (deps_.preferences)
      if (const auto text = deps_.preferences->getString(kProcedureUsagePreference); text && !text->isEmpty())
        if (const auto json = tryParseJson(*text); json && json->is_object())
          for (auto it = json->begin(); it != json->end(); ++it)
            if (it.value().is_number()) usage_.insert(QString::fromStdString(it.key()), int(it.value().get<double>()));
    if (deps_.settings) {
      const auto settings = co_await deps_.settings->get(deps_.clinicId);
      if (!self) co_return;
      if (settings) catalog_ = ProcedureCatalog::fromSettingsJson(settings->procedureCatalogJson);
    }
  } catch (const std::exception& e) {
    AppLogger::warning(kProcedurePickerTag, QStringLiteral("fresh catalog unread: ") + errorLogText(e));
  }
  if (self) rebuild();
}

QHash<QString, Money> ProcedurePickerSheet::learnedFees() const {
  QHash<QString, Money> fees;
  for (const auto& pick : picks_)
    if (priceToSave_.contains(pick.get())) fees.insert(pick->code, pick->fee);
  return fees;
}

std::optional<Money> ProcedurePickerSheet::feeFor(const QString& code) const {
  const auto learned = learnedFees();
  if (const auto it = learned.constFind(code); it != learned.constEnd()) return *it;
  return catalog_.feeFor(code);
}

QStringList ProcedurePickerSheet::shownRows() const {
  QStringList out;
  for (int i = 0; i < list_->count(); ++i) {
    const QString code = list_->item(i)->data(Qt::UserRole).toString();
    out << (code.isEmpty() ? QStringLiteral("#") + list_->item(i)->text() : code);
  }
  return out;
}

void ProcedurePickerSheet::rebuild() {
  const bool f = fa();
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  // Words of the interface's language, set again when it changes.
  title_->setText(qiv::pick(f, u"Add treatment", u"افزودن درمان"));
  search_->setPlaceholderText(qiv::pick(f, u"Search services…", u"جست‌وجوی خدمات…"));
  summary_->setToolTip(qiv::pick(f, u"Selected services", u"خدمت‌های انتخاب‌شده"));
  for (QAbstractButton* b : chipButtons_) {
    b->setStyleSheet(chipStyle(colors));
    const QString key = b->property("category").toString();
    const auto category = tryFromCode<ProcedureCategory>(key);
    const QString label = category ? procedureCategoryLabel(*category, f) : qiv::pick(f, u"All", u"همه");
    b->setText(shownAsWritten(label));
    b->setChecked(category_ ? key == code(*category_) : key.isEmpty());
  }
  const QString query = search_->text().trimmed();
  const QList<DentalProcedure> results = catalog_.search(query, category_);
  QHash<QString, int> inBasket;
  for (const auto& pick : picks_) ++inBasket[pick->code];
  list_->clear();
  const auto header = [&](const QString& text) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setForeground(colors.brand);
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    list_->addItem(item);
  };
  const auto tile = [&](const DentalProcedure& p, bool showCategory) {
    QList<std::optional<QString>> parts;
    if (showCategory) parts << procedureCategoryLabel(p.category, f);
    const auto fee = feeFor(p.code);
    parts << (fee && *fee > Money() ? inlineMoney(f, *fee) : qiv::pick(f, u"No fee set", u"تعرفه ثبت نشده"));
    const int n = inBasket.value(p.code);
    auto* item = new QListWidgetItem(p.name(f));
    item->setData(kSubtitleRole, joinParts(parts, f));
    item->setData(kBadgeRole, n > 0 ? localCount(f, n) : QString());
    item->setData(Qt::UserRole, p.code);
    item->setData(Qt::UserRole + 1, int(catalog_.procedures().indexOf(p)));
    list_->addItem(item);
  };
  const bool plain = query.isEmpty() && !category_;
  if (plain) {
    QStringList focus = deps_.focusCategories ? deps_.focusCategories() : QStringList();
    const auto frequent = rankFrequent(catalog_.procedures(), usage_, procedureCategoriesByName(focus));
    if (!frequent.isEmpty()) {
      header(qiv::pick(f, u"Frequently used", u"پرکاربردها"));
      for (const auto& p : frequent) tile(p, true);
    }
    for (const ProcedureCategory c : procedureCategories()) {
      bool any = false;
      for (const auto& p : results)
        if (p.category == c) {
          if (!any) header(procedureCategoryLabel(c, f));
          any = true;
          tile(p, false);
        }
    }
  } else if (!results.isEmpty()) {
    for (const auto& p : results) tile(p, true);
  } else {
    auto* none = new QListWidgetItem(qiv::pick(f, u"No matching service.", u"خدمتی با این نام پیدا نشد."));
    none->setFlags(Qt::ItemIsEnabled);
    none->setTextAlignment(Qt::AlignCenter);
    none->setForeground(colors.inkMuted);
    list_->addItem(none);
  }
  auto* own = new QListWidgetItem(QStringLiteral("+ ") + qiv::pick(f, u"Add your own service", u"افزودن خدمت دلخواه"));
  own->setData(Qt::UserRole, QStringLiteral("+own"));
  own->setForeground(colors.brand);
  list_->addItem(own);

  // The bottom bar.
  std::optional<Money> total = Money();
  int unpriced = 0;
  for (const auto& pick : picks_) {
    if (total) total = Money::tryAdd(*total, pick->fee);
    if (pick->fee <= Money()) ++unpriced;
  }
  const qsizetype n = qsizetype(picks_.size());
  summary_->setVisible(n > 0);
  // Fees that add up past what money holds are counted without a sum.
  const QString sum = total ? inlineMoney(f, *total) : QString();
  QString first =
      f ? localCount(f, n) + QStringLiteral(" مورد") + (total ? QStringLiteral("، ") + sum : QString())
        : localCount(f, n) + QStringLiteral(" selected") + (total ? QStringLiteral(" · ") + sum : QString());
  if (unpriced > 0)
    first += u'\n' + (f ? localCount(f, unpriced) + QStringLiteral(" مورد بدون تعرفه")
                        : localCount(f, unpriced) + QStringLiteral(" with no fee"));
  // A Persian line that starts with a figure still reads right to left.
  summary_->setText(f ? QChar(0x200F) + first.replace(u'\n', QStringLiteral("\n\u200F")) : first);
  add_->setEnabled(n > 0);
  add_->setText(
      n == 0 ? qiv::pick(f, u"Done", u"انجام شد")
             : (f ? QStringLiteral("افزودن ") + localCount(f, n) + QStringLiteral(" مورد") +
                        (total ? QStringLiteral("، ") + sum : QString())
                  : QStringLiteral("Add ") + localCount(f, n) + (total ? QStringLiteral(" · ") + sum : QString())));
}

QCoro::Task<std::optional<ProcedureDetailResult>> ProcedurePickerSheet::askDetail(ProcedureDetailDialog* dialog) {
  if (runDetail) {
    const auto result = runDetail(*dialog);
    delete dialog;
    co_return result;
  }
  QPointer<ProcedureDetailDialog> guard(dialog);
  dialog->open();
  const int answer = co_await dialogEnd(dialog);
  if (!guard) co_return std::nullopt;
  const auto result = answer == QDialog::Accepted ? guard->result() : std::nullopt;
  guard->deleteLater();
  co_return result;
}

QCoro::Task<> ProcedurePickerSheet::openDetail(DentalProcedure procedure) {
  QPointer<ProcedurePickerSheet> self(this);
  const auto result = co_await askDetail(new ProcedureDetailDialog(
      this, {procedure, feeFor(procedure.code), fa(), deps_.canSavePrices && deps_.canSavePrices(), QString()}, deps_));
  if (self && result) applyDetail(procedure, *result);
}

QCoro::Task<> ProcedurePickerSheet::openCustom() {
  QPointer<ProcedurePickerSheet> self(this);
  const bool mayStore = deps_.canSavePrices && deps_.canSavePrices();
  const auto result = co_await askDetail(
      new ProcedureDetailDialog(this, {std::nullopt, std::nullopt, fa(), mayStore, search_->text().trimmed()}, deps_));
  if (!self || !result || !result->name) co_return;
  DentalProcedure own{kCustomCode, ProcedureCategory::adjunct, *result->name, *result->name, false, 30, true};
  if (mayStore) {
    own.code = QStringLiteral("CU-") + newUuid().left(8);
    own.toothSpecific = !result->teeth.empty();
    newCustom_.push_back(own);
  }
  applyDetail(own, *result);
}

void ProcedurePickerSheet::applyDetail(const DentalProcedure& procedure, const ProcedureDetailResult& result) {
  const QString name = result.name ? *result.name : procedure.nameEn;
  std::vector<std::optional<int>> teeth;
  if (result.teeth.empty()) teeth.push_back(std::nullopt);
  for (int t : result.teeth) teeth.push_back(t);
  const bool pricing = result.savePrice && result.fee > Money() && procedure.code != kCustomCode;
  const std::optional<Money> listed = feeFor(procedure.code);
  for (const auto& tooth : teeth) {
    auto pick = std::make_shared<PickedProcedure>(PickedProcedure{
        procedure.code, name, result.fee, tooth, result.materials, result.fee != listed.value_or(Money())});
    if (pricing) priceToSave_.insert(pick.get());
    picks_.push_back(std::move(pick));
  }
  ++usage_[procedure.code];
  rebuild();
  if (result.materials.empty() || procedure.code == kCustomCode || !deps_.preferences) return;
  try {
    std::vector<TreatmentMaterial> materials;
    for (const MaterialPick& m : result.materials)
      materials.push_back(
          TreatmentMaterial{m.materialId.value_or(newUuid()), QString(), m.itemId, m.name, m.qty, m.unit, 0, {}});
    const auto remembered = rememberMaterials(
        decodeLastMaterials(deps_.preferences->getString(kLastMaterialsPreference)), procedure.code, materials);
    deps_.preferences->setString(kLastMaterialsPreference, encodeLastMaterials(remembered));
  } catch (const std::exception& e) {
    AppLogger::warning(kProcedurePickerTag, QStringLiteral("materials not remembered: ") + errorLogText(e));
  }
}

void ProcedurePickerSheet::removePick(const PickedProcedure* pick) {
  QString code;
  for (auto it = picks_.begin(); it != picks_.end(); ++it)
    if (it->get() == pick) {
      code = (*it)->code;
      priceToSave_.remove(pick);
      picks_.erase(it);
      break;
    }
  const bool stillPicked = std::any_of(picks_.begin(), picks_.end(), [&](const auto& p) { return p->code == code; });
  if (!stillPicked)
    newCustom_.erase(
        std::remove_if(newCustom_.begin(), newCustom_.end(), [&](const DentalProcedure& p) { return p.code == code; }),
        newCustom_.end());
  rebuild();
}

void ProcedurePickerSheet::requestClose() {
  startDetached(closeAsked(), kProcedurePickerTag, QStringLiteral("close the picker"));
}

QCoro::Task<> ProcedurePickerSheet::closeAsked() {
  if (done_) co_return;
  if (!picks_.empty()) {
    QPointer<ProcedurePickerSheet> self(this);
    const int n = int(picks_.size());
    bool discard = false;
    if (confirmDiscard) {
      discard = confirmDiscard(n);
    } else {
      auto* box = new QMessageBox(this);
      const bool f = fa();
      box->setText(n == 1
                       ? qiv::pick(f, u"Discard the selected service?",
                                   u"خدمتِ انتخاب‌شده کنار گذاشته شود؟")
                       : (f ? localCount(f, n) +
                                  QStringLiteral(" خدمتِ انتخاب‌شده کنار گذاشته شود؟")
                            : QStringLiteral("Discard ") + localCount(f, n) + QStringLiteral(" selected services?")));
      box->addButton(qiv::pick(f, u"Keep picking", u"ادامهٔ انتخاب"), QMessageBox::RejectRole);
      QPushButton* leave = box->addButton(qiv::pick(f, u"Discard", u"کنار گذاشتن"), QMessageBox::AcceptRole);
      discard = co_await runMessageBox(box, leave);
    }
    if (!self || !discard || done_) co_return;
  }
  done_ = true;
  finished_(std::nullopt);
}

QCoro::Task<> ProcedurePickerSheet::finish() {
  QPointer<ProcedurePickerSheet> self(this);
  if (finishing_ || done_ || picks_.empty()) co_return;
  finishing_ = true;
  std::vector<PickedProcedure> result;
  for (const auto& p : picks_) result.push_back(*p);
  if (deps_.preferences) {
    Json counts = Json::object();
    for (auto it = usage_.begin(); it != usage_.end(); ++it) counts[it.key().toStdString()] = it.value();
    deps_.preferences->setString(kProcedureUsagePreference, toJsonText(counts));
  }
  const auto fees = learnedFees();
  const bool mayStore = deps_.canSavePrices && deps_.canSavePrices();
  if (mayStore && deps_.settings && (!fees.isEmpty() || !newCustom_.empty())) {
    try {
      const auto base = co_await deps_.settings->get(deps_.clinicId);
      if (!base) throw SettingsNotReadyException();
      QString json = base->procedureCatalogJson;
      for (const DentalProcedure& own : newCustom_) json = ProcedureCatalog::withCustom(json, own);
      for (auto it = fees.begin(); it != fees.end(); ++it) json = ProcedureCatalog::withFee(json, it.key(), *it);
      if (!ProcedureCatalog::sameSettingsJson(base->procedureCatalogJson, json)) {
        ClinicSettings next = *base;
        next.procedureCatalogJson = json;
        const ClinicSettings saved = co_await deps_.settings->save(next, *base);
        if (deps_.applySettings) deps_.applySettings(saved);
      }
    } catch (...) {
      if (self) showAppError(self, std::current_exception());
    }
  }
  if (!self) co_return;
  done_ = true;
  finished_(std::move(result));
}

QCoro::Task<std::optional<std::vector<PickedProcedure>>> showProcedurePicker(QWidget* parent,
                                                                             ProcedurePickerDeps deps) {
  auto result = std::make_shared<std::optional<std::vector<PickedProcedure>>>();
  GlassSheetOptions options;
  options.enableDrag = false;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  co_await showGlassModalSheet(
      parent,
      [deps = std::move(deps), result](GlassSheet* sheet) -> QWidget* {
        auto* content =
            new ProcedurePickerSheet(deps, [sheet, result](std::optional<std::vector<PickedProcedure>> picks) {
              *result = std::move(picks);
              sheet->pop(true);
            });
        content->setMaximumWidth(680);
        if (sheet->parentWidget()) content->setMinimumHeight(int(sheet->parentWidget()->height() * 0.88));
        return content;
      },
      options);
  if (*result && (*result)->empty()) co_return std::nullopt;
  co_return std::optional<std::vector<PickedProcedure>>(*result);
}

}  // namespace qiv

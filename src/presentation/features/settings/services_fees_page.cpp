/*
 * Shows the clinic's price list as one painted block per category and lets the user search it, set
 * fees, and add, edit or delete the clinic's own services. catalog_ is the copy on show: load()
 * fills it from the stored row, followStored() replaces it when that row changes, and runEdit()
 * replaces it after a save; render() then rebuilds the blocks from it. A dialog's answer becomes a
 * function over the catalog text, which runEdit() applies to the stored row. While such writes
 * run, writing_ holds stored updates back.
 */
#include "presentation/features/settings/services_fees_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/serial_tasks.h"
#include "core/utils/text_helpers.h"
#include "core/utils/value_watch.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/settings/clinic_settings_repository.h"
#include "domain/access/access_refused.h"
#include "presentation/features/team/team_confirm_dialog.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_direction.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kServicesFeesPageTag = QStringLiteral("ServicesFees");

constexpr int kHeaderHeight = 44;
constexpr int kRowHeight = 46;
constexpr int kMenuWidth = 34;
constexpr int kInset = 16;

QString feeLabel(bool fa) { return pick(fa, QStringLiteral("Fee"), QStringLiteral("هزینه")); }
QString feeHelp(bool fa) {
  return pick(fa, QStringLiteral("Leave it empty if there is no fee."),
              QStringLiteral("اگر تعرفه‌ای ندارد، خالی بگذارید."));
}
QString feeError(bool fa) {
  return pick(fa, QStringLiteral("Enter a valid amount"), QStringLiteral("یک مبلغ معتبر وارد کنید"));
}
QString saveLabel(bool fa) { return pick(fa, QStringLiteral("Save"), QStringLiteral("ذخیره")); }
QString addLabel(bool fa) {
  return pick(fa, QStringLiteral("Add your own service"), QStringLiteral("افزودن خدمت دلخواه"));
}

// The order the categories' blocks stand in, whatever the enum's.
const QList<ProcedureCategory>& blockOrder() {
  using C = ProcedureCategory;
  // render() and shownBlocks() walk this list, so a category left out of it would get no block and
  // its services would not appear on the page.
  static const QList<C> order{C::exam,  C::xray,      C::preventive,   C::restorative,      C::endo,
                              C::perio, C::surgery,   C::fixedProstho, C::removableProstho, C::implant,
                              C::ortho, C::pediatric, C::cosmetic,     C::adjunct};
  return order;
}

// What the fee fields of both dialogs have in common; each dialog adds its own change and submit
// handlers.
AppTextFieldOptions feeOptions(const FeeFieldAffixes& affixes, bool fa) {
  AppTextFieldOptions o;
  o.label = feeLabel(fa);
  o.helpText = feeHelp(fa);
  o.prefixText = affixes.prefix;
  o.suffixText = affixes.suffix;
  o.inputHints = Qt::ImhFormattedNumbersOnly;
  // Amounts read left to right in either language.
  o.textDirection = Qt::LeftToRight;
  return o;
}

// Dialog titles that are names keep their own direction on the reading side.
void directTitle(ThemedLabel* title, const QString& text, bool fa) {
  // A service name is free text, so it must not be read as markup.
  title->setTextFormat(Qt::PlainText);
  title->setLayoutDirection(ownTextDirection(text).value_or(fa ? Qt::RightToLeft : Qt::LeftToRight));
  // The label's layout direction follows the name, and Qt mirrors left and right in a
  // right-to-left widget. AlignAbsolute stops that: a Persian name in an English dialog still
  // stands at the left.
  title->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
}

QString refusalText(bool fa) {
  return pick(
      fa,
      QStringLiteral("You don't have permission to change the price list. Ask the owner for the Change "
                     "clinic settings right."),
      QStringLiteral(
          "اجازهٔ تغییر فهرست تعرفه‌ها را ندارید. از مالک مطب دسترسی «تغییر تنظیمات مطب» را "
          "بخواهید."));
}

}  // namespace

// ---- ServiceFeeBlock

ServiceFeeBlock::ServiceFeeBlock(QWidget* parent) : QWidget(parent) {
  // Without tracking, Qt sends move events only while a button is held, and rows would not light
  // up under the pointer.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Replaces the whole content. The hovered row is forgotten because its index may now belong to
// another service, and the fixed height is worked out again from the new number of rows.
void ServiceFeeBlock::set(const QString& label, const QList<Row>& rows, bool fa) {
  label_ = label;
  rows_ = rows;
  fa_ = fa;
  hovered_ = -1;
  setFixedHeight(sizeHint().height());
  updateGeometry();
  update();
}

int ServiceFeeBlock::indexOf(const QString& code) const {
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_[i].procedure.code == code) return i;
  return -1;
}

// The header, the rows and 8 pixels for the rounded bottom edge: three rows make 44 + 3 * 46 + 8 =
// 190.
QSize ServiceFeeBlock::sizeHint() const { return {440, kHeaderHeight + int(rows_.size()) * kRowHeight + 8}; }

// One pixel is left free on either side for the border. Row 2 starts at 44 + 2 * 46 = 136. An
// index out of range gives an empty rectangle.
QRect ServiceFeeBlock::rowRect(int index) const {
  if (index < 0 || index >= rows_.size()) return {};
  return {1, kHeaderHeight + index * kRowHeight, width() - 2, kRowHeight};
}

// Empty for a service that isn't the clinic's own. An empty rectangle contains no point, so a
// click anywhere on such a row counts as a tap on the row. Otherwise the square is centred in the
// row's height, (46 - 34) / 2 = 6 pixels from its top.
QRect ServiceFeeBlock::menuRect(int index) const {
  if (index < 0 || index >= rows_.size() || !rows_[index].procedure.custom) return {};
  const QRect row = rowRect(index);
  // At the row's end: the right in a left-to-right page, the left otherwise.
  const int x = fa_ ? row.left() + 6 : row.right() - 6 - kMenuWidth;
  return {x, row.top() + (kRowHeight - kMenuWidth) / 2, kMenuWidth, kMenuWidth};
}

int ServiceFeeBlock::rowAt(const QPoint& pos) const {
  // Needed before the division, which rounds towards zero: y = 30 would give -14 / 46 = 0 and hit
  // the first row from the header.
  if (pos.y() < kHeaderHeight) return -1;
  const int index = (pos.y() - kHeaderHeight) / kRowHeight;
  // The strip under the last row divides to an index equal to the row count. With two rows, y =
  // 140 gives 96 / 46 = 2, which is no row.
  return index < rows_.size() ? index : -1;
}

void ServiceFeeBlock::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);

  // Start and end are worked out here by language and marked absolute, because the painter's own
  // direction, set below and changed again for each name, would otherwise mirror them a second
  // time.
  const Qt::Alignment start = Qt::AlignAbsolute | (fa_ ? Qt::AlignRight : Qt::AlignLeft);
  const Qt::Alignment end = Qt::AlignAbsolute | (fa_ ? Qt::AlignLeft : Qt::AlignRight);
  p.setLayoutDirection(fa_ ? Qt::RightToLeft : Qt::LeftToRight);
  p.setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  p.setPen(c.ink);
  p.drawText(QRect(kInset, 0, width() - 2 * kInset, kHeaderHeight), start | Qt::AlignVCenter,
             elidedAtItsEnd(p.fontMetrics(), label_, width() - 2 * kInset));

  const QFont nameFont = OrvaneThemeX::font(this, &OrvaneText::body);
  const QFont feeFont = OrvaneThemeX::font(this, &OrvaneText::bodyStrong);
  const QFont mutedFont = OrvaneThemeX::font(this, &OrvaneText::small);
  for (int i = 0; i < rows_.size(); ++i) {
    const Row& row = rows_[i];
    const QRect r = rowRect(i);
    if (i == hovered_) p.fillRect(r.adjusted(0, 0, 0, i + 1 == rows_.size() ? -6 : 0), c.hover);
    p.setPen(QPen(c.lineFaint, 1));
    p.drawLine(QPointF(r.left() + kInset, r.top() + 0.5), QPointF(r.right() - kInset, r.top() + 0.5));

    QRect content = r.adjusted(kInset, 0, -kInset, 0);
    // Only rows with a menu give up room for it; the fees of the other rows reach the full inset.
    if (row.procedure.custom) {
      const QRect menu = menuRect(i);
      paintAppIcon(p, AppIconKind::moreVert, QRectF(menu).adjusted(8, 8, -8, -8), c.inkSoft);
      if (fa_) content.setLeft(menu.right() + 4);
      else content.setRight(menu.left() - 4);
    }
    const QString feeText = row.fee.value_or(pick(fa_, QStringLiteral("No fee set"), QStringLiteral("تعرفه ثبت نشده")));
    p.setFont(row.fee ? feeFont : mutedFont);
    // The fee takes the width it needs, up to half the row, so a long amount can't push the name
    // out. In a content width of 400 the fee gets at most 200, and the name at least 400 - 200 -
    // 12 = 188.
    const int feeWidth = std::min(p.fontMetrics().horizontalAdvance(feeText) + 2, content.width() / 2);
    p.setPen(row.fee ? c.ink : c.inkMuted);
    p.drawText(content, end | Qt::AlignVCenter, elidedAtItsEnd(p.fontMetrics(), feeText, feeWidth));

    // The name in its own direction, kept to the reading side.
    const QString name = row.procedure.name(fa_);
    QRect nameBox = content;
    if (fa_) nameBox.setLeft(content.left() + feeWidth + 12);
    else nameBox.setRight(content.right() - feeWidth - 12);
    p.setFont(nameFont);
    p.setPen(c.ink);
    // The direction set for this name must not carry over to the fee of the next row, so the
    // painter's state is restored after drawing.
    p.save();
    p.setLayoutDirection(ownTextDirection(name).value_or(fa_ ? Qt::RightToLeft : Qt::LeftToRight));
    p.drawText(nameBox, start | Qt::AlignVCenter, elidedAtItsEnd(p.fontMetrics(), name, std::max(0, nameBox.width())));
    p.restore();
  }
}

void ServiceFeeBlock::mouseMoveEvent(QMouseEvent* event) {
  const int at = rowAt(event->position().toPoint());
  // Moves within one row change nothing, so the cursor is set and the block repainted only when
  // the pointer crosses into another row or off the rows.
  if (at != hovered_) {
    hovered_ = at;
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void ServiceFeeBlock::leaveEvent(QEvent* event) {
  hovered_ = -1;
  update();
  QWidget::leaveEvent(event);
}

void ServiceFeeBlock::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint pos = event->position().toPoint();
  const int at = rowAt(pos);
  if (at < 0) return;
  // Copied out of rows_, so that the signal's argument stays valid even if a slot calls set() and
  // replaces the rows.
  const QString code = rows_[at].procedure.code;
  if (menuRect(at).contains(pos)) Q_EMIT menuRequested(code, mapToGlobal(menuRect(at).bottomLeft()));
  else Q_EMIT rowTapped(code);
}

// ---- FeeDialog

FeeDialog::FeeDialog(const QString& procedureName, const QString& feeText, const FeeFieldAffixes& affixes, bool fa,
                     QWidget* parent)
    : QDialog(parent), fa_(fa) {
  setObjectName(QStringLiteral("servicesFees:feeDialog"));
  TeamDialogFrame frame = makeTeamDialogFrame(this, procedureName, 420);
  directTitle(frame.title, procedureName, fa);
  ctrl_ = new TextEditingController(feeText, this);
  AppTextFieldOptions options = feeOptions(affixes, fa);
  // The error from a refused submit goes away with the next change to the text. The new text is
  // not checked until the user submits again.
  options.onChanged = [this](const QString&) {
    if (!invalid_) return;
    invalid_ = false;
    field_->setErrorText(std::nullopt);
  };
  options.onSubmitted = [this](const QString&) { submit(); };
  field_ = new AppTextField(ctrl_, options, this);
  field_->setObjectName(QStringLiteral("servicesFees:fee"));
  frame.body->addWidget(field_);
  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, saveLabel(fa), [this] { submit(); }, std::nullopt, this);
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(save_);
}

void FeeDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  field_->lineEdit()->setFocus();
  // The old fee is selected whole, so that typing replaces it and doesn't add digits to it.
  field_->lineEdit()->selectAll();
}

// Reached from both the Save button and the Enter key. Text that can't be read as a fee keeps the
// dialog open with an error. An emptied field passes as 0, which is how the user takes a fee away.
void FeeDialog::submit() {
  const std::optional<Money> fee = parseFeeInput(ctrl_->text());
  if (!fee) {
    invalid_ = true;
    field_->setErrorText(feeError(fa_));
    return;
  }
  fee_ = fee;
  accept();
}

// ---- CustomServiceDialog

CustomServiceDialog::CustomServiceDialog(bool isNew, const QString& name, const QString& feeText, bool toothSpecific,
                                         const FeeFieldAffixes& affixes, bool fa, QWidget* parent)
    : QDialog(parent), isNew_(isNew), fa_(fa) {
  setObjectName(QStringLiteral("servicesFees:serviceDialog"));
  TeamDialogFrame frame = makeTeamDialogFrame(
      this, isNew ? addLabel(fa) : pick(fa, QStringLiteral("Edit service"), QStringLiteral("ویرایش خدمت")), 460);
  nameCtrl_ = new TextEditingController(name, this);
  feeCtrl_ = new TextEditingController(feeText, this);

  AppTextFieldOptions nameOptions;
  nameOptions.label = pick(fa, QStringLiteral("Service name"), QStringLiteral("نام خدمت"));
  // An existing name sets the field's first direction; an empty one falls back to the direction of
  // the page's language.
  nameOptions.textDirection = ownTextDirection(name).value_or(fa ? Qt::RightToLeft : Qt::LeftToRight);
  nameOptions.onChanged = [this](const QString& text) {
    // A name reads in its own direction as it is typed.
    if (const auto direction = ownTextDirection(text)) name_->lineEdit()->setLayoutDirection(*direction);
    nameMissing_ = false;
    name_->setErrorText(std::nullopt);
  };
  nameOptions.onSubmitted = [this](const QString&) { submit(); };
  name_ = new AppTextField(nameCtrl_, nameOptions, this);
  name_->setObjectName(QStringLiteral("servicesFees:name"));
  frame.body->addWidget(name_);

  AppTextFieldOptions options = feeOptions(affixes, fa);
  options.onChanged = [this](const QString&) {
    if (!feeInvalid_) return;
    feeInvalid_ = false;
    feeField_->setErrorText(std::nullopt);
  };
  options.onSubmitted = [this](const QString&) { submit(); };
  feeField_ = new AppTextField(feeCtrl_, options, this);
  feeField_->setObjectName(QStringLiteral("servicesFees:fee"));
  frame.body->addWidget(feeField_);

  tooth_ = new QCheckBox(
      pick(fa, QStringLiteral("Asks for a tooth number"), QStringLiteral("نیاز به شماره دندان دارد")), this);
  tooth_->setObjectName(QStringLiteral("servicesFees:tooth"));
  tooth_->setChecked(toothSpecific);
  frame.body->addWidget(tooth_);

  cancel_ = new OrvaneButton(
      OrvaneButton::Variant::text, teamCancelLabel(fa), [this] { reject(); }, std::nullopt, this);
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, saveLabel(fa), [this] { submit(); }, std::nullopt, this);
  frame.actions->addWidget(cancel_);
  frame.actions->addWidget(save_);
}

void CustomServiceDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a new service starts in the name field; for an existing one the focus is left where Qt
  // puts it.
  if (isNew_) name_->lineEdit()->setFocus();
}

// Checks both fields before refusing, so that a missing name and a bad fee show together. The name
// is trimmed first, so one made of spaces counts as missing.
void CustomServiceDialog::submit() {
  const QString name = nameCtrl_->text().trimmed();
  const std::optional<Money> fee = parseFeeInput(feeCtrl_->text());
  if (name.isEmpty() || !fee) {
    nameMissing_ = name.isEmpty();
    feeInvalid_ = !fee;
    // Passing no text clears the error of a field that has been put right since the last attempt,
    // while the other may still show its own.
    name_->setErrorText(nameMissing_ ? std::optional(pick(fa_, QStringLiteral("Required"), QStringLiteral("الزامی")))
                                     : std::nullopt);
    feeField_->setErrorText(feeInvalid_ ? std::optional(feeError(fa_)) : std::nullopt);
    return;
  }
  result_ = Result{name, *fee, tooth_->isChecked()};
  accept();
}

// ---- ServicesFeesPage

ServicesFeesPage::ServicesFeesPage(ServicesFeesPageServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      catalog_(services_.config ? services_.config->procedureCatalog : ProcedureCatalog()),
      writes_(std::make_shared<SerialTasks>()) {
  setObjectName(QStringLiteral("ServicesFeesPage"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  const DetailPageBar bar = addDetailPageBar(this, v, QStringLiteral("/admin/clinic/clinical"));
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("servicesFees:back"));

  stack_ = new QStackedWidget(this);
  v->addWidget(stack_, 1);
  // The order of the pages matters: the spinner is index 0 and the list, added further down, is
  // index 1, which load() switches to by number.
  stack_->addWidget(spinnerPane());

  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 0);
  auto* body = new QVBoxLayout(column);
  body->setContentsMargins(0, 0, 0, 88);  // room below the list for the add button
  body->setSpacing(12);
  intro_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, column);
  intro_->setWordWrap(true);
  body->addWidget(intro_);
  searchText_ = new TextEditingController(QString(), this);
  AppTextFieldOptions searchOptions;
  // A grey that reads on either look: the icon is drawn once.
  searchOptions.prefixIcon = appIcon(AppIconKind::search, QColor(0x80, 0x80, 0x80));
  // Searching goes through render() again, which filters catalog_ in memory and reads nothing from
  // the store.
  searchOptions.onChanged = [this](const QString&) { render(); };
  search_ = new AppTextField(searchText_, searchOptions, column);
  search_->setObjectName(QStringLiteral("servicesFees:search"));
  search_->setMaximumWidth(560);
  body->addWidget(search_);
  grid_ = new ResponsiveGrid({}, 440, 4, 12, 12, column);
  body->addWidget(grid_);
  body->addStretch(1);
  stack_->addWidget(scroller);

  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(editCustom(std::nullopt), kServicesFeesPageTag, QStringLiteral("add a service")); },
      AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("servicesFees:add"));
  // The button lies over the list and is in no layout, so it must be kept on top here and
  // positioned by hand in placeFloatingButton().
  add_->raise();

  // Sets the texts before the first read ends; the render() inside it does nothing while loading_
  // is set.
  retext();
  if (services_.repository && services_.session) {
    stored_ = services_.repository->watch(services_.session->clinicId);
    if (stored_) connect(stored_.get(), &ValueWatchBase::updated, this, &ServicesFeesPage::followStored);
  }
  startDetached(load(), kServicesFeesPageTag, QStringLiteral("load the price list"));
}

ServicesFeesPage::~ServicesFeesPage() = default;

bool ServicesFeesPage::fa() const { return AppDate::isFa(this); }

// A block whose category has no match is kept hidden, not deleted, so a hidden one is reported as
// absent. isHidden() looks at the block's own state and not its parents', so the answer holds even
// while the page itself is not on screen.
ServiceFeeBlock* ServicesFeesPage::block(ProcedureCategory category) const {
  ServiceFeeBlock* b = blocks_.value(int(category));
  return b && !b->isHidden() ? b : nullptr;
}

QList<ServiceFeeBlock*> ServicesFeesPage::shownBlocks() const {
  QList<ServiceFeeBlock*> out;
  for (ProcedureCategory c : blockOrder())
    if (ServiceFeeBlock* b = block(c)) out << b;
  return out;
}

// Ends the spinner whatever happens. With no repository or session, a failed read or no stored
// row, the page shows the catalog that the constructor took from the configuration.
QCoro::Task<> ServicesFeesPage::load() {
  QPointer<ServicesFeesPage> self(this);
  std::optional<ClinicSettings> row;
  try {
    if (services_.repository && services_.session)
      row = co_await services_.repository->get(services_.session->clinicId);
  } catch (...) {
    // The configuration's catalog stays on show.
    row.reset();
  }
  if (!self) co_return;
  if (row) catalog_ = ProcedureCatalog::fromSettingsJson(row->procedureCatalogJson);
  // Must come before render(), which returns at once while this is set.
  loading_ = false;
  stack_->setCurrentIndex(1);
  render();
}

void ServicesFeesPage::followStored() {
  // The first read shows what it read; a read under a write could show the row before it.
  if (loading_ || !stored_ || !stored_->value() || !*stored_->value()) return;
  if (writing_ > 0) {
    // Only a mark is kept, not the new value: when the last write ends, runEdit() calls back here
    // and the value is read then.
    storedChanged_ = true;
    return;
  }
  storedChanged_ = false;
  catalog_ = ProcedureCatalog::fromSettingsJson((*stored_->value())->procedureCatalogJson);
  render();
}

// Runs from the constructor and again on a change of language or direction. It ends in render()
// because category names, service names and amounts depend on the language as well.
void ServicesFeesPage::retext() {
  const bool fa = this->fa();
  setWindowTitle(pick(fa, QStringLiteral("Services & fees"), QStringLiteral("خدمات و تعرفه‌ها")));
  back_->setText(pick(fa, QStringLiteral("Back"), QStringLiteral("بازگشت")));
  add_->setText(addLabel(fa));
  intro_->setText(pick(
      fa, QStringLiteral("Set your price list once — new treatment plans fill fees in automatically."),
      QStringLiteral(
          "تعرفه‌ها را یک‌بار تنظیم کنید؛ طرح‌های درمان جدید به‌صورت خودکار قیمت "
          "می‌گیرند.")));
  search_->setHint(pick(fa, QStringLiteral("Search services…"), QStringLiteral("جست‌وجوی خدمات…")));
  // The new label can change the button's width, so its place has to be worked out again.
  placeFloatingButton(add_, 24);
  render();
}

void ServicesFeesPage::render() {
  if (loading_) return;
  const bool fa = this->fa();
  const ClinicConfig& config = services_.config ? *services_.config : ClinicConfig::instance();
  const QList<DentalProcedure> results = catalog_.search(searchText_->text().trimmed());
  QHash<int, QList<ServiceFeeBlock::Row>> byCategory;
  for (const DentalProcedure& p : results) {
    const std::optional<Money> fee = catalog_.feeFor(p.code);
    // A service without a fee gets an empty value rather than a formatted 0, and its block then
    // paints the muted "No fee set" text.
    byCategory[int(p.category)].append(
        {p, fee ? std::optional(config.isolatedMoney(fa, fee->toReal())) : std::nullopt});
  }
  // Empties the grid before filling it in block order. Deleting a layout item doesn't delete its
  // widget, so the blocks live on as children of grid_ and are used again below.
  ResponsiveGridLayout* layout = grid_->grid();
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  for (ProcedureCategory category : blockOrder()) {
    const auto rows = byCategory.constFind(int(category));
    // A reference into blocks_, so the block created below is stored by assigning to it. Each
    // category's block is built, and its signals connected, once.
    ServiceFeeBlock*& b = blocks_[int(category)];
    if (rows == byCategory.constEnd()) {
      // The next search may bring the category back, so its block is kept for reuse.
      if (b) b->hide();
      continue;
    }
    if (!b) {
      b = new ServiceFeeBlock(grid_);
      b->setObjectName(QStringLiteral("servicesFees:block:") + code(category));
      connect(b, &ServiceFeeBlock::rowTapped, this, [this](const QString& code) {
        // Looked up when the row is tapped, so the dialog opens with the catalog as it stands
        // then. A code that has since gone does nothing.
        if (const auto p = catalog_.byCode(code))
          startDetached(editFee(*p), kServicesFeesPageTag, QStringLiteral("set a fee"));
      });
      connect(b, &ServiceFeeBlock::menuRequested, this, &ServicesFeesPage::openMenu);
    }
    b->set(procedureCategoryLabel(category, fa), *rows, fa);
    layout->addWidget(b);
    b->show();
  }
  grid_->updateGeometry();
}

void ServicesFeesPage::openMenu(const QString& code, const QPoint& globalPos) {
  const auto procedure = catalog_.byCode(code);
  if (!procedure || !procedure->custom) return;
  const bool fa = this->fa();
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("servicesFees:menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  QAction* edit = menu->addAction(pick(fa, QStringLiteral("Edit"), QStringLiteral("ویرایش")));
  edit->setData(QStringLiteral("edit"));
  QAction* remove = menu->addAction(pick(fa, QStringLiteral("Delete"), QStringLiteral("حذف")));
  remove->setData(QStringLiteral("delete"));
  // popup() returns at once and catalog_ may be replaced while the menu is open, so the actions
  // carry their own copy of the service.
  const DentalProcedure p = *procedure;
  connect(edit, &QAction::triggered, this,
          [this, p] { startDetached(editCustom(p), kServicesFeesPageTag, QStringLiteral("edit a service")); });
  connect(remove, &QAction::triggered, this,
          [this, p] { startDetached(deleteCustom(p), kServicesFeesPageTag, QStringLiteral("delete a service")); });
  menu->popup(globalPos);
}

QCoro::Task<> ServicesFeesPage::editFee(DentalProcedure procedure) {
  // Taken before the dialog: its answer is saved even when the page closed meanwhile.
  const WriteContext context = writeContext();
  const bool fa = this->fa();
  const QString code = procedure.code;
  QPointer<ServicesFeesPage> self(this);
  // The dialog's parent is the window and not the page, so it can stay open and be answered after
  // the page is gone.
  QPointer<FeeDialog> dialog = new FeeDialog(procedure.name(fa), feeFieldText(catalog_.feeFor(code)),
                                             feeFieldAffixes(*context.config, fa), fa, window());
  // The page may no longer exist once this returns. The code below works with locals alone and
  // must not read members.
  const int answer = co_await runDialog(dialog);
  const std::optional<Money> fee = answer == QDialog::Accepted && dialog ? dialog->fee() : std::nullopt;
  if (!fee) co_return;
  const Money chosen = *fee;
  // The edit is a function over the stored text, so it changes this one fee and keeps whatever
  // else the row holds by then. A chosen amount of 0 is passed on as no fee.
  co_await runEdit(context, self, [code, chosen](const QString& text) {
    return ProcedureCatalog::withFee(text, code, chosen > Money() ? std::optional(chosen) : std::nullopt);
  });
}

// Serves both adding and editing: with no existing service the dialog opens empty and a new code
// is made. As in editFee(), the context is taken first and members are left alone after the wait.
QCoro::Task<> ServicesFeesPage::editCustom(std::optional<DentalProcedure> existing) {
  const WriteContext context = writeContext();
  const bool fa = this->fa();
  QPointer<ServicesFeesPage> self(this);
  QPointer<CustomServiceDialog> dialog =
      new CustomServiceDialog(!existing, existing ? existing->nameEn : QString(),
                              existing ? feeFieldText(catalog_.feeFor(existing->code)) : QString(),
                              existing && existing->toothSpecific, feeFieldAffixes(*context.config, fa), fa, window());
  const int answer = co_await runDialog(dialog);
  const std::optional<CustomServiceDialog::Result> result =
      answer == QDialog::Accepted && dialog ? dialog->result() : std::nullopt;
  if (!result || result->name.isEmpty()) co_return;
  // An edited service keeps its code, the key its fee is stored under.
  const QString code = existing ? existing->code : newCustomServiceCode();
  const DentalProcedure service = customService(code, result->name, result->toothSpecific, existing);
  const Money fee = result->fee;
  // Service and fee go into the text in one edit and therefore one save, so neither is stored
  // without the other.
  co_await runEdit(context, self, [service, fee](const QString& text) {
    return ProcedureCatalog::withFee(ProcedureCatalog::withCustom(text, service), service.code,
                                     fee > Money() ? std::optional(fee) : std::nullopt);
  });
}

QCoro::Task<> ServicesFeesPage::deleteCustom(DentalProcedure procedure) {
  QPointer<ServicesFeesPage> self(this);
  const bool yes = co_await askTeamConfirm(
      this,
      [procedure](bool fa) {
        // Isolated, so that a name in the other script doesn't reorder the quotes and the question
        // mark around it.
        const QString name = isolatedText(procedure.name(fa));
        return TeamConfirmDialog::Texts{
            fa ? QStringLiteral("«") + name + QStringLiteral("» حذف شود؟")
               : QStringLiteral("Delete “") + name + QStringLiteral("”?"),
            {{pick(
                fa, QStringLiteral("It will no longer be offered when planning treatment."),
                QStringLiteral("دیگر هنگام نوشتن طرح درمان پیشنهاد نمی‌شود."))}},
            pick(fa, QStringLiteral("Delete"), QStringLiteral("حذف"))};
      },
      true);
  // A deletion is dropped once the page is gone.
  if (!yes || !self || !isVisible()) co_return;
  const QString code = procedure.code;
  // The fee is removed along with the service, so the catalog text keeps no price under a code
  // that is no longer in use.
  co_await editCatalog([code](const QString& text) {
    return ProcedureCatalog::withFee(ProcedureCatalog::withoutCustom(text, code), code, std::nullopt);
  });
}

// What a write needs without the page. The queue is shared by pointer, so it lives on while a
// write holds it. Without a configuration of its own the page falls back to the common instance,
// the same one render() formats amounts with.
ServicesFeesPage::WriteContext ServicesFeesPage::writeContext() const {
  return {writes_, services_.repository, services_.config ? services_.config : &ClinicConfig::instance(),
          services_.session ? services_.session->clinicId : QString()};
}

// For callers that know the page is still there, as it takes the write context now and not before
// a dialog.
QCoro::Task<bool> ServicesFeesPage::editCatalog(CatalogEdit edit) {
  return runEdit(writeContext(), QPointer<ServicesFeesPage>(this), std::move(edit));
}

// Answers true once the edit is stored and false when it was refused or failed; those errors end
// here and don't reach the caller. The page may be null from the start or vanish during the wait,
// so each use of it is checked.
QCoro::Task<bool> ServicesFeesPage::runEdit(WriteContext context, QPointer<ServicesFeesPage> page, CatalogEdit edit) {
  if (page) ++page->writing_;
  // What changed in the store while this write was under way shows once the page's writes end.
  const auto ended = qScopeGuard([page] {
    // The order of these tests matters: the count goes down whenever the page exists. With two
    // edits under way, the first to end brings it from 2 to 1 and stops; the second reaches 0 and,
    // if the store changed meanwhile, shows the stored row.
    if (!page || --page->writing_ > 0 || !page->storedChanged_) return;
    page->followStored();
  });
  try {
    const ProcedureCatalog stored =
        co_await context.writes->run<ProcedureCatalog>([context, edit]() -> QCoro::Task<ProcedureCatalog> {
          // writeCatalogEdit() reads the row and then saves it, so two overlapping runs could both
          // start from the same text. That is why edits go through the shared SerialTasks.
          return writeCatalogEdit(*context.repository, context.clinicId, *context.config, edit);
        });
    if (page) {
      // The catalog as saved, which can also hold changes from other devices that the page had not
      // shown yet.
      page->catalog_ = stored;
      page->render();
    }
    co_return true;
  } catch (const AccessRefused&) {
    if (page && page->isVisible())
      showAppNotice(page, refusalText(page->fa()), std::nullopt, OrvaneThemeX::mc(page).danger);
  } catch (const std::exception& e) {
    // An error message needs a page on screen to appear on; otherwise the failure goes to the log
    // so that it leaves a trace.
    if (page && page->isVisible()) showAppError(page, &e);
    else
      AppLogger::warning(kServicesFeesPageTag,
                         QStringLiteral("a price list change was not saved: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

void ServicesFeesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout moves the floating button, so it is placed again on each resize.
  placeFloatingButton(add_, 24);
}

void ServicesFeesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Language and direction changes arrive as separate events, so one switch may run retext() more
  // than once; it only sets texts and redraws, so repeating it does no harm.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    retext();
}

}  // namespace qiv

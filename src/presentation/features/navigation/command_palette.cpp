/*
 * Shows a modal search card over a dimmed picture of the host window and turns the chosen row into
 * navigation or a patient action. Typing goes to the model, whose stateChanged signal brings the
 * state back to render; that rebuilds one of two pages, the search results or the quick actions of
 * a focused patient. Result rows carry a flat index shared with the model, while action rows are
 * matched to shownActions_ by position. Routes end in go. Closing the dialog deletes it, so work
 * that goes on afterwards holds guarded pointers.
 */
#include "presentation/features/navigation/command_palette.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "data/session/clinic_config.h"
#include "domain/patients/bookable_patients.h"
#include "domain/patients/file_numbers.h"
#include "presentation/features/navigation/shell_navigation.h"
#include "uikit/components/divider_line.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace qiv {

namespace {

const QString kCommandPaletteTag = QStringLiteral("CommandPalette");
// Holds a result row's flat index. Section titles and placeholders leave it unset, which is how a
// click on them is told apart and ignored.
constexpr int kRowRole = Qt::UserRole + 1;
// Both paddings serve the list's style sheet and the delegate's own drawing; using the same
// constants keeps the text inside the box the style paints.
constexpr int kRowPadV = 6;
constexpr int kRowPadH = 8;

// A row's lines: the item holds them apart by "\n", which the delegate's
// display text turns into line separators.
QStringList rowLines(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral("[\\n\\x{2028}]"));
  return text.split(breaks);
}

// One line of a row as it is laid out, its fallback faces' height included.
int laidOutHeight(const QFont& font, const QString& line) {
  // An empty line is measured as a space, so it still takes up a line's height.
  QTextLayout layout(line.isEmpty() ? QStringLiteral(" ") : line, font);
  layout.beginLayout();
  const QTextLine laid = layout.createLine();
  layout.endLayout();
  // Rounded up, so that the sum over the lines is not less than what paint needs.
  return qCeil(laid.height());
}

// The rows are drawn a line at a time, each laid out on its own and the row
// as high as its lines. A Persian name on an English screen is set in a
// taller fallback face, and the list's own drawing, which sizes a row by the
// screen's face, cut the line under it (the patient's file and phone) off
// behind an ellipsis.
class PaletteRowDelegate : public QStyledItemDelegate {
 public:
  PaletteRowDelegate(QColor selectedInk, QObject* parent)
      : QStyledItemDelegate(parent), selectedInk_(std::move(selectedInk)) {}

  // Adds the heights of the lines to the padding: lines of 20 and 24 give 6 + 20 + 24 + 6 = 56.
  // The base height wins if it is larger, and the width is the base's.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    int high = 2 * kRowPadV;
    for (const QString& line : rowLines(o.text)) high += laidOutHeight(o.font, line);
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {base.width(), std::max(base.height(), high)};
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem o(option);
    initStyleOption(&o, index);
    const QStringList lines = rowLines(o.text);
    // With the text gone the style draws just the background and the selection; the lines follow
    // by hand from the copy taken before.
    o.text.clear();
    const QWidget* view = o.widget;
    QStyle* style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, view);
    const QPalette::ColorGroup group = (o.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    // The style sheet's colour for selected items does not reach text drawn by hand, so the
    // delegate carries that ink itself. Other rows use the option's palette, where an item's own
    // foreground, such as the primary action's, has been put.
    const QColor ink = (o.state & QStyle::State_Selected) ? selectedInk_ : o.palette.color(group, QPalette::Text);
    const QRect box = o.rect.adjusted(kRowPadH, kRowPadV, -kRowPadH, -kRowPadV);
    const QFontMetricsF metrics(o.font);
    QTextOption layoutOption;
    layoutOption.setTextDirection(o.direction);
    // The alignment is turned to the row's direction, so in a right-to-left row each line starts
    // at the right, whatever letters it holds.
    layoutOption.setAlignment(QStyle::visualAlignment(o.direction, o.displayAlignment & Qt::AlignHorizontal_Mask));
    p->save();
    p->setPen(ink);
    qreal y = box.top();
    for (const QString& line : lines) {
      // Each line is shortened by itself, so a long name does not cost the line under it any text.
      QTextLayout layout(elidedAtItsEnd(metrics, line, box.width()), o.font);
      layout.setTextOption(layoutOption);
      layout.beginLayout();
      QTextLine laid = layout.createLine();
      laid.setLineWidth(box.width());
      layout.endLayout();
      layout.draw(p, QPointF(box.left(), y));
      // Steps by the same rounded height that sizeHint added up.
      y += qCeil(laid.height());
    }
    p->restore();
  }

 private:
  QColor selectedInk_;
};

// The item belongs to the list it is built with. Without flags it can be neither selected nor
// clicked as a choice, yet it still takes a row, which the action page must count.
QListWidgetItem* header(QListWidget* list, const QString& text) {
  auto* item = new QListWidgetItem(text.toUpper(), list);
  item->setFlags(Qt::NoItemFlags);
  QFont f = item->font();
  f.setPointSizeF(f.pointSizeF() * 0.85);
  f.setBold(true);
  item->setFont(f);
  return item;
}

}  // namespace

QString CommandPalette::emptyText(bool fa) {
  return pick(fa, u"No matches. Try another name, phone or page.",
              u"چیزی پیدا نشد. نام، شماره یا صفحهٔ دیگری را امتحان کنید.");
}

// The language is read once here, so an open palette keeps its language and direction. The model
// exists before the signals are connected, and the closing render fills the page from its first
// state.
CommandPalette::CommandPalette(QWidget* host, CommandPaletteOptions options)
    : QDialog(host ? host->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog),
      host_(host),
      options_(std::move(options)),
      fa_(AppDate::isFa(host)) {
  setObjectName(QStringLiteral("commandPalette"));
  // Callers do not delete the palette: closing it schedules the deletion through the event loop.
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_TranslucentBackground);
  setModal(true);
  setLayoutDirection(fa_ ? Qt::RightToLeft : Qt::LeftToRight);
  model_ = new CommandPaletteModel(options_.model, fa_, this);

  outer_ = new QVBoxLayout(this);
  views_ = new QStackedWidget(this);
  outer_->addWidget(views_);

  auto* search = new QWidget(views_);
  auto* column = new QVBoxLayout(search);
  column->setContentsMargins(16, 14, 16, 12);
  query_ = new QLineEdit(search);
  query_->setObjectName(QStringLiteral("paletteQuery"));
  query_->setPlaceholderText(
      pick(fa_, u"Search patients, actions…", u"جست‌وجوی بیمار، اقدام و…"));
  query_->setFrame(false);
  query_->setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  // The filter takes the Up and Down keys, so the highlight moves while typing stays in the field.
  query_->installEventFilter(this);
  rows_ = new QListWidget(search);
  rows_->setObjectName(QStringLiteral("paletteRows"));
  rows_->setFrameShape(QFrame::NoFrame);
  // Without focus of its own, a click in the list does not take the typing away from the field.
  rows_->setFocusPolicy(Qt::NoFocus);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  // The two colours are filled in by one call; the two later calls each replace the lowest number
  // left, so the vertical padding goes to %3 and the horizontal one to %4.
  const QString listLook = QStringLiteral(
                               "QListWidget { background: transparent; } QListWidget::item { padding: %3px %4px; "
                               "border-radius: 8px; } QListWidget::item:selected { background: %1; color: %2; }")
                               .arg(c.brandTint.name(QColor::HexArgb), c.brandOnTint.name(QColor::HexArgb))
                               .arg(kRowPadV)
                               .arg(kRowPadH);
  rows_->setStyleSheet(listLook);
  // A view does not take ownership of its delegate, so the list is given as the parent that
  // deletes it.
  rows_->setItemDelegate(new PaletteRowDelegate(c.brandOnTint, rows_));
  QWidget* rule = dividerLine(Qt::Horizontal, search);
  column->addWidget(query_);
  column->addWidget(rule);
  column->addWidget(rows_, 1);
  views_->addWidget(search);

  auto* focused = new QWidget(views_);
  auto* fcol = new QVBoxLayout(focused);
  fcol->setContentsMargins(16, 14, 16, 12);
  auto* head = new QHBoxLayout;
  auto* back = new QToolButton(focused);
  back->setObjectName(QStringLiteral("paletteBack"));
  // The arrow points to the side where the layout begins: right in Persian, left in English.
  back->setText(fa_ ? QStringLiteral("→") : QStringLiteral("←"));
  back->setToolTip(pick(fa_, u"Back", u"بازگشت"));
  back->setAutoRaise(true);
  auto* names = new QVBoxLayout;
  patientName_ = new QLabel(focused);
  patientName_->setObjectName(QStringLiteral("palettePatientName"));
  patientName_->setFont(OrvaneThemeX::font(this, &OrvaneText::title));
  patientPhone_ = new QLabel(focused);
  patientPhone_->setObjectName(QStringLiteral("palettePatientPhone"));
  // The number reads left to right but sits under the name on the start side.
  patientPhone_->setAlignment((fa_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
  names->addWidget(patientName_);
  names->addWidget(patientPhone_);
  head->addWidget(back);
  head->addLayout(names, 1);
  actions_ = new QListWidget(focused);
  actions_->setObjectName(QStringLiteral("paletteActions"));
  actions_->setFrameShape(QFrame::NoFrame);
  actions_->installEventFilter(this);
  actions_->setStyleSheet(listLook);
  actions_->setItemDelegate(new PaletteRowDelegate(c.brandOnTint, actions_));
  fcol->addLayout(head);
  fcol->addWidget(actions_, 1);
  views_->addWidget(focused);

  connect(back, &QToolButton::clicked, model_, &CommandPaletteModel::unfocus);
  connect(query_, &QLineEdit::textChanged, model_, &CommandPaletteModel::setQuery);
  // Entering is a coroutine, so it is started detached and the key press returns at once.
  connect(query_, &QLineEdit::returnPressed, this,
          [this] { startDetached(model_->enter(), kCommandPaletteTag, "enter"); });
  connect(rows_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const QVariant row = item->data(kRowRole);
    if (row.isValid()) model_->choose(row.toInt());
  });
  // The position handed on still counts the section title; runAction takes it off and ignores rows
  // that are no action.
  connect(actions_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { runAction(actions_->row(item)); });
  connect(model_, &CommandPaletteModel::stateChanged, this, &CommandPalette::render);
  connect(model_, &CommandPaletteModel::navigate, this, &CommandPalette::go);
  // No signal has come yet, so the first state is drawn by hand.
  render(model_->state());
}

// Opens the palette over the host's whole window and puts the cursor in the search field. The
// returned pointer is valid until the dialog is closed and deleted, so whoever keeps it should
// guard it.
CommandPalette* CommandPalette::open(QWidget* host, CommandPaletteOptions options) {
  auto* palette = new CommandPalette(host, std::move(options));
  // It covers the window: the dimmed barrier around the card closes it.
  if (QWidget* window = host ? host->window() : nullptr) {
    // A still picture taken once: later changes in the window below do not show behind the card.
    // Without a host it stays null and paintEvent draws only the dimming.
    palette->under_ = window->grab();
    palette->setGeometry(window->geometry());
  }
  palette->show();
  palette->query_->setFocus();
  return palette;
}

// The card, centred across and 56 from the top. A 1000 by 800 window gives 680 by 664 at x = 160;
// at a height of 700 the card shrinks to 588, which leaves 56 below it. Layout, painting and the
// test for outside presses all use this one rectangle.
QRect CommandPalette::card() const {
  const int w = std::min(680, width() - 48);
  const int h = std::min(664, height() - 112);
  return {(width() - w) / 2, 56, w, h};
}

void CommandPalette::resizeEvent(QResizeEvent* event) {
  const QRect c = card();
  // Keeps the content 1 inside the card's border on each side. QRect::right is the last pixel
  // inside, so no extra 1 is added there: at width 1000 the card spans 160 to 839, and 1000 - 839
  // = 161 matches 160 + 1 on the left.
  outer_->setContentsMargins(c.left() + 1, c.top() + 1, width() - c.right(), height() - c.bottom());
  QDialog::resizeEvent(event);
}

// Presses inside the card pass on as usual. One outside runs reject, so with a patient focused it
// leads back to the results first.
void CommandPalette::mousePressEvent(QMouseEvent* event) {
  if (!card().contains(event->position().toPoint())) {
    reject();
    return;
  }
  QDialog::mousePressEvent(event);
}

void CommandPalette::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!under_.isNull()) p.drawPixmap(rect(), under_);
  // The first byte is the opacity: 0x8C is 140 of 255, so a little under half of the picture below
  // shows through.
  p.fillRect(rect(), QColor::fromRgba(0x8C16211E));
  p.setPen(QPen(c.lineSoft, 1));
  p.setBrush(c.surface);
  // The half-pixel inset puts the 1 wide border on whole pixels.
  p.drawRoundedRect(QRectF(card()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

// Rebuilds the shown page from the state alone, so it can run on each change. The page of the
// focused patient ends early; the rest builds the results.
void CommandPalette::render(const CommandPaletteModel::State& s) {
  views_->setCurrentIndex(s.focused ? 1 : 0);
  if (s.focused) {
    patientName_->setText(s.focused->fullName());
    patientPhone_->setText(s.focused->phoneNumber ? ClinicConfig::instance().isolatedPhone(*s.focused->phoneNumber, fa_)
                                                  : QString());
    patientPhone_->setVisible(bool(s.focused->phoneNumber));
    // Kept beside the list in the same order: action i stands in list row i + 1, under the title.
    shownActions_ = patientActions(s);
    actions_->clear();
    header(actions_, pick(fa_, u"Quick actions", u"اقدام‌های سریع"));
    for (const PatientAction& a : shownActions_) {
      auto* item = new QListWidgetItem(a.detail.isEmpty() ? a.label : a.label + u'\n' + a.detail, actions_);
      if (a.primary) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
        item->setForeground(OrvaneThemeX::mc(this).brand);
      }
    }
    // Stands after the actions and has no entry in shownActions_, so running it does nothing.
    if (s.loadingActions) new QListWidgetItem(QStringLiteral("…"), actions_);
    // The number of actions can change between renders. With 3 actions a highlight of 4 becomes 2,
    // which is list row 3; with none the bound is held at 0.
    actionHighlight_ = std::clamp(actionHighlight_, 0, std::max(0, int(shownActions_.size()) - 1));
    if (!shownActions_.isEmpty()) actions_->setCurrentRow(actionHighlight_ + 1);
    actions_->setFocus();
    return;
  }
  rows_->clear();
  const int highlight = s.shownHighlight();
  QListWidgetItem* current = nullptr;
  // Adds one result with its flat index and remembers the item the highlight falls on.
  auto add = [&](const QString& text, int row) {
    auto* item = new QListWidgetItem(text, rows_);
    item->setData(kRowRole, row);
    if (row == highlight) current = item;
  };
  // Numbers the choices across all sections, titles not counted, and must follow the model's order
  // because choose is given this number. With 2 patients, a "Show all" row and 3 commands, the
  // patients are 0 and 1, "Show all" is 2, the commands are 3 to 5 and help starts at 6.
  int row = 0;
  if (!s.patients.isEmpty() || s.searching) {
    header(rows_, pick(fa_, u"Patients", u"بیماران"));
    if (s.searching && s.patients.isEmpty()) new QListWidgetItem(QStringLiteral("…"), rows_);
    for (const Patient& p : s.patients) {
      // The second line gathers only what the patient has; with nothing to tell, the row stays one
      // line.
      QStringList meta;
      if (const auto file = normalizeFileNumber(p.fileNumber))
        meta << pick(fa_, u"File ", u"پرونده ") + fileNumberForDisplay(*file, fa_);
      if (p.phoneNumber && !p.phoneNumber->isEmpty())
        meta << ClinicConfig::instance().isolatedPhone(*p.phoneNumber, fa_);
      if (const auto status = PaletteRules::statusLabel(fa_, p)) meta << *status;
      // Initials and name each in their own direction: a Persian name on an
      // English screen stays whole and after its initials.
      add(isolatedText(ShellNavigation::avatarInitials(p.fullName())) + QStringLiteral("   ") +
              isolatedText(p.fullName()) +
              (meta.isEmpty() ? QString() : QStringLiteral("\n      ") + meta.join(QStringLiteral(" · "))),
          row++);
    }
    if (s.showAllCount) {
      const QString n = QLocale().toString(*s.showAllCount);
      add(fa_ ? QStringLiteral("نمایش همهٔ %1 نتیجه در بیماران").arg(n)
              : QStringLiteral("Show all %1 in Patients").arg(n),
          row++);
    }
  }
  if (!s.commands.isEmpty()) {
    header(rows_, pick(fa_, u"Go to", u"برو به"));
    for (const PaletteCommandData& c : s.commands) add(c.title, row++);
  }
  if (!s.help.isEmpty()) {
    header(rows_, pick(fa_, u"Help articles", u"مقاله‌های راهنما"));
    for (const PaletteCommandData& c : s.help) add(c.title, row++);
  }
  // While a search runs the patients' title is already in the list, so this text waits until the
  // search is over and each section is empty.
  if (rows_->count() == 0) {
    // Nothing matched: say so rather than leave a blank list.
    auto* empty = new QListWidgetItem(emptyText(fa_), rows_);
    empty->setFlags(Qt::NoItemFlags);
    empty->setTextAlignment(Qt::AlignCenter);
    // Gives screen readers the same sentence as the item's text.
    empty->setData(Qt::AccessibleTextRole, empty->text());
  }
  // Stays null when the highlight matches no row; then nothing is selected.
  if (current) {
    rows_->setCurrentItem(current);
    rows_->scrollToItem(current);
  }
}

// Lists what may be done for the focused patient, so s.focused must be set. Each entry carries the
// closure that runs it and copies the ids it needs, not the state, which may have changed by the
// time it is run.
QList<CommandPalette::PatientAction> CommandPalette::patientActions(const CommandPaletteModel::State& s) {
  QList<PatientAction> out;
  const Patient& p = *s.focused;
  const Access* access = options_.model.access;
  // Without an access object this answers no, so the entries that depend on it are left out.
  const auto sees = [access](QStringView id) { return access && access->canSeeAnyScope(id); };
  // Builds the closure for a patient page: id 12 with "/chart" opens "/patients/12/chart", and an
  // empty tail opens the profile.
  const auto open = [this, id = p.id](const QString& tail) {
    return [this, route = QStringLiteral("/patients/") + id + tail] { go(route, false); };
  };
  if (sees(u"patients.profile")) out.append({pick(fa_, u"Profile", u"پروفایل"), {}, open({}), true});
  if (BookablePatients::isBookable(p))
    out.append({pick(fa_, u"Book Appointment", u"ثبت نوبت"), {}, [this, id = p.id] {
                  // The host is copied and the palette closed before the booking starts, so the
                  // booking opens on the host and not on a dialog about to be deleted.
                  QPointer<QWidget> host = host_;
                  accept();
                  BookingPrefill prefill;
                  prefill.patientId = id;
                  if (host)
                    startDetached(QuickActions::book(host, prefill), kCommandPaletteTag, QStringLiteral("book"));
                }});
  if (sees(u"patients.ledger") && options_.takePayment)
    out.append({pick(fa_, u"Take payment", u"دریافت پرداخت"), {}, [this, id = p.id] {
                  // The palette stays open during the payment and closes only if it was made;
                  // otherwise the quick actions are still there.
                  QPointer<CommandPalette> self(this);
                  // The pointer and the id are passed as parameters, not captured: parameters are
                  // copied into the coroutine's frame, while the closure is a temporary that is
                  // gone once the coroutine is first suspended.
                  startDetached(
                      [](QPointer<CommandPalette> self, QString id) -> QCoro::Task<> {
                        if (!self) co_return;
                        const bool paid = co_await self->options_.takePayment(self, id);
                        // The palette may have been closed and deleted during the wait, so the
                        // guarded pointer is tested again.
                        if (paid && self) self->accept();
                      }(self, id),
                      kCommandPaletteTag, QStringLiteral("payment"));
                }});
  if (sees(u"patients.paymentRequests"))
    out.append({pick(fa_, u"Payment requests", u"درخواست‌های پرداخت"),
                {},
                open(QStringLiteral("/payment-requests"))});
  if (sees(u"patients.chart"))
    out.append({pick(fa_, u"Tooth chart", u"چارت دندان"), {}, open(QStringLiteral("/chart"))});
  if (sees(u"patients.treatmentPlans"))
    out.append(
        {pick(fa_, u"Treatment plans", u"طرح‌های درمان"), {}, open(QStringLiteral("/treatment-plans"))});
  if (sees(u"patients.present"))
    out.append({pick(fa_, u"Present the plan", u"ارائه طرح درمان"), {}, open(QStringLiteral("/present"))});
  if (sees(u"patients.prescriptions"))
    out.append({pick(fa_, u"Prescriptions", u"نسخه‌ها"), {}, open(QStringLiteral("/prescriptions"))});
  // Offered only when the state names an appointment to mark. Its start time is the entry's second
  // line, and its id, not the patient's, goes to the callback.
  if (s.noShowTarget && options_.markNoShow)
    out.append({pick(fa_, u"Mark no-show", u"ثبت نوبت ازدست‌رفته"),
                QLocale().toString(ClinicClock::timeOf(s.noShowTarget->startTime), QLocale::ShortFormat),
                [this, id = s.noShowTarget->id] {
                  QPointer<CommandPalette> self(this);
                  startDetached(
                      [](QPointer<CommandPalette> self, QString id) -> QCoro::Task<> {
                        // As with the payment, the palette closes only on success and only if it
                        // still exists.
                        const bool done = co_await self->options_.markNoShow(self, id);
                        if (done && self) self->accept();
                      }(self, id),
                      kCommandPaletteTag, QStringLiteral("no-show"));
                }});
  // The scope test comes first and fails on a null access object, so the permissions are read only
  // when there is one.
  if (sees(u"patients.followUps") && access->permissions().can(Capability::contactPatients)) {
    if (options_.addFollowUp)
      out.append({pick(fa_, u"Add a follow-up", u"افزودن پیگیری"), {}, [this, id = p.id] {
                    QPointer<QWidget> host = host_;
                    // Copied out before the palette closes, so the call does not go through a
                    // member of the closed dialog.
                    auto add = options_.addFollowUp;
                    accept();
                    if (host) startDetached(add(host, id), kCommandPaletteTag, QStringLiteral("follow-up"));
                  }});
    else
      out.append({pick(fa_, u"Add a follow-up", u"افزودن پیگیری"), followUpsNotAvailable(fa_),
                  [this] { showAppNotice(this, followUpsNotAvailable(fa_)); }});
  }
  return out;
}

QString CommandPalette::followUpsNotAvailable(bool fa) {
  return pick(fa, u"Follow-ups aren't available on this device yet.",
              u"پیگیری‌ها هنوز در این دستگاه در دسترس نیستند.");
}

// Takes a list row and takes off the title: row 1 is action 0. The title itself and the loading
// row fall outside the range and are ignored.
void CommandPalette::runAction(int listRow) {
  const int index = listRow - 1;  // after the section title
  if (index < 0 || index >= shownActions_.size()) return;
  // Copied, so the closure stays alive while it runs even if a render replaces shownActions_
  // meanwhile.
  const auto run = shownActions_[index].run;
  run();
}

// Closes the palette first, whatever follows, then navigates on the host's router. A route already
// shown is left alone, and mayOpen can refuse one; without that callback each route is allowed.
void CommandPalette::go(const QString& route, bool replace) {
  QPointer<QWidget> host = host_;
  accept();
  // The host may have been destroyed meanwhile; then there is no router and nothing more happens.
  Router* router = host ? RouterView::of(host) : nullptr;
  if (!router || router->location() == route) return;
  if (options_.mayOpen && !options_.mayOpen(host, route)) return;
  // Replacing goes straight to the route, while pushing is a task that is started detached.
  if (replace) router->go(route);
  else startDetached(router->push(route), kCommandPaletteTag, QStringLiteral("push"));
}

// Handles the keys the two pages need before the widgets see them; returning true keeps the
// widget's own handling out.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  const int delta = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
  if (watched == query_ && delta) {
    model_->moveHighlight(delta);
    return true;
  }
  if (watched == actions_) {
    if (delta && !shownActions_.isEmpty()) {
      // The highlight counts actions alone, so it does not land on the title or the loading row as
      // the list's own arrow keys could.
      actionHighlight_ = PaletteRules::moveHighlight(actionHighlight_, delta, int(shownActions_.size()));
      actions_->setCurrentRow(actionHighlight_ + 1);
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (!shownActions_.isEmpty()) runAction(std::clamp(actionHighlight_, 0, int(shownActions_.size()) - 1) + 1);
      // Enter is used up even with no actions, so it goes no further than this list.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Leaves in two steps: with a patient focused it goes back to the results, and the next call
// closes the dialog.
void CommandPalette::reject() {
  // Escape in the quick actions goes back to the results.
  if (model_->state().focused) {
    // Reset so that the next patient's actions start at the first one.
    actionHighlight_ = 0;
    model_->unfocus();
    query_->setFocus();
    return;
  }
  QDialog::reject();
}

}  // namespace qiv

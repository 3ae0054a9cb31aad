#include "presentation/features/reminders/reminders_page.h"

#include "presentation/features/reminders/choice_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/code_enum.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/messaging/comms_sender.h"
#include "data/sync/live_tables.h"
#include "data/sync/sync_clock.h"
#include "domain/messaging/comms_template.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/comms_text.h"
#include "uikit/feedback/error_view.h"
#include "uikit/icons/app_icon.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <memory>

namespace qiv {

namespace {

const QString kRemindersTag = QStringLiteral("Reminders");

QString say2(bool fa, const char16_t* en, const char16_t* persian) { return QString::fromUtf16(fa ? persian : en); }

enum Tone { overdueTone, openTone, historyTone };

AppIconKind iconOfType(ReminderType type) {
  switch (type) {
    case ReminderType::appointment: return AppIconKind::schedule;
    case ReminderType::recall: return AppIconKind::repeat;
    case ReminderType::labCase: return AppIconKind::science;
    case ReminderType::custom: break;
  }
  return AppIconKind::notifications;
}

// The type's icon in a round avatar coloured by the row's tone.
class ReminderAvatar : public QWidget {
 public:
  explicit ReminderAvatar(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }
  void setLook(AppIconKind icon, int tone) {
    if (icon == icon_ && tone == tone_) return;
    icon_ = icon;
    tone_ = tone;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    const QColor ink = tone_ == overdueTone ? c.dangerDeep : tone_ == openTone ? c.warnDeep : withAlphaF(c.ink, 0.5);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (tone_ == historyTone) p.setOpacity(0.72);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlphaF(ink, 0.12));
    p.drawEllipse(rect());
    paintAppIcon(p, icon_, QRectF(rect()).adjusted(10, 10, -10, -10), ink);
  }

 private:
  AppIconKind icon_ = AppIconKind::notifications;
  int tone_ = openTone;
};

// An undo that runs its step on the page's state holder, kept alive by the
// undo itself: the notice may outlive the page. A failure shows on the page
// while it is there, else on the window the notice stands on.
std::function<void()> undoOn(std::shared_ptr<RemindersCubit> cubit, QPointer<QWidget> page, QPointer<QWidget> host,
                             std::function<QCoro::Task<>(RemindersCubit&)> step, QString what) {
  return [cubit, page, host, step, what] {
    startDetached(
        [](std::shared_ptr<RemindersCubit> holder, QPointer<QWidget> shown, QPointer<QWidget> window,
           std::function<QCoro::Task<>(RemindersCubit&)> run) -> QCoro::Task<> {
          try {
            co_await run(*holder);
          } catch (...) {
            if (QWidget* where = shown ? shown.data() : window.data()) showAppError(where, std::current_exception());
          }
        }(cubit, page, host, step),
        kRemindersTag, what);
  };
}

// The alerts-off banner's mark: the bell struck through, in the banner's ink.
class BellOff : public QWidget {
 public:
  explicit BellOff(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bellOff"));
    setFixedSize(24, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor ink = palette().color(QPalette::WindowText);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintAppIcon(p, AppIconKind::notifications, QRectF(rect()).adjusted(2, 2, -2, -2), ink);
    // A gap of the banner's colour under the stroke keeps it apart from the bell.
    p.setPen(QPen(palette().color(QPalette::Window), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(20, 20));
  }
};

QString folded(const QString& text) {
  return withoutBidiControls(text).simplified().toLower();
}

}  // namespace

// One reminder's row. Rows live across reloads and are redrawn in place, so
// that a reload leaves the list where its reader left it.
class ReminderTile : public QFrame {
 public:
  using View = ReminderTileView;

  ReminderTile(const std::function<void(ReminderTile*)>& openMenu, QObject* opener) {
    setObjectName(QStringLiteral("reminderTile"));
    setFrameShape(QFrame::StyledPanel);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    installEventFilter(opener);
    auto* row = new QHBoxLayout(this);
    avatar_ = new ReminderAvatar(this);
    row->addWidget(avatar_, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("tileTitle"));
    title_->setWordWrap(true);
    // A title starts where its own script starts: the label lays a leading
    // alignment out by its text's direction, not the page's.
    title_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    text->addWidget(title_);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName(QStringLiteral("tileSubtitle"));
    subtitle_->setWordWrap(true);
    text->addWidget(subtitle_);
    row->addLayout(text, 1);
    spinnerBox_ = new QWidget(this);
    spinnerBox_->setFixedSize(48, 48);
    auto* sb = new QVBoxLayout(spinnerBox_);
    sb->setContentsMargins(0, 0, 0, 0);
    sb->addWidget(new Spinner(20, 2, std::nullopt, spinnerBox_), 0, Qt::AlignCenter);
    row->addWidget(spinnerBox_, 0, Qt::AlignTop);
    more_ = new IconButton(AppIconKind::moreVert, [this, openMenu] { openMenu(this); }, QString(), this);
    more_->setObjectName(QStringLiteral("tileMenu"));
    row->addWidget(more_, 0, Qt::AlignTop);
  }

  // False when the row already showed this: a reload mostly finds its rows
  // as they were, and leaves them alone.
  bool setView(View view, const QString& moreTip) {
    if (view == view_ && moreTip == more_->toolTip()) return false;
    view_ = std::move(view);
    setProperty("reminderId", view_.reminder.id);
    avatar_->setLook(iconOfType(view_.reminder.type), view_.tone);
    title_->setText(view_.title);
    subtitle_->setText(view_.subtitle);
    spinnerBox_->setVisible(view_.busy);
    const bool menu = !view_.busy && !view_.actions.isEmpty();
    // A hidden focused button hands the focus on to the next row, and the
    // list would scroll to it: the row keeps the focus instead.
    if (!menu && more_->hasFocus()) setFocus(Qt::OtherFocusReason);
    more_->setVisible(menu);
    more_->setToolTip(moreTip);
    setProperty("opensPatient", view_.opensPatient);
    if (view_.opensPatient)
      setCursor(Qt::PointingHandCursor);
    else
      unsetCursor();
    return true;
  }
  const View& view() const { return view_; }
  QWidget* menuButton() const { return more_; }

 private:
  View view_;
  ReminderAvatar* avatar_;
  QLabel* title_;
  QLabel* subtitle_;
  QWidget* spinnerBox_;
  IconButton* more_;
};

RemindersPage::RemindersPage(RemindersPageDeps deps, std::optional<QString> patientId, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), patientId_(std::move(patientId)) {
  setObjectName(QStringLiteral("RemindersPage"));
  cubit_ = std::make_shared<RemindersCubit>(deps_.cubit, patientId_);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(24, 16, 24, 16);
  col->setSpacing(8);
  auto* head = new QHBoxLayout;
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("remindersTitle"));
  QFont tf = title_->font();
  tf.setPointSizeF(tf.pointSizeF() * 1.5);
  tf.setBold(true);
  title_->setFont(tf);
  head->addWidget(title_, 1);
  recall_ = new IconButton(
      AppIconKind::repeat, [this] { startDetached(scheduleRecall(), kRemindersTag, QStringLiteral("set a recall")); },
      QString(), this);
  recall_->setObjectName(QStringLiteral("setRecall"));
  recallSpinner_ = new Spinner(20, 2, std::nullopt, this);
  head->addWidget(recallSpinner_);
  head->addWidget(recall_);
  add_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(),
                          [this] { startDetached(addReminder(), kRemindersTag, QStringLiteral("add a reminder")); },
                          AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("addReminder"));
  head->addWidget(add_);
  col->addLayout(head);
  progressBar_ = new QProgressBar(this);
  progressBar_->setRange(0, 0);
  progressBar_->setTextVisible(false);
  progressBar_->setFixedHeight(3);
  col->addWidget(progressBar_);

  area_ = new QStackedWidget(this);
  loading_ = new QWidget(area_);
  auto* ll = new QVBoxLayout(loading_);
  ll->addWidget(new Spinner(32, 3, std::nullopt, loading_), 0, Qt::AlignCenter);
  area_->addWidget(loading_);
  errorHost_ = new QWidget(area_);
  new QVBoxLayout(errorHost_);
  area_->addWidget(errorHost_);
  missingHost_ = new QWidget(area_);
  auto* ml = new QVBoxLayout(missingHost_);
  missing_ = new EmptyState(missingHost_);
  missing_->setIcon(AppIconKind::personOff);
  ml->addWidget(missing_);
  area_->addWidget(missingHost_);

  content_ = new QWidget(area_);
  auto* cl = new QVBoxLayout(content_);
  cl->setContentsMargins(0, 0, 0, 0);
  banner_ = new QFrame(content_);
  banner_->setObjectName(QStringLiteral("reminders:alertsOff"));
  banner_->setAutoFillBackground(true);
  auto* bl = new QHBoxLayout(banner_);
  bl->addWidget(new BellOff(banner_), 0, Qt::AlignTop);
  auto* btext = new QVBoxLayout;
  bannerText_ = new QLabel(banner_);
  bannerText_->setWordWrap(true);
  bannerHint_ = new QLabel(banner_);
  bannerHint_->setWordWrap(true);
  btext->addWidget(bannerText_);
  btext->addWidget(bannerHint_);
  bl->addLayout(btext, 1);
  bannerButton_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(), [this] {
    startDetached(cubit_->turnOnAlerts(), kRemindersTag, QStringLiteral("turn alerts on"));
  });
  bannerButton_->setParent(banner_);
  bannerButton_->setObjectName(QStringLiteral("turnOnAlerts"));
  bl->addWidget(bannerButton_);
  cl->addWidget(banner_);
  listArea_ = new QStackedWidget(content_);
  scroll_ = new QScrollArea(listArea_);
  scroll_->setObjectName(QStringLiteral("reminders:list"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  sections_ = new QWidget;
  auto* lay = new QVBoxLayout(sections_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);
  for (SectionView& v : sectionViews_) {
    v.box = new QWidget(sections_);
    auto* box = new QVBoxLayout(v.box);
    box->setContentsMargins(0, 8, 0, 0);
    box->setSpacing(6);
    v.head = new QLabel(v.box);
    v.head->setObjectName(QStringLiteral("sectionTitle"));
    QFont hf = v.head->font();
    hf.setBold(true);
    v.head->setFont(hf);
    box->addWidget(v.head);
    auto* host = new QWidget(v.box);
    v.grid = new ResponsiveGridLayout(360, 4, 12, 12, host);
    box->addWidget(host);
    v.box->hide();
    lay->addWidget(v.box);
  }
  lay->addStretch(1);
  // The list is built once and its rows kept by id, so a reload or an
  // error in between leaves it scrolled where the reader left it.
  scroll_->setWidget(sections_);
  listArea_->addWidget(scroll_);
  empty_ = new EmptyState(listArea_);
  empty_->setIllustration(AppIllustrationKind::reminders);
  empty_->setSyncTable(QStringLiteral("reminders"));
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(addReminder(), kRemindersTag, QStringLiteral("add a reminder")); });
  listArea_->addWidget(empty_);
  cl->addWidget(listArea_, 1);
  area_->addWidget(content_);
  col->addWidget(area_, 1);

  connect(cubit_.get(), &RemindersCubit::stateChanged, this, [this] { render(); });
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db, [](Database&) { return QStringList{QStringLiteral("reminders"), QStringLiteral("patients")}; },
        [this] { startDetached(cubit_->load(), kRemindersTag, QStringLiteral("reload")); });
  relabel();
  render();
  startDetached(cubit_->load(), kRemindersTag, QStringLiteral("load"));
}

RemindersPage::~RemindersPage() {
  live_->dispose();
  cubit_->close();
}

bool RemindersPage::fa() const { return AppDate::isFa(this); }

bool RemindersPage::openForAdditions() const {
  if (!patientId_) return true;
  return cubit_->state().hasLoaded && !cubit_->state().patientMissing;
}

void RemindersPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::PaletteChange) {
    relabel();
    render();
  }
}

void RemindersPage::relabel() {
  const bool f = fa();
  title_->setText(say2(f, u"Reminders", u"یادآوری‌ها"));
  recall_->setToolTip(say2(f, u"Set recall reminder", u"تنظیم یادآوری مراجعه"));
  add_->setText(say2(f, u"Add reminder", u"افزودن یادآوری"));
  missing_->setTitle(say2(f, u"Patient not found", u"بیمار پیدا نشد"));
  empty_->setTitle(say2(f, u"No reminders — you're all caught up.", u"یادآوری‌ای نمانده؛ همه‌چیز به‌روز است."));
  empty_->setMessage(say2(f, u"Upcoming recalls and reminders appear here.",
                          u"یادآوری‌های مراجعه و یادآورهای پیش‌رو اینجا نمایش داده می‌شود."));
  bannerButton_->setText(say2(f, u"Turn on", u"روشن کردن"));
}

QString RemindersPage::titleOf(bool fa, const Reminder& reminder) {
  const QString title = withoutBidiControls(reminder.title).trimmed();
  return title.isEmpty() ? reminderTypeLabel(reminder.type, fa) : title;
}

QString RemindersPage::dateTime(const DateTime& instant) const {
  const bool f = fa();
  const QString time =
      QLocale(f ? QLocale::Persian : QLocale::English).toString(ClinicClock::timeOf(instant), QLocale::ShortFormat);
  return AppDate::formatAt(this, instant) + (f ? QStringLiteral("، ساعت ") : QStringLiteral(", ")) + time;
}

QString RemindersPage::actionLabel(ReminderRowAction action) const {
  const bool f = fa();
  using A = ReminderRowAction;
  switch (action) {
    case A::done: return say2(f, u"Mark done", u"انجام شد");
    case A::dismiss: return say2(f, u"Dismiss", u"کنار گذاشتن");
    case A::send: return CommsChannelText::sendNow(AppLocalizations::of(this), deps_.channel);
    case A::cancelEmail: return say2(f, u"Cancel email", u"لغو ایمیل");
    case A::cancelSms: return say2(f, u"Cancel SMS", u"لغو پیامک");
    case A::sendAgain: return say2(f, u"Send again", u"ارسال دوباره");
    case A::delete_: return say2(f, u"Delete", u"حذف");
  }
  return {};
}

void RemindersPage::render() {
  const RemindersState& s = cubit_->state();
  const bool f = fa();
  const bool open = openForAdditions();
  recall_->setVisible(patientId_ && open && !recalling_);
  recallSpinner_->setVisible(patientId_ && open && recalling_);
  add_->setVisible(open);
  progressBar_->setVisible(s.loading && s.hasLoaded);
  if (s.loading && !s.hasLoaded) {
    area_->setCurrentWidget(loading_);
    return;
  }
  if (s.error) {
    if (!error_) {
      error_ = new ErrorView(say2(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"),
                             [this] { startDetached(cubit_->load(), kRemindersTag, QStringLiteral("retry")); },
                             say2(f, u"Retry", u"تلاش دوباره"), errorHost_);
      errorHost_->layout()->addWidget(error_);
    }
    area_->setCurrentWidget(errorHost_);
    return;
  }
  if (error_) {
    error_->deleteLater();
    error_ = nullptr;
  }
  if (s.patientMissing) {
    area_->setCurrentWidget(missingHost_);
    return;
  }
  area_->setCurrentWidget(content_);
  banner_->setVisible(s.alertsOff);
  if (s.alertsOff) {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPalette pal = banner_->palette();
    pal.setColor(QPalette::Window, c.warnTint);
    pal.setColor(QPalette::WindowText, c.warnOnTint);
    banner_->setPalette(pal);
    bannerText_->setText(s.alertsUnavailable
                             ? say2(f, u"This device can't show notifications, so reminders won't ring here.",
                                    u"این دستگاه اعلان نشان نمی‌دهد؛ یادآوری‌ها اینجا به صدا درنمی‌آیند.")
                             : say2(f, u"Reminder alerts are off on this device — they won't ring here.",
                                    u"هشدار یادآوری‌ها روی این دستگاه خاموش است و اینجا به صدا درنمی‌آید."));
    bannerHint_->setText(say2(f,
                              u"Notifications for Qiv are turned off in this device's settings. Allow them there, "
                              u"then turn this on again.",
                              u"اعلان‌های Qiv در تنظیمات این دستگاه خاموش است. آنجا اجازه بدهید و بعد دوباره این را "
                              u"روشن کنید."));
    bannerHint_->setStyleSheet(QStringLiteral("color: %1;").arg(c.warnDeep.name()));
    bannerHint_->setVisible(!s.alertsUnavailable && s.alertsRefused);
    bannerButton_->setVisible(!s.alertsUnavailable);
  }
  const ReminderSections sections = reminderSections(s.items, Clock::now());
  const QList<Reminder> history = patientId_ ? sections.closed : QList<Reminder>();
  if (!sections.hasOpen() && history.isEmpty()) {
    empty_->setActionLabel(open ? say2(f, u"Add reminder", u"افزودن یادآوری") : QString());
    listArea_->setCurrentWidget(empty_);
    for (SectionView& v : sectionViews_) {
      while (QLayoutItem* item = v.grid->takeAt(0)) delete item;
      v.ids.clear();
      v.box->hide();
    }
    for (ReminderTile* gone : std::as_const(tiles_)) retireWidget(gone);
    tiles_.clear();
    return;
  }
  struct Listed {
    QString title;
    const QList<Reminder>* reminders;
    int tone;
    bool history;
  };
  const Listed listed[4] = {{say2(f, u"Overdue", u"عقب‌افتاده"), &sections.overdue, overdueTone, false},
                            {say2(f, u"Today", u"امروز"), &sections.today, openTone, false},
                            {say2(f, u"Upcoming", u"پیشِ‌رو"), &sections.upcoming, openTone, false},
                            {say2(f, u"History", u"تاریخچه"), &history, historyTone, true}};
  // A section whose rows are the same, in the same order, keeps its grid
  // (laying a thousand rows out again is the dear part of a reload). The
  // others' rows all leave their grids first, so that one moving to another
  // section is never in two layouts at once.
  bool refill[4];
  for (int i = 0; i < 4; ++i) {
    QStringList ids;
    for (const Reminder& r : *listed[i].reminders) ids.append(r.id);
    refill[i] = ids != sectionViews_[i].ids;
    if (refill[i]) {
      while (QLayoutItem* item = sectionViews_[i].grid->takeAt(0)) delete item;
      sectionViews_[i].ids = ids;
    }
  }
  QHash<QString, ReminderTile*> kept;
  for (int i = 0; i < 4; ++i)
    fillSection(sectionViews_[i], listed[i].title, *listed[i].reminders, listed[i].tone, listed[i].history, refill[i],
                kept);
  for (ReminderTile* gone : std::as_const(tiles_)) retireWidget(gone);
  tiles_ = kept;
  // While a reload runs the list ignores presses (cheaper than disabling a
  // thousand rows and their children twice a reload).
  sections_->setAttribute(Qt::WA_TransparentForMouseEvents, s.loading);
  listArea_->setCurrentWidget(scroll_);
}

QStringList RemindersPage::sectionTitles() const {
  QStringList out;
  if (listArea_->currentWidget() != scroll_) return out;
  for (const SectionView& v : sectionViews_)
    if (!v.box->isHidden()) out.append(v.head->text());
  return out;
}

QWidget* RemindersPage::tileOf(const QString& reminderId) const { return tiles_.value(reminderId); }

QStringList RemindersPage::actionLabels(const QString& reminderId) const {
  QStringList out;
  if (const ReminderTile* t = tiles_.value(reminderId))
    for (ReminderRowAction a : t->view().actions) out.append(actionLabel(a));
  return out;
}

void RemindersPage::fillSection(SectionView& view, const QString& title, const QList<Reminder>& reminders, int tone,
                                bool history, bool refill, QHash<QString, ReminderTile*>& kept) {
  view.box->setVisible(!reminders.isEmpty());
  view.head->setText(title);
  const QString moreTip = say2(fa(), u"More", u"بیشتر");
  bool changed = false;
  for (const Reminder& r : reminders) {
    ReminderTile* t = tiles_.take(r.id);
    if (!t) t = new ReminderTile([this](ReminderTile* tile) { openMenu(tile); }, this);
    changed = t->setView(tileView(r, tone, history), moreTip) || changed;
    if (refill) {
      view.grid->addWidget(t);
      t->show();
    }
    kept.insert(r.id, t);
  }
  // A row that now reads differently may be of another height.
  if (changed && !refill) view.grid->invalidate();
}

void RemindersPage::openMenu(ReminderTile* tile) {
  const Reminder reminder = tile->view().reminder;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("reminderMenu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (ReminderRowAction a : tile->view().actions) {
    QAction* item = menu->addAction(actionLabel(a));
    item->setData(code(a));
    connect(item, &QAction::triggered, this, [this, reminder, a] {
      startDetached(act(reminder, a), kRemindersTag, QStringLiteral("reminder action"));
    });
  }
  QWidget* anchor = tile->menuButton();
  menu->popup(anchor->mapToGlobal(anchor->rect().center()));
}

ReminderTileView RemindersPage::tileView(const Reminder& reminder, int tone, bool history) const {
  const bool f = fa();
  const RemindersState& s = cubit_->state();
  ReminderTileView v;
  v.reminder = reminder;
  v.tone = tone;
  v.title = titleOf(f, reminder);

  QList<std::optional<QString>> parts;
  if (!patientId_) {
    const QString name = s.names.value(reminder.patientId);
    if (!name.trimmed().isEmpty() && folded(name) != folded(v.title)) parts.append(isolatedText(name));
  }
  const QString related = reminder.relatedId.value_or(QString()).trimmed();
  const bool hasVisit = !related.isEmpty() && s.visits.contains(related);
  if (!hasVisit) {
    parts.append(reminderTypeLabel(reminder.type, f));
    parts.append(dateTime(reminder.dueDate));
  } else {
    parts.append((f ? QStringLiteral("نوبت ") : QStringLiteral("Visit ")) + isolatedText(dateTime(s.visits.value(related))));
  }
  if (history) {
    std::optional<QString> status;
    const bool sms = reminder.channel == u"sms";
    const bool email = reminder.channel == u"email";
    if (reminder.emailSentAt && email)
      status = f ? QStringLiteral("در ") + dateTime(*reminder.emailSentAt) + QStringLiteral(" ایمیل شد") : QStringLiteral("Emailed ") + dateTime(*reminder.emailSentAt);
    else if (reminder.emailSentAt && sms)
      status = f ? QStringLiteral("در ") + dateTime(*reminder.emailSentAt) + QStringLiteral(" پیامک شد") : QStringLiteral("Texted ") + dateTime(*reminder.emailSentAt);
    else if (reminder.status == u"dismissed" && email)
      status = say2(f, u"Email cancelled", u"ایمیل لغو شد");
    else if (reminder.status == u"dismissed" && sms)
      status = say2(f, u"SMS cancelled", u"پیامک لغو شد");
    else if (reminder.status == u"done")
      status = say2(f, u"Done", u"انجام شد");
    else if (reminder.status == u"dismissed")
      status = say2(f, u"Dismissed", u"کنار گذاشته شد");
    parts.append(status);
  }
  if (reminder.isPending() && !reminder.isSent()) {
    if (reminder.channel == u"email") parts.append(say2(f, u"Email", u"ایمیل"));
    if (reminder.channel == u"sms") parts.append(say2(f, u"SMS", u"پیامک"));
  }
  v.busy = busy_.contains(reminder.id);
  if (v.busy) parts.append(busy_.value(reminder.id));
  v.subtitle = joinParts(parts, f);
  v.actions = reminderRowActions(reminder, history, deps_.canContact && deps_.canContact(),
                                 PatientComms::smsActive(deps_.channel));
  v.opensPatient = !patientId_ && !reminder.patientId.trimmed().isEmpty();
  return v;
}

void RemindersPage::begin(const QString& id) {
  busy_.insert(id, std::nullopt);
  render();
}

void RemindersPage::progress(const QString& id, const QString& text) {
  busy_.insert(id, text);
  render();
}

void RemindersPage::end(const QString& id) {
  busy_.remove(id);
  render();
}

void RemindersPage::say(const QPointer<QWidget>& host, const QString& text, std::function<void()> undo) {
  notify(isVisible() || !host ? this : host.data(), fa(), text, std::move(undo));
}

void RemindersPage::notify(QWidget* where, bool fa, const QString& text, std::function<void()> undo) {
  if (!where) return;
  std::optional<NoticeAction> action;
  if (undo) {
    // The first press acts; later ones on the same notice do nothing.
    auto once = std::make_shared<bool>(false);
    action = NoticeAction{say2(fa, u"Undo", u"واگرد"), [once, undo] {
                            if (*once) return;
                            *once = true;
                            undo();
                          }};
  }
  showAppNotice(where, text, action);
}

QCoro::Task<> RemindersPage::act(Reminder reminder, ReminderRowAction action) {
  using A = ReminderRowAction;
  switch (action) {
    case A::done:
    case A::dismiss:
    case A::cancelEmail:
    case A::cancelSms: co_await setAside(std::move(reminder), action); break;
    case A::send: co_await send(std::move(reminder), false); break;
    case A::sendAgain: co_await send(std::move(reminder), true); break;
    case A::delete_: co_await remove(std::move(reminder)); break;
  }
}

QCoro::Task<> RemindersPage::setAside(Reminder reminder, ReminderRowAction action) {
  if (busy_.contains(reminder.id)) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  const bool f = fa();
  const QString id = reminder.id;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  begin(id);
  std::exception_ptr failure;
  try {
    if (action == ReminderRowAction::done)
      co_await cubit->complete(reminder);
    else
      co_await cubit->dismiss(reminder);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self && failure) {
    showAppError(this, failure);
    end(id);
    co_return;
  }
  if (failure) co_return;
  if (self) end(id);
  QString text;
  switch (action) {
    case ReminderRowAction::done: text = say2(f, u"Marked done", u"انجام‌شده ثبت شد"); break;
    case ReminderRowAction::cancelEmail:
      text = say2(f, u"Email cancelled — it won't be sent", u"ایمیل لغو شد و فرستاده نمی‌شود");
      break;
    case ReminderRowAction::cancelSms:
      text = say2(f, u"SMS cancelled — it won't be sent", u"پیامک لغو شد و فرستاده نمی‌شود");
      break;
    default: text = say2(f, u"Reminder dismissed", u"یادآوری کنار گذاشته شد"); break;
  }
  const auto undo = undoOn(
      cubit, QPointer<QWidget>(self.data()), host,
      [reminder](RemindersCubit& c) { return c.reopen(reminder); }, QStringLiteral("undo"));
  if (self)
    say(host, text, undo);
  else
    notify(host, f, text, undo);
}

QCoro::Task<> RemindersPage::remove(Reminder reminder) {
  if (busy_.contains(reminder.id)) co_return;
  QPointer<RemindersPage> self(this);
  const bool f = fa();
  const QString title = isolatedText(titleOf(f, reminder));
  const QString text =
      f ? QStringLiteral("یادآوری «") + title + QStringLiteral("» حذف شود؟ از همهٔ دستگاه‌ها برداشته می‌شود و برنمی‌گردد.")
        : QStringLiteral("Delete the reminder “") + title + QStringLiteral("”? It disappears from every device and can't be brought back.");
  const int answer = co_await askReminderChoice(this, QString(), text, nullptr,
                                        {say2(f, u"Cancel", u"انصراف"), say2(f, u"Delete", u"حذف")}, 1);
  if (!self || answer != 1) co_return;
  const QString id = reminder.id;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  begin(id);
  try {
    co_await cubit->remove(reminder);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (self) end(id);
}

AddReminderDeps RemindersPage::addDeps() const {
  AddReminderDeps d;
  d.patients = deps_.cubit.patients;
  d.families = deps_.families;
  d.channel = deps_.channel;
  d.now = deps_.cubit.now;
  d.dayStartHour = deps_.dayStartHour ? deps_.dayStartHour() : 8;
  d.workingDays = deps_.workingDays ? deps_.workingDays() : QList<int>();
  return d;
}

QCoro::Task<> RemindersPage::addReminder() {
  if (adding_ || !openForAdditions()) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  adding_ = true;
  const auto request = co_await AddReminderDialog::ask(this, addDeps(), patientId_);
  if (!self) co_return;
  if (!request) {
    adding_ = false;
    co_return;
  }
  const bool f = fa();
  const bool emailToo = patientId_ && request->emailToo;
  const std::optional<QString> note =
      emailToo ? std::optional<QString>(request->message.value_or(request->title)) : std::nullopt;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  QList<Reminder> written;
  try {
    written = co_await cubit->addReminder(request->due, note, request->title);
  } catch (...) {
    if (self) {
      showAppError(this, std::current_exception());
      adding_ = false;
    }
    co_return;
  }
  const QString text = emailToo ? say2(f, u"Reminder added — an email goes out when it's due.",
                                       u"یادآوری افزوده شد؛ در موعدش ایمیل هم فرستاده می‌شود.")
                                : say2(f, u"Reminder added", u"یادآوری افزوده شد");
  const auto undo = undoOn(
      cubit, QPointer<QWidget>(self.data()), host,
      [written](RemindersCubit& c) { return c.removeAll(written); }, QStringLiteral("undo an addition"));
  if (!self) {
    notify(host, f, text, undo);
    co_return;
  }
  adding_ = false;
  say(host, text, undo);
}

QCoro::Task<> RemindersPage::scheduleRecall() {
  if (!patientId_ || recalling_) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  recalling_ = true;
  render();
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  const auto finish = [&] {
    if (!self) return;
    recalling_ = false;
    render();
  };
  const bool f = fa();
  std::optional<Patient> patient;
  bool open = false;
  try {
    patient = co_await deps_.cubit.patients->getPatientById(*patientId_);
    if (self) open = co_await cubit->hasOpenRecall();
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    finish();
    co_return;
  }
  if (!self) co_return;
  if (!patient) {
    say(host, say2(f, u"Patient not found", u"بیمار پیدا نشد"));
    finish();
    co_return;
  }
  const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
  if (open) {
    const QString iso = isolatedText(name);
    const int answer = co_await askReminderChoice(
        this, QString(),
        f ? QStringLiteral("برای ") + iso + QStringLiteral(" از قبل یادآوری مراجعه تنظیم شده است. یادآوری دیگری هم تنظیم شود؟")
          : QStringLiteral("A recall reminder is already set for ") + iso + QStringLiteral(". Set another?"),
        nullptr, {say2(f, u"Cancel", u"انصراف"), say2(f, u"Set another", u"تنظیم یادآوری دیگر")});
    if (!self) co_return;
    if (answer != 1) {
      finish();
      co_return;
    }
  }
  bool email = false;
  if (deps_.channel == PatientChannel::email && deps_.families) {
    std::optional<CommsRecipient> recipient;
    try {
      recipient = co_await PatientComms::resolve(*patient, *deps_.families, *deps_.cubit.patients, std::nullopt,
                                                 deps_.channel);
    } catch (...) {
      if (self) showAppError(this, std::current_exception());
      finish();
      co_return;
    }
    if (!self) co_return;
    if (recipient) {
      const int answer = co_await askReminderChoice(
          this, say2(f, u"Also email a check-up reminder?", u"ایمیل یادآوری معاینه هم فرستاده شود؟"), QString(),
          recipientLines(recallRecipientLine(f, *recipient, name), recipient->address),
          {say2(f, u"Cancel", u"انصراف"), say2(f, u"Reminder only", u"فقط یادآوری"),
           say2(f, u"Reminder and email", u"یادآوری و ایمیل")});
      if (!self) co_return;
      if (answer < 1) {
        finish();
        co_return;
      }
      email = answer == 2;
    }
  }
  std::optional<DateTime> last;
  try {
    last = co_await cubit->lastCompletedVisit();
  } catch (...) {
  }
  if (!self) co_return;
  const DateTime now = deps_.cubit.now();
  const DateTime due = patientRecallDue(last, deps_.recallMonths ? deps_.recallMonths() : 6, now,
                                        deps_.dayStartHour ? deps_.dayStartHour() : 8,
                                        deps_.workingDays ? deps_.workingDays() : QList<int>());
  std::optional<QString> body;
  std::optional<QString> subject;
  if (email) {
    const bool patientFa = patientLanguageFa(deps_.clinicLocale ? deps_.clinicLocale() : QString(), std::nullopt);
    subject = say2(patientFa, u"Time for your next check-up", u"زمان معاینهٔ دوره‌ای شما رسیده است");
    body = say2(patientFa, u"It's time for your dental check-up. Please contact us to schedule your visit.",
                u"زمان معاینهٔ دوره‌ای دندان‌های شما رسیده است. لطفاً برای تعیین وقت با ما تماس بگیرید.");
  }
  QList<Reminder> written;
  try {
    written = co_await cubit->addReminder(due, body, name, subject, ReminderType::recall);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    finish();
    co_return;
  }
  const QString date = AppDate::formatAtFor(due, f);
  const QString text = f ? QStringLiteral("یادآوری مراجعه برای ") + date + QStringLiteral(" تنظیم شد")
                         : QStringLiteral("Recall reminder set for ") + date;
  const auto undo = undoOn(
      cubit, QPointer<QWidget>(self.data()), host,
      [written](RemindersCubit& c) { return c.removeAll(written); }, QStringLiteral("undo a recall"));
  if (!self) {
    notify(host, f, text, undo);
    co_return;
  }
  say(host, text, undo);
  finish();
}

QCoro::Task<> RemindersPage::send(Reminder reminder, bool again) {
  if (busy_.contains(reminder.id)) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  const bool f = fa();
  const AppLocalizations& texts = AppLocalizations::of(this);
  const PatientChannel channel = deps_.channel;
  const bool patientFa = patientLanguageFa(deps_.clinicLocale ? deps_.clinicLocale() : QString(), std::nullopt);
  const QString id = reminder.id;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  begin(id);
  // The menu offers sending only to a member who may message patients; the
  // flow checks again, since the right can change while the page is open.
  if (!deps_.canContact || !deps_.canContact() || !deps_.sender) {
    say(host, commsFailureText(texts, CommsFailure::notAllowed, channel));
    end(id);
    co_return;
  }
  std::optional<Appointment> visit;
  const QString related = reminder.relatedId.value_or(QString()).trimmed();
  if (reminder.type == ReminderType::appointment && !related.isEmpty()) {
    try {
      visit = co_await cubit->visitOf(reminder);
    } catch (...) {
      if (self) {
        showAppError(this, std::current_exception());
        end(id);
      }
      co_return;
    }
    if (!self) co_return;
    if (!reminderSendable(reminder, visit, deps_.cubit.now())) {
      say(host, say2(f, u"This visit has already started or is no longer booked — nothing was sent.",
                     u"این نوبت شروع شده یا دیگر رزرو نیست؛ چیزی فرستاده نشد."));
      end(id);
      co_return;
    }
  }
  std::optional<Patient> patient;
  std::optional<CommsRecipient> recipient;
  try {
    patient = co_await deps_.cubit.patients->getPatientById(reminder.patientId);
    if (patient && deps_.families)
      recipient = co_await PatientComms::resolve(*patient, *deps_.families, *deps_.cubit.patients, std::nullopt, channel);
  } catch (...) {
    if (self) {
      showAppError(this, std::current_exception());
      end(id);
    }
    co_return;
  }
  if (!self) co_return;
  if (!patient) {
    say(host, say2(f, u"Patient not found", u"بیمار پیدا نشد"));
    end(id);
    co_return;
  }
  if (!PatientComms::isReachable(*patient)) {
    say(host, PatientComms::notReachableText(f, *patient));
    end(id);
    co_return;
  }
  if (!recipient) {
    say(host, CommsChannelText::noAddress(texts, channel));
    end(id);
    co_return;
  }
  const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
  auto* lines = new QWidget;
  auto* ll = new QVBoxLayout(lines);
  ll->setContentsMargins(0, 0, 0, 0);
  if (again && reminder.emailSentAt) {
    const QString when = isolatedText(dateTime(*reminder.emailSentAt));
    const QString sent = reminder.channel == u"sms" ? (f ? QStringLiteral("در ") + when + QStringLiteral(" پیامک شد") : QStringLiteral("Texted ") + when)
                                                    : (f ? QStringLiteral("در ") + when + QStringLiteral(" ایمیل شد") : QStringLiteral("Emailed ") + when);
    auto* sentLine = new QLabel(sent, lines);
    sentLine->setObjectName(QStringLiteral("sentBefore"));
    ll->addWidget(sentLine);
  }
  ll->addWidget(recipientLines(recallRecipientLine(f, *recipient, name), recipient->address, this));
  const int answer = co_await askReminderChoice(
      this, again ? say2(f, u"Send again", u"ارسال دوباره") : CommsChannelText::sendNow(texts, channel), QString(),
      lines, {say2(f, u"Cancel", u"انصراف"), say2(f, u"Send", u"ارسال")});
  if (!self) co_return;
  if (answer != 1) {
    end(id);
    co_return;
  }
  progress(id, say2(f, u"Sending…", u"در حال ارسال…"));
  const QString patientName = patient->firstName + u' ' + patient->lastName;
  const QString note = reminder.note.value_or(QString());
  const Json tpl = reminderEmailTemplate(reminder.type, note.trimmed().isEmpty() ? reminder.title : note, patientName,
                                         visit ? std::optional<DateTime>(visit->startTime) : std::nullopt);
  const QString body = reminder.note ? reminder.title + u'\n' + *reminder.note : reminder.title;
  CommsSender* sender = deps_.sender;
  CommunicationLogRepository* log = deps_.log;
  CommsSendResult result;
  try {
    result = co_await sendWithOutcome(*sender, reminder.title, tpl, recipient->address, body, reminder.id);
  } catch (...) {
    result = CommsSendResult::failed(CommsFailure::other);
  }
  // The message is out or refused whether or not the page is still open: log it.
  const QString head = recipient->head ? recipient->head->fullName().trimmed() : QString();
  if (log) {
    CommunicationEntry entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.patientId = reminder.patientId;
    entry.channel = PatientComms::channel(channel);
    entry.subject = reminder.title;
    QStringList detail;
    if (result.sentText) {
      detail.append(*result.sentText);
    } else if (channel == PatientChannel::sms) {
      // The SMS function sends the clinic's set message, not the note.
      detail.append(say2(patientFa, u"The clinic's set reminder message", u"پیام یادآوری تعیین‌شدهٔ مطب"));
    } else if (!note.trimmed().isEmpty()) {
      detail.append(note);
    }
    if (!head.isEmpty())
      detail.append(patientFa ? QStringLiteral("به ") + isolatedText(head) + QStringLiteral("، سرپرست خانواده")
                              : QStringLiteral("To ") + isolatedText(head) + QStringLiteral(", head of household"));
    entry.body = detail.join(u'\n');
    entry.status = result.ok() ? QStringLiteral("sent") : QStringLiteral("failed");
    entry.sentAt = SyncClock::now();
    try {
      co_await log->log(entry);
    } catch (...) {
    }
  }
  if (result.ok()) {
    // Recorded on this device also when the page has closed meanwhile.
    if (result.stamped || again) {
      try {
        co_await cubit->markEmailSent(reminder, SyncClock::now());
      } catch (...) {
      }
    }
    const QString text = head.isEmpty() ? CommsChannelText::sent(texts, channel)
                         : f ? QStringLiteral("به ") + isolatedText(head) + QStringLiteral("، سرپرست خانواده، فرستاده شد")
                             : QStringLiteral("Sent to ") + isolatedText(head) + QStringLiteral(", head of household");
    if (self)
      say(host, text);
    else if (host)
      showAppNotice(host, text);
  } else {
    const QString text = commsFailureText(texts, *result.failure, channel);
    if (self)
      say(host, text);
    else if (host)
      showAppNotice(host, text);
  }
  if (self) end(id);
}

bool RemindersPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->property("opensPatient").toBool() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    const QString id = watched->property("reminderId").toString();
    for (const Reminder& r : cubit_->state().items)
      if (r.id == id) {
        startDetached(openPatient(r), kRemindersTag, QStringLiteral("open the patient"));
        break;
      }
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> RemindersPage::openPatient(Reminder reminder) {
  QPointer<RemindersPage> self(this);
  Router* router = RouterView::of(this);
  if (!router) co_return;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  co_await router->push(QStringLiteral("/patients/") + reminder.patientId);
  if (self) co_await cubit->load();
}

}  // namespace qiv

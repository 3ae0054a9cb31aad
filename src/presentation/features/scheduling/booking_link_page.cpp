/*
 * Shows the clinic's public booking link with its QR code and the actions to copy, share, preview
 * and print it, or else a spinner or an explanation of why there is no link to hand out. The
 * constructor builds the widgets once; after that each cubit signal runs showState(), which picks
 * the pane, and a language or direction change runs retranslate(), which ends in showState(). User
 * actions read the link from the cubit again when pressed, and reach the desktop through the
 * replaceable functions in desktop_. The poster is produced by a detached coroutine that may
 * outlive the page, with the cubit's printing flag held from the press until it ends.
 */
#include "presentation/features/scheduling/booking_link_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/help/help_guide_button.h"
#include "uikit/components/app_card.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_fonts.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace qiv {

namespace {

const QString kBookingLinkPageTag = QStringLiteral("BookingLink");
// Where the booking switch and the link name are set.
const QString kBookingSettingsLocation = QStringLiteral("/admin/clinic/booking");
// The code's side without its margin: the widget measures 220 + 2 * 12 = 244 on each side.
constexpr int kQrSide = 220;
constexpr int kQrMargin = 12;

// The desktop has no share sheet of its own: the message goes to a new e-mail.
bool shareByMail(const QString& message, QPoint) {
  QUrl mail(QStringLiteral("mailto:"));
  QUrlQuery query;
  // Encoded beforehand so that characters such as "&" or "#" in the message or its link stay
  // inside the body instead of ending it.
  query.addQueryItem(QStringLiteral("body"), QString::fromUtf8(QUrl::toPercentEncoding(message)));
  mail.setQuery(query);
  // The result tells shareLink() whether to fall back to the clipboard.
  return QDesktopServices::openUrl(mail);
}

}  // namespace

// ---------------------------------------------------------------- QR view

QrCodeView::QrCodeView(QWidget* parent) : QWidget(parent) {
  setFixedSize(sizeHint());
  setAccessibleName(QStringLiteral("QR"));
}

QSize QrCodeView::sizeHint() const { return {kQrSide + 2 * kQrMargin, kQrSide + 2 * kQrMargin}; }

void QrCodeView::setText(const QString& text) {
  // showState() passes the link on every state change, so an unchanged text must not cost a new
  // encoding and repaint.
  if (text == text_) return;
  text_ = text;
  matrix_ = QrMatrix::encode(text);
  update();
}

void QrCodeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainterPath frame;
  // The half-pixel inset centres the one-pixel border on whole pixels; on the bare rectangle half
  // of the stroke would fall outside the widget and be clipped.
  frame.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
  // White in every theme, because cameras read dark modules on a light ground most reliably.
  p.fillPath(frame, Qt::white);
  p.setPen(QPen(c.line, 1));
  p.drawPath(frame);
  // Smoothing is good for the rounded frame but would blur the edges between the code's modules,
  // so it is off before the matrix is painted.
  p.setRenderHint(QPainter::Antialiasing, false);
  matrix_.paint(p, QRectF(kQrMargin, kQrMargin, kQrSide, kQrSide));
}

// ---------------------------------------------------------------- page

BookingLinkPage::BookingLinkPage(ClinicSettingsRepository& repository, QString clinicId, ClinicConfig& config,
                                 QString siteBase, bool canChangeClinicSettings, BookingLinkDesktop desktop,
                                 QWidget* parent)
    : QWidget(parent), canEdit_(canChangeClinicSettings), desktop_(std::move(desktop)) {
  // Fills in the functions the caller left empty, so later code can call share, openUrl and pdf
  // without checking them. navigate, help and workers may stay unset and are checked where they
  // are used.
  if (!desktop_.share) desktop_.share = shareByMail;
  if (!desktop_.openUrl) desktop_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (!desktop_.pdf) desktop_.pdf = std::make_shared<PdfExport>();
  cubit_ =
      new BookingLinkCubit(repository, std::move(clinicId), config, std::move(siteBase), AppDate::isFa(this), this);
  // The widgets must exist before the signal is connected, since showState() writes to them. The
  // cubit may have taken its first values already, unheard by the page; retranslate() shows them
  // through its closing showState().
  build();
  connect(cubit_, &BookingLinkCubit::stateChanged, this, [this] { showState(); });
  retranslate();
}

bool BookingLinkPage::fa() const { return AppDate::isFa(this); }

void BookingLinkPage::build() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(24, 20, 24, 0);
  root->setSpacing(12);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, this);
  // The help button needs the help object, so without one the title stands alone in the layout.
  if (desktop_.help) {
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(title_, 1);
    titleRow->addWidget(new HelpGuideButton(HelpGuideId::bookingLink, *desktop_.help, this), 0, Qt::AlignVCenter);
    root->addLayout(titleRow);
  } else {
    root->addWidget(title_);
  }

  // Holds three panes: the spinner, one EmptyState shared by the notConfigured, taken and pending
  // views, and the scrollable ready pane. Widgets made without a parent here get one when they are
  // added to a layout, stack or scroll area.
  stack_ = new QStackedWidget(this);
  root->addWidget(stack_, 1);

  loading_ = spinnerPane(28, 3);
  stack_->addWidget(loading_);

  empty_ = new EmptyState;
  // The way to the settings, not something added.
  empty_->setActionIcon(AppIconKind::chevronRight);
  // Only reachable when showState() gives the action a label, which it does for users who may
  // change the clinic settings.
  connect(empty_, &EmptyState::actionTriggered, this, [this] { navigate(kBookingSettingsLocation); });
  stack_->addWidget(empty_);

  ready_ = new QScrollArea;
  ready_->setWidgetResizable(true);
  ready_->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* centre = new QHBoxLayout(holder);
  centre->setContentsMargins(16, 16, 16, 16);
  auto* body = new QWidget;
  // Caps the line length on wide windows, while the surrounding scroll area lets the content
  // shrink with narrow ones.
  body->setMaximumWidth(1080);
  centre->addWidget(body);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);
  intro_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  intro_->setWordWrap(true);
  column->addWidget(intro_);

  // The QR code with its caption.
  auto* qrBlock = new QWidget;
  auto* qrColumn = new QVBoxLayout(qrBlock);
  qrColumn->setContentsMargins(0, 0, 0, 0);
  qrColumn->setSpacing(10);
  qr_ = new QrCodeView;
  qrColumn->addWidget(qr_, 0, Qt::AlignHCenter);
  qrCaption_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  qrCaption_->setAlignment(Qt::AlignHCenter);
  qrColumn->addWidget(qrCaption_);
  qrColumn->addStretch();

  // The link, the actions and the language.
  auto* controls = new QWidget;
  auto* controlColumn = new QVBoxLayout(controls);
  controlColumn->setContentsMargins(0, 0, 0, 0);
  controlColumn->setSpacing(14);
  auto* linkRow = new QHBoxLayout;
  linkField_ = new QLineEdit;
  linkField_->setReadOnly(true);
  // An address reads left to right even in the Persian interface, so direction and alignment are
  // fixed instead of inherited.
  linkField_->setLayoutDirection(Qt::LeftToRight);
  linkField_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  linkField_->setMinimumHeight(40);
  copy_ = new QToolButton;
  copy_->setAutoRaise(true);
  copy_->setIconSize(QSize(20, 20));
  connect(copy_, &QToolButton::clicked, this, &BookingLinkPage::copyLink);
  linkRow->addWidget(linkField_, 1);
  linkRow->addWidget(copy_);
  controlColumn->addLayout(linkRow);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  share_ = new PrimaryButton(QString(), [this] { shareLink(); });
  print_ = new SecondaryButton(
      QString(), [this] { printPoster(); }, AppIconKind::download);
  preview_ = new SecondaryButton(
      QString(), [this] { previewLink(); }, AppIconKind::openInNew);
  actions->addWidget(share_);
  actions->addWidget(print_);
  actions->addWidget(preview_);
  actions->addStretch();
  controlColumn->addLayout(actions);
  languageCaption_ = new ThemedLabel(QString(), &OrvaneText::blockLabel, &OrvaneColors::inkSoft);
  controlColumn->addWidget(languageCaption_);
  auto* segments = new QHBoxLayout;
  segments->setSpacing(0);
  // A button group is exclusive by default, so checking one language unchecks the other.
  languages_ = new QButtonGroup(this);
  english_ = new QPushButton;
  persian_ = new QPushButton;
  for (QPushButton* b : {english_, persian_}) {
    b->setCheckable(true);
    b->setMinimumHeight(36);
    b->setCursor(Qt::PointingHandCursor);
    languages_->addButton(b);
    segments->addWidget(b, 1);
  }
  // Uses clicked, which only a user's press emits. showState() calls setChecked(), and a handler
  // on toggled would turn that into a language choice the user never made.
  connect(english_, &QPushButton::clicked, this, [this] { cubit_->setLanguage(QStringLiteral("en")); });
  connect(persian_, &QPushButton::clicked, this, [this] { cubit_->setLanguage(QStringLiteral("fa")); });
  controlColumn->addLayout(segments);
  languageNote_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  languageNote_->setWordWrap(true);
  controlColumn->addWidget(languageNote_);
  controlColumn->addStretch();

  column->addWidget(new ResponsiveGrid({qrBlock, controls}, 440, 2, 20, 20));

  waitlistRow_ = new ListRow;
  auto* inbox = new QLabel;
  inbox->setPixmap(appIconPixmap(AppIconKind::eventAvailable, 22, OrvaneThemeX::mc(this).brand));
  waitlistRow_->setLeading(inbox);
  auto* chevron = new QLabel;
  waitlistRow_->setTrailing(chevron);
  waitlistCard_ = new AppCard(waitlistRow_, QMargins(4, 4, 4, 4), [this] { navigate(QStringLiteral("/waitlist")); });
  column->addWidget(waitlistCard_);
  column->addStretch();
  ready_->setWidget(holder);
  stack_->addWidget(ready_);

  // Colours are baked into the pixmaps and style sheets below, so all of them have to be made
  // again when the theme changes.
  watchTheme(this, [this, chevron, inbox] {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    inbox->setPixmap(appIconPixmap(AppIconKind::eventAvailable, 22, c.brand));
    // The chevron also takes the layout direction, so that it can point forward in both reading
    // directions.
    chevron->setPixmap(appIconPixmap(AppIconKind::chevronRight, 20, c.inkMuted, layoutDirection()));
    copy_->setIcon(appIcon(AppIconKind::copy, c.inkSoft));
    linkField_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                             "border-radius: 10px; padding: 0 10px; }")
                                  .arg(c.surfaceSunken.name(), c.ink.name(), c.lineSoft.name()));
    // Both language buttons share one style; the checked one is filled with the brand colour,
    // which makes the active link language visible.
    const QString segment =
        QStringLiteral(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 0 14px; }"
            "QPushButton:checked { background: %4; color: %5; border-color: %6; }")
            .arg(c.surface.name(), c.inkSoft.name(), c.line.name(), c.brand.name(), c.onBrand.name(), c.brand.name());
    english_->setStyleSheet(segment);
    persian_->setStyleSheet(segment);
  });
}

QAbstractButton* BookingLinkPage::languageButton(const QString& language) const {
  // Falls back to the English button for anything but "fa", matching how the cubit's setLanguage()
  // normalises its value.
  return language == u"fa" ? persian_ : english_;
}

void BookingLinkPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    // The cubit is told first, because the link's language follows the interface until the user
    // chooses one, and the texts set next should go with the new link.
    cubit_->setUiFa(fa());
    retranslate();
  }
}

void BookingLinkPage::retranslate() {
  const bool persian = fa();
  showPageTitle(this, title_, pick(persian, u"Booking link", u"لینک نوبت‌دهی"));
  intro_->setText(pick(persian,
                       u"Share this link or QR code with patients so they can request an appointment themselves — no "
                       u"phone call needed.",
                       u"این لینک یا کد QR را با بیماران به اشتراک بگذارید تا بدون تماس تلفنی، خودشان درخواست نوبت "
                       u"بدهند."));
  qrCaption_->setText(pick(persian, u"Point a phone camera at the code", u"دوربین گوشی را روی کد بگیرید"));
  qr_->setAccessibleName(pick(persian, u"Booking link", u"لینک نوبت‌دهی"));
  copy_->setToolTip(pick(persian, u"Copy", u"کپی"));
  share_->setText(pick(persian, u"Share", u"اشتراک‌گذاری"));
  print_->setText(pick(persian, u"Print poster", u"چاپ پوستر"));
  preview_->setText(pick(persian, u"Preview", u"پیش‌نمایش"));
  languageCaption_->setText(pick(persian, u"Link language", u"زبان لینک"));
  english_->setText(pick(persian, u"English", u"انگلیسی"));
  persian_->setText(pick(persian, u"Persian", u"فارسی"));
  languageNote_->setText(pick(
      persian,
      u"Patients see the booking form in this language. Choose before you print — a printed "
      u"QR code can't be changed later.",
      u"بیمار فرم نوبت‌دهی را به این زبان می‌بیند. پیش از چاپ انتخاب کنید؛ کد QR چاپ‌شده "
      u"بعداً قابل تغییر نیست."));
  waitlistRow_->setTitle(
      pick(persian, u"Requests appear in your Waitlist",
           u"درخواست‌ها در فهرست انتظار شما نمایش داده می‌شوند"));
  // The texts of the empty pane depend on the view, so they are set there rather than here.
  showState();
}

void BookingLinkPage::showState() {
  const bool persian = fa();
  shown_ = cubit_->view();
  // The first four cases show their pane and return; only ready leaves the switch and fills in the
  // link, the code and the buttons.
  switch (shown_) {
    case BookingLinkView::loading: stack_->setCurrentWidget(loading_); return;
    case BookingLinkView::notConfigured:
      // The shared pane keeps what the last view set, so each case sets the picture, title,
      // message and action label anew. This one uses an illustration, while taken and pending
      // clear it and set an icon.
      empty_->setIllustration(AppIllustrationKind::bookingLink);
      empty_->setTitle(pick(persian, u"Online booking is off", u"نوبت‌دهی آنلاین خاموش است"));
      empty_->setMessage(
          canEdit_
              ? pick(
                    persian,
                    u"Turn on online booking and choose a link name in Clinic settings to start "
                    u"taking requests.",
                    u"برای دریافت درخواست، در تنظیمات مطب نوبت‌دهی آنلاین را روشن کنید و یک نام "
                    u"برای لینک انتخاب کنید.")
              : pick(
                    persian, u"Ask an admin to turn on online booking in Clinic settings.",
                    u"از مدیر بخواهید نوبت‌دهی آنلاین را در تنظیمات مطب روشن کند."));
      // An empty label is used for users without the right to change settings, whose message sends
      // them to an admin instead.
      empty_->setActionLabel(canEdit_ ? pick(persian, u"Open Clinic settings", u"باز کردن تنظیمات مطب") : QString());
      stack_->setCurrentWidget(empty_);
      return;
    case BookingLinkView::taken:
      empty_->setIllustration(std::nullopt);
      empty_->setIcon(AppIconKind::errorOutline);
      empty_->setTitle(pick(persian, u"Another clinic uses this link name", u"این نام لینک متعلق به مطب دیگری است"));
      empty_->setMessage(
          canEdit_
              ? pick(
                    persian,
                    u"Patients who open it would reach the other clinic. Choose a different link "
                    u"name in Clinic settings.",
                    u"بیمارانی که آن را باز کنند به مطب دیگری می‌رسند. در تنظیمات مطب نام دیگری "
                    u"برای لینک انتخاب کنید.")
              : pick(
                    persian,
                    u"Patients who open it would reach the other clinic. Ask an admin to choose "
                    u"a different link name in Clinic settings.",
                    u"بیمارانی که آن را باز کنند به مطب دیگری می‌رسند. از مدیر بخواهید در تنظیمات "
                    u"مطب نام دیگری برای لینک انتخاب کند."));
      empty_->setActionLabel(canEdit_ ? pick(persian, u"Open Clinic settings", u"باز کردن تنظیمات مطب") : QString());
      stack_->setCurrentWidget(empty_);
      return;
    case BookingLinkView::pending:
      empty_->setIllustration(std::nullopt);
      empty_->setIcon(AppIconKind::cloudSync);
      empty_->setTitle(pick(persian, u"Your link isn't confirmed yet", u"لینک شما هنوز تأیید نشده است"));
      empty_->setMessage(pick(
          persian,
          u"The link name has not reached the server yet. The QR code, the poster and Share "
          u"appear here once the server accepts it — keep this device online.",
          u"نام لینک هنوز به سرور نرسیده است. وقتی سرور آن را بپذیرد، کد QR، پوستر و "
          u"اشتراک‌گذاری اینجا نمایش داده می‌شوند؛ این دستگاه را آنلاین نگه دارید."));
      // Nobody can speed this up in the settings, so the label left by another view is cleared for
      // everyone.
      empty_->setActionLabel(QString());
      stack_->setCurrentWidget(empty_);
      return;
    case BookingLinkView::ready: break;
  }
  const QString link = cubit_->link().value_or(QString());
  // Rewriting the same text would drop the user's selection in the field on every state change.
  if (linkField_->text() != link) {
    linkField_->setText(link);
    // Setting text moves the cursor to the end; moving it back shows the start of a link too long
    // for the field.
    linkField_->setCursorPosition(0);
  }
  qr_->setText(link);
  // Reflects the language in effect, which is the user's choice or, without one, the interface's.
  languageButton(cubit_->language())->setChecked(true);
  // Follows the cubit's printing flag, so the button's busy state starts and ends with
  // startPrinting() and endPrinting().
  print_->setBusy(cubit_->state().printing);
  stack_->setCurrentWidget(ready_);
}

void BookingLinkPage::navigate(const QString& location) {
  // A supplied navigate function takes the place of the router. Without it, a page outside any
  // RouterView simply stays where it is.
  if (desktop_.navigate) {
    desktop_.navigate(location);
    return;
  }
  if (Router* router = RouterView::of(this)) router->go(location);
}

void BookingLinkPage::copyLink() {
  const auto link = cubit_->link();
  // The link is read at the moment of the press; if it has gone since the page was drawn, nothing
  // is copied and no notice appears.
  if (!link) return;
  QApplication::clipboard()->setText(*link);
  showAppNotice(this, pick(fa(), u"Copied to clipboard", u"در کلیپ‌بورد کپی شد"));
}

void BookingLinkPage::shareLink() {
  const auto link = cubit_->link();
  if (!link) return;
  // The centre of the button in screen coordinates, for a share function that opens something
  // beside it. The mail fallback ignores it.
  const QPoint anchor = share_->mapToGlobal(share_->rect().center());
  if (desktop_.share(cubit_->shareMessage(), anchor)) return;
  // Only the bare link is copied here, not the whole share message, which is also what the notice
  // says.
  QApplication::clipboard()->setText(*link);
  showAppNotice(this, pick(fa(), u"Couldn't open sharing — the link was copied instead.",
                           u"اشتراک‌گذاری باز نشد؛ به‌جای آن لینک کپی شد."));
}

void BookingLinkPage::previewLink() {
  const auto link = cubit_->link();
  if (!link) return;
  if (!desktop_.openUrl(QUrl(*link)))
    showAppNotice(this, pick(fa(), u"Couldn't open the link.", u"باز کردن لینک ممکن نشد."));
}

void BookingLinkPage::printPoster() {
  const auto values = cubit_->posterValues();
  // The order matters: the values are checked first, so a missing link never sets the printing
  // flag, which nothing would then clear.
  if (!values || !cubit_->startPrinting()) return;
  startDetached(producePoster(*values), kBookingLinkPageTag, QStringLiteral("booking poster"));
}

QCoro::Task<> BookingLinkPage::producePoster(BookingPosterValues values) {
  // The page can be closed while the coroutine is suspended, so members may be touched after the
  // await only once this pointer has been checked.
  QPointer<BookingLinkPage> self(this);
  // A copy of the shared pointer keeps the exporter alive until the export ends, even if the page
  // and its desktop_ are gone by then.
  std::shared_ptr<PdfExport> pdf = desktop_.pdf;
  bool failed = false;
  try {
    // Laid out and written on a worker, so the page stays responsive (and a second press finds it busy).
    const PdfFontFace regular = PdfFonts::regular();
    const PdfFontFace bold = PdfFonts::bold();
    const QPointer<QThreadPool> workers = desktop_.workers;
    co_await pdf->presentBytes(
        [values, regular, bold, workers]() -> QCoro::Task<QByteArray> {
          struct Result {
            QByteArray bytes;
            std::exception_ptr error;
          };
          // The supplied pool may be unset or already destroyed when the bytes are asked for; the
          // guarded pointer is null in both cases and the global pool is used.
          QThreadPool* pool = workers ? workers.data() : QThreadPool::globalInstance();
          // QFuture carries only QException failures: bring any failure back by hand.
          Result result = co_await QtConcurrent::run(pool, [values, regular, bold]() -> Result {
            try {
              return {BookingPosterPdf::buildDocument(values, regular, bold)->toBytes(), nullptr};
            } catch (...) {
              return {{}, std::current_exception()};
            }
          });
          // Thrown again outside the worker, so that a failed layout leaves this coroutine as an
          // ordinary exception instead of passing for an empty document.
          if (result.error) std::rethrow_exception(result.error);
          co_return result.bytes;
        },
        QStringLiteral("booking-poster"));
  } catch (const std::exception& e) {
    AppLogger::failure(kBookingLinkPageTag, QStringLiteral("booking poster"), e);
    failed = true;
  }
  // With the page gone, its cubit, a child of the page, is gone too, so there is no flag to clear
  // and nowhere to show a notice.
  if (!self) co_return;
  if (failed) showAppNotice(this, pick(fa(), u"Export failed", u"خروجی گرفتن ناموفق بود"));
  // Runs after success and after a caught failure alike, so the print button becomes usable again
  // and a failed poster can be retried.
  cubit_->endPrinting();
}

}  // namespace qiv

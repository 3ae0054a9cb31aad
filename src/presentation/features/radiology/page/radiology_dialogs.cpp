/*
 * Builds four radiology dialogs: a choice of sensor folder, the switch of the DICOM receiver, a
 * diagnostics report to copy, and the list of images waiting to be filed. The dialogs do no
 * storage or network work themselves: they call functions or settings handed to them and show the
 * outcome. The receiver's dialog shows as receiving only what follow() last told it, not what was
 * clicked, and keeps both languages' words so it can switch while open. Work that waits is done in
 * coroutines, which check after each wait that the dialog still exists before touching it.
 */
#include "presentation/features/radiology/page/radiology_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/page/radiology_page_rules.h"
#include "presentation/features/settings/danger_actions.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kDialogsTag = QStringLiteral("Radiology");

// Writes the number without group separators, as a port needs: 11112 stays 11112, or ۱۱۱۱۲ in
// Persian. Counts go through QLocale in imageCountText instead.
QString digitsFor(bool persian, int value) {
  const QString n = QString::number(value);
  return persian ? faDigits(n) : n;
}

// Zero and negative counts both read as no images, and one has its own singular. Larger counts are
// grouped by the locale, with the Persian separator swapped for a plain comma: 1200 gives "1,200
// images" or "۱,۲۰۰ تصویر".
QString imageCountText(int count, bool persian) {
  if (count < 1) return pick(persian, u"no images yet", u"هنوز تصویری ندارد");
  if (count == 1) return pick(persian, u"1 image", u"۱ تصویر");
  return QLocale(persian ? QLocale::Persian : QLocale::English).toString(count).replace(u'٬', u',') +
         pick(persian, u" images", u" تصویر");
}

}  // namespace

// ------------------------------------------------------------------ folder candidates

FolderCandidateSheet::FolderCandidateSheet(const QList<FolderCandidate>& candidates, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("radiology-folder-candidates"));
  // The language is read once, from the parent when there is one, and the sheet's texts are fixed
  // from it; a later language change does not reach an open sheet.
  const bool persian = AppDate::isFa(parent ? parent : this);
  setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  setWindowTitle(pick(persian, u"Likely sensor folders", u"پوشه‌های احتمالی سنسور"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 20, 16);
  root->setSpacing(8);
  root->addWidget(
      new ThemedLabel(pick(persian, u"Likely sensor folders", u"پوشه‌های احتمالی سنسور"),
                      &OrvaneText::title, &OrvaneColors::ink));
  auto* hint = new ThemedLabel(
      pick(
          persian,
          u"Pick the folder your sensor saves images to — new images import automatically "
          u"into this patient.",
          u"پوشه‌ای را که سنسور تصاویر را در آن ذخیره می‌کند انتخاب کنید تا تصاویر جدید "
          u"به‌طور خودکار به پروندهٔ همین بیمار افزوده شوند."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  hint->setWordWrap(true);
  root->addWidget(hint);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(2);
  for (const FolderCandidate& candidate : candidates) {
    auto* row = new ListRow;
    row->setTappable(true);
    const QString last = QFileInfo(QDir::fromNativeSeparators(candidate.path)).fileName();
    // A path ending in a separator, such as a drive root "C:/", has no last part, so the whole
    // path becomes the title; "C:/Sensor/Images" shows as "Images".
    row->setTitle(last.isEmpty() ? candidate.path : last);
    row->setSubtitle(subtitle(candidate, persian));
    row->setLeading(
        new ThemedIcon(candidate.vendor ? AppIconKind::computer : AppIconKind::viewList, 22, &OrvaneColors::inkSoft));
    // The tap comes long after this loop, so the handler keeps its own copy of the path instead of
    // a reference into the caller's list.
    const QString path = candidate.path;
    connect(row, &ListRow::tapped, this, [this, path] { choose({false, path}); });
    rows->addWidget(row);
  }
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidget(list);
  // Only the candidates scroll. The browse row is added below, outside the scroller, so a long
  // list cannot push it out of reach.
  root->addWidget(scroller, 1);
  root->addWidget(dividerLine(Qt::Horizontal));
  auto* browse = new ListRow;
  browse->setObjectName(QStringLiteral("radiology-browse-folder"));
  browse->setTappable(true);
  browse->setTitle(pick(persian, u"Browse for another folder…", u"انتخاب پوشهٔ دیگر…"));
  browse->setLeading(new ThemedIcon(AppIconKind::add, 22, &OrvaneColors::inkSoft));
  // The true flag with no path tells the caller to let the user browse; a listed folder answers
  // false with its path.
  connect(browse, &ListRow::tapped, this, [this] { choose({true, std::nullopt}); });
  root->addWidget(browse);
  applyDialogLook(this);
  fitInWindow(this, QSize(560, 520));
}

// The first line joins the vendor, the image count and, when there is a newest image, its time.
// The full path follows on a line of its own, because the title may show only the last folder and
// two candidates can share that name.
QString FolderCandidateSheet::subtitle(const FolderCandidate& candidate, bool persian) {
  QList<std::optional<QString>> parts;
  parts << candidate.vendor << imageCountText(candidate.imageCount, persian);
  if (candidate.newest) parts << AppDate::formatAtFor(*candidate.newest, persian);
  return joinParts(parts, persian) + u'\n' + candidate.path;
}

// The choice is stored before accept() ends the dialog, since ask() reads it as soon as that end
// is reported.
void FolderCandidateSheet::choose(WatchChoice choice) {
  choice_ = std::move(choice);
  accept();
}

// Opens the sheet without blocking the event loop and waits for its end. The list is taken by
// value, so it belongs to the coroutine and does not depend on the caller's copy living on.
QCoro::Task<std::optional<WatchChoice>> FolderCandidateSheet::ask(QWidget* context, QList<FolderCandidate> candidates) {
  QPointer<FolderCandidateSheet> sheet(new FolderCandidateSheet(candidates, context));
  sheet->open();
  co_await dialogEnd(sheet);
  // The sheet is a child of the context widget and goes with it if that is destroyed during the
  // wait; the pointer is then null and there is no answer. Otherwise the answer is copied out
  // before the sheet is handed over for deletion.
  if (!sheet) co_return std::nullopt;
  const std::optional<WatchChoice> answer = sheet->choice();
  sheet->deleteLater();
  co_return answer;
}

// ------------------------------------------------------------------ DICOM receiver

DicomReceiverDialog::DicomReceiverDialog(Deps deps, QWidget* parent)
    : QDialog(parent),
      deps_(std::move(deps)),
      toggle_(new QCheckBox),
      ae_(new QLineEdit),
      port_(new QLineEdit),
      portError_(new QLabel),
      bound_(new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::brandDeep)),
      addresses_(new QLabel),
      readOnly_(new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted)) {
  setObjectName(QStringLiteral("radiology-dicom-receiver"));
  const bool persian = AppDate::isFa(parent ? parent : this);
  // Changing the direction can send a LayoutDirectionChange event at once, which runs changeEvent
  // and relabel in the middle of this constructor. The widgets relabel uses are therefore created
  // in the initialiser list, before this line; texts_ is simply still empty then.
  setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 20, 16);
  auto* column = new QWidget;
  column->setFixedWidth(460);
  auto* box = new QVBoxLayout(column);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(10);
  // Registers a widget with its English and Persian words and hands it back for the layout. The
  // widgets start with no text, and relabel fills them in the current language. It sets text on
  // labels and OrvaneButtons only, so a widget of another kind registered here would stay blank.
  const auto text = [this](QWidget* w, const char16_t* en, const char16_t* fa) {
    texts_ << std::pair{w, std::pair{QString::fromUtf16(en), QString::fromUtf16(fa)}};
    return w;
  };
  box->addWidget(
      text(new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink), u"DICOM receiver", u"گیرندهٔ دایکام"));
  auto* intro = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  intro->setWordWrap(true);
  box->addWidget(text(
      intro,
      u"Turn this on to receive images pushed from a panoramic or CBCT machine. Enter these details "
      u"on the machine.",
      u"برای دریافت تصاویری که دستگاه پانورامیک یا سی‌بی‌سی‌تی ارسال می‌کند، این را روشن کنید. این "
      u"مشخصات را در دستگاه وارد کنید."));
  readOnly_->setObjectName(QStringLiteral("dicom-read-only"));
  readOnly_->setWordWrap(true);
  readOnly_->setVisible(!deps_.mayChange);
  box->addWidget(text(
      readOnly_, u"Only staff who may add images can change the receiver.",
      u"فقط کارکنانی که اجازهٔ افزودن تصویر دارند می‌توانند گیرنده را تغییر دهند."));
  toggle_->setObjectName(QStringLiteral("dicom-toggle"));
  box->addWidget(toggle_);
  box->addWidget(text(new QLabel, u"AE title", u"نام AE"));
  ae_->setObjectName(QStringLiteral("dicom-ae"));
  // Input hints only advise an on-screen keyboard and restrict nothing; setOn does the
  // upper-casing and the port check. Both fields stay left to right in Persian too, as they hold
  // Latin letters and digits.
  ae_->setInputMethodHints(Qt::ImhUppercaseOnly);
  ae_->setLayoutDirection(Qt::LeftToRight);
  box->addWidget(ae_);
  box->addWidget(text(new QLabel, u"Port", u"پورت"));
  port_->setObjectName(QStringLiteral("dicom-port"));
  port_->setInputMethodHints(Qt::ImhDigitsOnly);
  port_->setLayoutDirection(Qt::LeftToRight);
  box->addWidget(port_);
  portError_->setObjectName(QStringLiteral("dicom-port-error"));
  portError_->setWordWrap(true);
  portError_->hide();
  box->addWidget(portError_);
  bound_->setObjectName(QStringLiteral("dicom-bound-port"));
  bound_->setWordWrap(true);
  bound_->hide();
  box->addWidget(bound_);
  box->addWidget(
      text(new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink), u"This computer", u"این رایانه"));
  addresses_->setObjectName(QStringLiteral("dicom-addresses"));
  addresses_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  addresses_->setFont(OrvaneThemeX::font(this, &OrvaneText::mono));
  addresses_->setText(QStringLiteral("—"));
  box->addWidget(addresses_);
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidget(column);
  root->addWidget(scroller, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(
      text(new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); }), u"Close", u"بستن"));
  root->addLayout(actions);

  ae_->setText(deps_.prefs ? deps_.prefs->dicomAeTitle() : QStringLiteral("QIV_SCP"));
  port_->setText(QString::number(deps_.prefs ? deps_.prefs->dicomPort() : 11112));
  // textEdited comes from typing only, not from the setText in follow(), so the error goes when
  // the user starts correcting the port.
  connect(port_, &QLineEdit::textEdited, this, [this] { portError_->hide(); });
  // clicked is sent for a user's action and not for setChecked. relabel sets the box on every
  // refresh, and with toggled that would start or stop the receiver by itself.
  connect(toggle_, &QCheckBox::clicked, this,
          [this](bool on) { startDetached(setOn(on), kDialogsTag, QStringLiteral("DICOM receiver switch")); });
  relabel();
  applyDialogLook(this);
  fitInWindow(this, QSize(520, 560));
  // Started last and left to run on its own, so the dialog need not wait for the addresses. The
  // dash set above stays until they arrive.
  if (deps_.addresses) startDetached(loadAddresses(), kDialogsTag, QStringLiteral("LAN addresses"));
}

// Takes over the receiver's real state; listening_ and port_bound_ are set here and nowhere else
// in the dialog's methods. Call it whenever that state changes, or the switch and the greyed
// fields go on showing the old one.
void DicomReceiverDialog::follow(const RadiologyState& state) {
  listening_ = state.dicomListening;
  // A port left in the state after the receiver stopped is ignored, so the note about the bound
  // port goes away with it.
  port_bound_ = state.dicomListening ? state.dicomPort : std::nullopt;
  // While it receives, the greyed fields show what is in force: the port it
  // bound (a typed 0 lets the system pick one) and the title as stored.
  if (port_bound_) port_->setText(QString::number(*port_bound_));
  if (listening_ && deps_.prefs) ae_->setText(deps_.prefs->dicomAeTitle());
  relabel();
}

void DicomReceiverDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

// Brings texts, switch, icon and enabled fields in line with the language and with listening_,
// busy_ and port_bound_. It changes none of these, so it may be called at any time and as often as
// needed.
void DicomReceiverDialog::relabel() {
  const bool persian = AppDate::isFa(this);
  for (const auto& [widget, words] : texts_) {
    const QString shown = persian ? words.second : words.first;
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(shown);
    else if (auto* button = qobject_cast<OrvaneButton*>(widget)) button->setText(shown);
  }
  // isVisible() is false while the dialog itself is hidden, so existing text counts as well. Only
  // the words are renewed here; whether the error shows is left as it was.
  if (portError_->isVisible() || !portError_->text().isEmpty())
    portError_->setText(pick(persian, u"Enter a port number (up to 65535), such as 11112.",
                             u"یک شمارهٔ پورت (تا ۶۵۵۳۵) وارد کنید، مثلاً ۱۱۱۱۲."));
  // Undoes the flip the box made by itself on the click. After a refused port or a failed start it
  // therefore springs back to off.
  toggle_->setChecked(listening_);
  toggle_->setText(listening_ ? pick(persian, u"Receiving", u"در حال دریافت") : pick(persian, u"Off", u"خاموش"));
  toggle_->setIcon(
      appIcon(listening_ ? AppIconKind::cloudSync : AppIconKind::cloudOff, OrvaneThemeX::mc(this).inkSoft));
  // Greyed during a start as well, so a second click cannot begin another start while the first is
  // awaited.
  toggle_->setEnabled(deps_.mayChange && !busy_);
  ae_->setEnabled(deps_.mayChange && !listening_);
  port_->setEnabled(deps_.mayChange && !listening_);
  bound_->setVisible(port_bound_.has_value());
  // Said in words, with why the fields above are greyed while it receives.
  if (port_bound_)
    bound_->setText(pick(persian, u"Receiving on port ", u"روی پورت ") + digitsFor(persian, *port_bound_) +
                    pick(persian, u".", u" دریافت می‌شود.") +
                    (deps_.mayChange ? pick(persian, u" Turn the receiver off to change its AE title or port.",
                                            u" برای تغییر نام AE یا پورت، گیرنده را خاموش کنید.")
                                     : QString()));
}

// Handles one click on the switch. Each way out calls relabel, except when the dialog died during
// the start, because the box has already flipped itself and must show the real state again.
// Switching on goes in order: check the port, store the settings, start, report a failure.
QCoro::Task<> DicomReceiverDialog::setOn(bool on) {
  QPointer<DicomReceiverDialog> self(this);
  const bool persian = AppDate::isFa(this);
  // The switch is disabled without this right, but the rule is checked here again so that it does
  // not rest on the widget alone.
  if (!deps_.mayChange) {
    relabel();
    co_return;
  }
  if (!on) {
    if (deps_.stop) deps_.stop();
    relabel();
    co_return;
  }
  const std::optional<int> port = parseDicomPort(port_->text());
  if (!port) {
    portError_->setText(pick(persian, u"Enter a port number (up to 65535), such as 11112.",
                             u"یک شمارهٔ پورت (تا ۶۵۵۳۵) وارد کنید، مثلاً ۱۱۱۱۲."));
    portError_->show();
    relabel();
    co_return;
  }
  portError_->hide();
  // start takes no arguments, so the title and port are stored before it is called. The title is
  // trimmed and upper-cased first: " qiv_scp " is stored as "QIV_SCP".
  if (deps_.prefs) {
    deps_.prefs->setDicomAeTitle(ae_->text().trimmed().toUpper());
    deps_.prefs->setDicomPort(*port);
  }
  busy_ = true;
  relabel();
  const bool started = deps_.start ? co_await deps_.start() : false;
  // The dialog may have been destroyed while the start was awaited; from here on its members may
  // be touched only if it still exists. A start that was already under way is not stopped by this.
  if (!self) co_return;
  busy_ = false;
  relabel();
  if (!started)
    showAppNotice(this, pick(persian, u"Port %1 is already in use. Try a different one.",
                             u"پورت %1 در حال استفاده است. پورت دیگری امتحان کنید.")
                            .arg(digitsFor(persian, *port)));
}

// Fills in this computer's addresses, one to a line. A failed lookup is treated like an empty one
// and shows the dash. The result stays in a local until the dialog is known to exist.
QCoro::Task<> DicomReceiverDialog::loadAddresses() {
  QPointer<DicomReceiverDialog> self(this);
  QStringList found;
  try {
    found = co_await deps_.addresses();
  } catch (const std::exception&) {
    found.clear();
  }
  if (!self) co_return;
  addresses_->setText(found.isEmpty() ? QStringLiteral("—") : found.join(u'\n'));
}

// ------------------------------------------------------------------ diagnostics

RadiologyDiagnosticsDialog::RadiologyDiagnosticsDialog(QString report, QWidget* parent)
    : QDialog(parent), report_(std::move(report)) {
  setObjectName(QStringLiteral("radiology-diagnostics"));
  const bool persian = AppDate::isFa(parent ? parent : this);
  setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 20, 16);
  root->addWidget(new ThemedLabel(pick(persian, u"Radiology diagnostics", u"عیب‌یابی رادیولوژی"),
                                  &OrvaneText::title, &OrvaneColors::ink));
  auto* text = new QPlainTextEdit(report_);
  text->setReadOnly(true);
  // The report keeps left to right order even in a Persian dialog, and the fixed-width font keeps
  // any columns in it aligned.
  text->setLayoutDirection(Qt::LeftToRight);
  QFont mono = OrvaneThemeX::font(this, &OrvaneText::mono);
  mono.setPixelSize(12);
  text->setFont(mono);
  text->setFixedWidth(560);
  root->addWidget(text, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(new OrvaneButton(OrvaneButton::Variant::text, pick(persian, u"Copy", u"کپی"), [this] { copy(); }));
  actions->addWidget(
      new OrvaneButton(OrvaneButton::Variant::text, pick(persian, u"Close", u"بستن"), [this] { reject(); }));
  root->addLayout(actions);
  applyDialogLook(this);
  fitInWindow(this, QSize(620, 560));
}

// Copies the whole report whatever is selected in the text box. The notice is given only while the
// dialog is on screen; the copy is made either way.
void RadiologyDiagnosticsDialog::copy() {
  QApplication::clipboard()->setText(report_);
  if (isVisible())
    showAppNotice(this, pick(AppDate::isFa(this), u"Copied to clipboard", u"در کلیپ‌بورد کپی شد"));
}

// ------------------------------------------------------------------ waiting images

WaitingImagesDialog::WaitingImagesDialog(List list, Discard discard, QWidget* parent)
    : QDialog(parent), list_(std::move(list)), discard_(std::move(discard)) {
  setObjectName(QStringLiteral("radiology-waiting-images"));
  const bool persian = AppDate::isFa(parent ? parent : this);
  setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(20, 20, 20, 16);
  root->setSpacing(8);
  root->addWidget(new ThemedLabel(pick(persian, u"Images waiting to be filed", u"تصویرهای منتظر ثبت"),
                                  &OrvaneText::title, &OrvaneColors::ink));
  auto* lead = new ThemedLabel(
      pick(
          persian,
          u"Images from the imaging device that no patient's record took yet. One discarded is offered nowhere "
          u"again.",
          u"تصویرهایی از دستگاه تصویربرداری که هنوز در پروندهٔ هیچ بیماری ثبت نشده‌اند. تصویری که کنار گذاشته "
          u"شود دیگر هیچ‌جا پیشنهاد نمی‌شود."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  lead->setWordWrap(true);
  root->addWidget(lead);
  auto* scroller = new QScrollArea;
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  auto* box = new QWidget;
  rows_ = new QVBoxLayout(box);
  rows_->setContentsMargins(0, 4, 0, 4);
  rows_->setSpacing(0);
  scroller->setWidget(box);
  // QScrollArea::setWidget turns on the widget's own background fill, so the fill is switched off
  // after that call; done earlier, it would be undone for the box.
  scroller->viewport()->setAutoFillBackground(false);
  box->setAutoFillBackground(false);
  root->addWidget(scroller, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(
      new OrvaneButton(OrvaneButton::Variant::text, pick(persian, u"Close", u"بستن"), [this] { reject(); }));
  root->addLayout(actions);
  rebuild();
  applyDialogLook(this);
  fitInWindow(this, QSize(620, 520));
}

QStringList WaitingImagesDialog::rowTitles() const { return titles_; }

// Empties the layout and fills it again from list_. shown_, titles_ and the rows are renewed
// together, so index i means the same film in all three.
void WaitingImagesDialog::rebuild() {
  const bool persian = AppDate::isFa(this);
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater waits for the event loop, so the old row is hidden at once and does not show
      // among the new ones. takeAt gives up the layout item but not its widget, which is why both
      // are disposed of.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  shown_ = list_ ? list_() : QList<WaitingFilm>{};
  titles_.clear();
  if (shown_.isEmpty()) {
    auto* none = new ThemedLabel(pick(persian, u"No images are waiting.", u"هیچ تصویری منتظر نیست."), &OrvaneText::body,
                                 &OrvaneColors::inkMuted);
    none->setObjectName(QStringLiteral("radiology-waiting-none"));
    rows_->addWidget(none);
    rows_->addStretch(1);
    return;
  }
  for (int i = 0; i < shown_.size(); ++i) {
    const WaitingFilm& film = shown_[i];
    const QString source = film.origin == CaptureOrigin::dicomPush
                               ? pick(persian, u"Sent by an imaging device",
                                      u"فرستاده‌شده از دستگاه تصویربرداری")
                               : pick(persian, u"From the watched folder", u"از پوشهٔ پایش‌شده");
    const QString title = source + QStringLiteral(" · ") + AppDate::formatAtFor(film.arrivedAt, persian) +
                          QStringLiteral(" · ") + isolatedText(QFileInfo(film.sourcePath).fileName());
    titles_ << title;
    // A name or ID that is missing or only blanks is left out. With a name of two spaces and an
    // ID, only the ID is shown; with neither, the row says that the file names no patient.
    QList<std::optional<QString>> who;
    if (film.patientName && !film.patientName->trimmed().isEmpty()) who << isolatedText(film.patientName->trimmed());
    if (film.patientId && !film.patientId->trimmed().isEmpty()) who << filmPatientIdPart(persian, *film.patientId);
    const QString named = joinParts(who, persian);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("radiology-waiting-row"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* head = new ThemedLabel(title, &OrvaneText::body, &OrvaneColors::ink);
    head->setWordWrap(true);
    texts->addWidget(head);
    auto* detail =
        new ThemedLabel(named.isEmpty() ? pick(persian, u"Its file names no patient.", u"نام بیماری در فایلش نیست.")
                                        : pick(persian, u"Its file names ", u"نام در فایلش: ") + named,
                        &OrvaneText::small, &OrvaneColors::inkMuted);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    auto* discard = dangerButton(
        pick(persian, u"Discard…", u"کنار گذاشتن…"),
        [this, i] {
          startDetached(discardRow(i), QStringLiteral("Radiology"), QStringLiteral("discard a waiting image"));
        },
        AppIconKind::warningAmber, nullptr);
    discard->setObjectName(QStringLiteral("radiology-waiting-discard"));
    line->addWidget(discard, 0, Qt::AlignVCenter);
    rows_->addWidget(row);
    // Lines go between rows only: three films get two.
    if (i + 1 < shown_.size()) rows_->addWidget(dividerLine(Qt::Horizontal));
  }
  rows_->addStretch(1);
}

// Asks what to do with the image in this row, passes the decision to discard_ and reads the list
// again. A row outside the current list is ignored.
QCoro::Task<> WaitingImagesDialog::discardRow(int row) {
  QPointer<WaitingImagesDialog> self(this);
  if (row < 0 || row >= shown_.size()) co_return;
  // A copy, because shown_ may be replaced while the question is open, and the answer must apply
  // to the film that was asked about.
  const WaitingFilm film = shown_[row];
  const bool persian = AppDate::isFa(this);
  // The answer comes back as a position in this list: 0 cancels, 1 keeps the file, 2 deletes it.
  // The test and the discard_ call below count on that order, so a new answer must not shift
  // these.
  QList<DialogAnswer> answers{
      {pick(persian, u"Cancel", u"انصراف"), QStringLiteral("cancel"), false},
      {pick(persian, u"Discard, keep the file", u"کنار گذاشتن، فایل بماند"), QStringLiteral("keepFile"), false}};
  // Deleting is offered only for a file in the app's own folder, so position 2 does not exist for
  // a film from the sensor software's folder.
  if (film.fileIsOurs)
    answers << DialogAnswer{pick(persian, u"Discard and delete the file", u"کنار گذاشتن و حذف فایل"),
                            QStringLiteral("deleteFile"), true};
  const std::optional<int> answer = co_await askQuestion(
      this, QStringLiteral("radiology-discard-waiting"),
      pick(persian, u"Discard this image?", u"این تصویر کنار گذاشته شود؟"),
      isolatedText(QFileInfo(film.sourcePath).fileName()) + QStringLiteral("\n") +
          (film.fileIsOurs
               ? pick(
                     persian,
                     u"It is offered on no patient's page again. Its file is in this app's folder of received "
                     u"images: keep it there, or delete it.",
                     u"دیگر در صفحهٔ هیچ بیماری پیشنهاد نمی‌شود. فایلش در پوشهٔ تصویرهای دریافتیِ همین برنامه "
                     u"است: آن را نگه دارید یا حذف کنید.")
               : pick(
                     persian,
                     u"It is offered on no patient's page again. Its file stays in the sensor software's folder.",
                     u"دیگر در صفحهٔ هیچ بیماری پیشنهاد نمی‌شود. فایلش در پوشهٔ نرم‌افزار سنسور می‌ماند.")),
      answers);
  // No answer and Cancel both leave everything as it was. For the rest, discard_ is told whether
  // to delete the file, and rebuild then asks list_ afresh instead of removing the row by hand.
  if (!self || !answer || *answer == 0 || !discard_) co_return;
  discard_(film, *answer == 2);
  rebuild();
}

}  // namespace qiv

/*
 * Shows one intake form read-only, with buttons to export it and to carry its answers into a new
 * draft. The constructor builds the header and an empty body once; draw then fills the body from
 * the follower's form and runs again on each formChanged. Each draw also rebuilds lines_, the text
 * of what is shown, and signature_, which tells how the signature was presented. Export and
 * editing go through callbacks in deps_, and a missing callback hides its button.
 */
#include "presentation/features/intake/intake_view_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "data/sync/sync_clock.h"
#include "domain/forms/intake_constants.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/intake/intake_screen_setup.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/remote/r2_image.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

IntakeViewPage::IntakeViewPage(IntakeForm form, IntakeViewDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  // With a default in place startUpdate can call now without checking it.
  if (!deps_.now) deps_.now = [] { return SyncClock::now(); };
  // Copied before the form is moved into the follower on the next line; the header still needs it.
  const QString patientId = form.patientId;
  // Has to exist before the first draw, since form() reads from it. It is a child of the page and
  // is deleted with it. deps_.intakes is dereferenced here and must not be null.
  follower_ = new IntakeViewFollower(std::move(form), *deps_.intakes, this);
  const bool persian = fa();
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId + QStringLiteral("/intake"));
  header_->setTitle(pickText(persian, u"Intake form", u"فرم پذیرش"));
  update_ = new OrvaneButton(
      OrvaneButton::Variant::outlined,
      pickText(persian, u"Update in a new form", u"به‌روزرسانی در فرم تازه"),
      [this] { startUpdate(); }, AppIconKind::edit);
  update_->setObjectName(QStringLiteral("intake-update"));
  header_->addAction(update_);
  export_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, pickText(persian, u"Export PDF", u"خروجی PDF"),
      [this] { startDetached(exportPdf(), QStringLiteral("Intake"), QStringLiteral("export")); }, AppIconKind::pdf);
  export_->setObjectName(QStringLiteral("intake-export"));
  export_->setVisible(bool(deps_.exportPdf));
  header_->addAction(export_);
  root->addWidget(header_);
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* outer = new QVBoxLayout(holder);
  outer->setContentsMargins(24, 12, 24, 32);
  body_ = new QWidget;
  body_->setMaximumWidth(1080);
  // Installs itself as the layout of body_; draw fetches it from there and relies on it being a
  // QVBoxLayout.
  new QVBoxLayout(body_);
  auto* centred = new QHBoxLayout;
  centred->addWidget(body_, 1);
  outer->addLayout(centred);
  outer->addStretch(1);
  scroller->setWidget(holder);
  root->addWidget(scroller, 1);
  connect(follower_, &IntakeViewFollower::formChanged, this, &IntakeViewPage::draw);
  // The first draw is called by hand, because anything the follower emitted while being
  // constructed came before the connection above.
  draw();
}

IntakeViewPage::~IntakeViewPage() = default;

bool IntakeViewPage::fa() const { return AppDate::isFa(this); }

const IntakeForm& IntakeViewPage::form() const { return follower_->form(); }

// Runs as a coroutine started from the button. The page may be destroyed while the export is
// awaited, so everything after the co_await first checks that it still exists.
QCoro::Task<> IntakeViewPage::exportPdf() {
  // The busy button doubles as the lock: a second call during an export ends here.
  if (!deps_.exportPdf || export_->busy()) co_return;
  QPointer<IntakeViewPage> self(this);
  export_->setBusy(true);
  // Read before the wait, so the PDF and a failure notice use the same language even if it is
  // switched meanwhile.
  const bool persian = fa();
  bool failed = false;
  try {
    co_await deps_.exportPdf(form(), persian);
  } catch (const std::exception& e) {
    AppLogger::failure(QStringLiteral("Intake"), QStringLiteral("intake PDF failed"), e);
    // Only noted here, as the page may be gone by now. The log entry above needs no page, so a
    // failure is recorded in either case.
    failed = true;
  }
  // Past this point members are used again, which would be invalid on a destroyed page.
  if (!self) co_return;
  export_->setBusy(false);
  if (failed) showAppNotice(this, pickText(persian, u"Export failed", u"خروجی گرفتن ناموفق بود"));
}

// A completed form is not changed: the editor opens on what asNewDraft makes of it with a fresh id
// and the current time, cut to whole seconds. The status is tested again here because the method
// does not rely on the button being hidden.
void IntakeViewPage::startUpdate() {
  const IntakeForm& f = form();
  if (f.status != u"completed" || !deps_.openEditor) return;
  deps_.openEditor(this, f.asNewDraft(newUuid(), deps_.now().truncatedToSeconds()));
}

// Rebuilds the whole body instead of changing single labels, so nothing from an earlier version of
// the form can stay behind.
void IntakeViewPage::draw() {
  const IntakeForm& f = form();
  const bool persian = fa();
  const bool completed = f.status == u"completed";
  // Without a mayWrite callback the button stays hidden: an unknown right counts as none.
  update_->setVisible(completed && deps_.mayWrite && deps_.mayWrite() && deps_.openEditor);
  auto* column = static_cast<QVBoxLayout*>(body_->layout());
  // takeAt hands over the layout item but leaves its widget a child of body_, so both have to be
  // disposed of. The widget is hidden at once, because deleteLater removes it only when control is
  // back in the event loop and it would otherwise show beneath the new content.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  lines_.clear();
  const QString none = pickText(persian, u"None reported", u"موردی گزارش نشده");
  // Builds one label with its answer and records the same text in lines_. The box comes back
  // without a parent, so the caller must place it in a layout, which then gives it one.
  const auto answer = [&](const QString& label, const QString& value) {
    auto* box = new QWidget;
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 4, 0, 4);
    lines->setSpacing(2);
    lines->addWidget(new ThemedLabel(label, &OrvaneText::small, &OrvaneColors::inkMuted));
    auto* text = new ThemedLabel(value.isEmpty() ? none : value, &OrvaneText::body, &OrvaneColors::ink);
    text->setWordWrap(true);
    lines->addWidget(text);
    lines_ << label + QStringLiteral(": ") + (value.isEmpty() ? none : value);
    return box;
  };
  // Puts two answers side by side in one row of the column. Setting the grid on row makes both
  // boxes its children, so they are removed together with it at the next draw.
  const auto pair = [&](QWidget* a, QWidget* b) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->addWidget(a, 0, 0);
    grid->addWidget(b, 0, 1);
    auto* row = new QWidget;
    row->setLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    column->addWidget(row);
  };
  if (!completed) {
    auto* chipLine = new QWidget;
    auto* chipRow = new QHBoxLayout(chipLine);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->addWidget(new StatusChip(pickText(persian, u"Draft", u"پیش‌نویس")));
    chipRow->addStretch(1);
    column->addWidget(chipLine);
    lines_ << pickText(persian, u"Draft", u"پیش‌نویس");
  }
  column->addWidget(
      answer(pickText(persian, u"Chief complaint / reason for visit", u"شکایت اصلی / علت مراجعه"), f.chiefComplaint));
  // With no conditions the join is empty and answer turns it into "None reported"; this is why an
  // unreadable list needs its own text below.
  QStringList labels;
  for (const QString& code : f.conditions) labels << IntakeConstants::label(code, persian);
  // A list that could not be read is never shown as "None reported".
  column->addWidget(answer(pickText(persian, u"Medical conditions", u"بیماری‌های زمینه‌ای"),
                           f.conditionsUnreadable
                               ? IntakeConstants::unreadableAnswer(persian)
                               : labels.join(persian ? QStringLiteral("، ") : QStringLiteral(", "))));
  pair(answer(pickText(persian, u"Current medications", u"داروهای مصرفی فعلی"), f.medications),
       answer(pickText(persian, u"Allergies", u"حساسیت‌ها"), f.allergies));
  pair(answer(pickText(persian, u"Smoker / tobacco use", u"مصرف دخانیات"),
              IntakeConstants::yesNoAnswer(f.isSmoker, persian)),
       answer(pickText(persian, u"Pregnant / nursing", u"بارداری / شیردهی"),
              IntakeConstants::yesNoAnswer(f.isPregnant, persian)));
  // Empty notes are left out, while the questions above always appear.
  if (!f.notes.isEmpty()) column->addWidget(answer(pickText(persian, u"Additional notes", u"توضیحات تکمیلی"), f.notes));
  // The line is skipped when no name is found for the author.
  if (const auto by = StaffByContext::staffName(this, f.createdBy))
    column->addWidget(answer(pickText(persian, u"Recorded by", u"ثبت‌کننده"), *by));
  // Reset before the draft return, so a draft reports none and no result of an earlier draw
  // remains.
  signature_ = SignatureShown::none;
  if (!completed) return;
  // The signing day and the signer share one line, and lines_ takes the finished text from the
  // label so the two cannot differ.
  if (f.signedAt) {
    const QString signedLine =
        pickText(persian, u"Signed", u"امضا شد") + QStringLiteral(": ") + AppDate::formatAt(this, *f.signedAt, true);
    auto* line = new ThemedLabel(MoneyContext(persian).joinParts({signedLine, f.signerName}), &OrvaneText::body,
                                 &OrvaneColors::ink);
    line->setWordWrap(true);
    column->addWidget(line);
    lines_ << line->text();
  }
  // The sources are tried in order: a file on this device, then the wording for a missing url,
  // then the url. The file must really exist, so a path that leads nowhere here falls through to
  // the url if there is one.
  if (f.signaturePath && QFileInfo::exists(*f.signaturePath)) {
    auto* picture = new QLabel;
    // Scaled to a height of 120 with the proportions kept, so 600 by 240 becomes 300 by 120. The
    // uploaded picture below is given the same 120.
    picture->setPixmap(QPixmap(*f.signaturePath).scaledToHeight(120, Qt::SmoothTransformation));
    picture->setStyleSheet(QStringLiteral("background: white; border: 1px solid #c8c8c8; padding: 4px;"));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture, 0, Qt::AlignLeading);
    signature_ = SignatureShown::localFile;
  } else if (!f.signatureUrl && !f.signedAt) {
    column->addWidget(new ThemedLabel(pickText(persian, u"No signature on file", u"امضایی ثبت نشده است"),
                                      &OrvaneText::body, &OrvaneColors::inkMuted));
    signature_ = SignatureShown::noSignature;
  } else if (!f.signatureUrl) {
    auto* label = new ThemedLabel(pickText(persian, u"Signature on file, but it could not be loaded for this copy",
                                           u"امضا ثبت شده است، اما برای این نسخه بارگیری نشد"),
                                  &OrvaneText::body, &OrvaneColors::inkMuted);
    label->setWordWrap(true);
    column->addWidget(label);
    signature_ = SignatureShown::notLoaded;
  } else {
    column->addWidget(new R2Image(f.signatureUrl, R2Image::Fit::contain, std::nullopt, 120), 0, Qt::AlignLeading);
    // Says only that the url was handed to R2Image, not that its picture has arrived.
    signature_ = SignatureShown::uploaded;
  }
}

}  // namespace qiv

// The editor's photos of a written prescription: the strip of kept pictures,
// attaching files (stored before the prescription is saved), and removing
// one with its undo.

#include "presentation/features/prescription/prescription_editor_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_clock.h"
#include "domain/prescriptions/prescription_repository.h"
#include "domain/prescriptions/rx_document_lines.h"
#include "domain/prescriptions/rx_safety_checks.h"
#include "domain/prescriptions/rx_sig.h"
#include "domain/prescriptions/rx_sign_acknowledgements.h"
#include "domain/prescriptions/rx_status.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/patient_profile/safety_strip.h"
#include "presentation/features/prescription/rx_attachment_service.h"
#include "presentation/features/prescription/rx_auto_direction_field.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_drug_picker.h"
#include "presentation/features/prescription/rx_photo_widgets.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QCloseEvent>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

// Keeps the strip of photos on the prescription in step with images_, pendingImages_ and
// attaching_. Picked files pass through three stages: pickFromFiles() gets the paths,
// attachFiles() reads their bytes, and store() hands these to the attachment service and adds the
// results to images_. Removing a photo and undoing it work on that same list in memory. After
// changing the list, the methods call refreshImages() to rebuild the strip and then
// recomputeDirty(). Coroutines and callbacks hold the page through a QPointer, because it may be
// closed while a file is being stored or a notice is still showing.
QLocale uiLocale(bool fa);

namespace {

const QString kRxPhotosTag = QStringLiteral("prescription");

}  // namespace

// ---- photos ----

QString PrescriptionEditorPage::pendingNote() const {
  // The count picks the wording: 0 gives an empty string, 1 a fixed singular sentence, and 2 or
  // more the number in the interface language's digits before the plural one.
  const int n = int(pendingImages_.size());
  if (n == 0) return {};
  if (n == 1)
    return pick(isFa_,
                u"1 photo is still uploading from another device. It is part of this script and will show here once "
                u"it arrives.",
                u"یک عکس هنوز از دستگاه دیگری در حال بارگذاری است. بخشی از این نسخه است و پس از رسیدن اینجا نمایش "
                u"داده می‌شود.");
  return uiLocale(isFa_).toString(n) +
         pick(isFa_,
              u" photos are still uploading from another device. They are part of this script and will show here once "
              u"they arrive.",
              u" عکس هنوز از دستگاه دیگری در حال بارگذاری است. بخشی از این نسخه هستند و پس از رسیدن اینجا نمایش داده "
              u"می‌شوند.");
}

// Rebuilds the whole strip instead of patching it, because the thumbnails' callbacks hold
// positions in images_ that go stale as soon as the list changes.
void PrescriptionEditorPage::refreshImages() {
  pendingLabel_->setText(pendingNote());
  pendingLabel_->setVisible(!pendingImages_.isEmpty());
  // takeAt() hands over the layout item, so it is deleted here. Its widget goes through
  // deleteLater() because this can run inside that widget's own click callback, by way of
  // removeImage().
  while (QLayoutItem* item = imagesWrap_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  QPointer<PrescriptionEditorPage> self(this);
  for (int i = 0; i < images_.size(); ++i) {
    // The position is captured by value. With three photos, removing position 0 moves the second
    // photo to 0, and the rebuilt thumbnail carries that new number.
    auto* thumb = new RxImageThumb(
        images_[i], 76,
        [self, i] {
          if (self)
            startDetached(openRxImageViewer(self, self->images_, i), kRxPhotosTag, QStringLiteral("open a photo"));
        },
        [self, i] {
          if (self) self->removeImage(i);
        });
    imagesWrap_->addWidget(thumb);
  }
  // While files are being stored a spinner of the thumbnails' size takes the place of the add
  // tile, so the strip offers no second attach until the first ends.
  if (attaching_) {
    auto* busy = new QWidget;
    busy->setObjectName(QStringLiteral("rx-attaching"));
    busy->setFixedSize(76, 76);
    auto* layout = new QVBoxLayout(busy);
    layout->addWidget(new Spinner(24), 0, Qt::AlignCenter);
    imagesWrap_->addWidget(busy);
  } else {
    auto* add = new RxAddAttachmentTile(pick(isFa_, u"Add image", u"افزودن تصویر"), [self] {
      if (!self) return;
      // The page is passed as a parameter, not captured: a coroutine keeps its parameters in its
      // own frame, while captures would be gone with the temporary lambda after the first
      // suspension.
      startDetached(
          [](QPointer<PrescriptionEditorPage> page) -> QCoro::Task<> {
            const bool fa = page->isFa_;
            const auto answer =
                co_await askRx(page, pick(fa, u"Attachments", u"پیوست‌ها"), QString(),
                               {{pick(fa, u"Choose a file", u"انتخاب فایل"), QStringLiteral("choose")}});
            // Answer 0 is the single choice offered; a dismissed sheet attaches nothing.
            if (page && answer == 0) co_await page->pickFromFiles();
          }(self),
          kRxPhotosTag, QStringLiteral("attach photos"));
    });
    imagesWrap_->addWidget(add);
  }
}

QCoro::Task<> PrescriptionEditorPage::pickFromFiles() {
  // Does nothing while an earlier attach is running or when no file dialog was supplied.
  if (attaching_ || !deps_.pickImages) co_return;
  QStringList paths;
  try {
    paths = deps_.pickImages(this);
  } catch (const std::exception&) {
    showAppNotice(this, pick(isFa_, u"Couldn't attach that image.", u"پیوست کردن این تصویر ممکن نشد."));
    co_return;
  }
  if (paths.isEmpty()) co_return;
  co_await attachFiles(paths);
}

QCoro::Task<> PrescriptionEditorPage::attachFiles(QStringList paths) {
  QList<std::pair<QByteArray, QString>> files;
  // Reads the whole selection before storing any of it. If the second of three files can't be
  // read, the member gets one notice, the third is not read and none is attached.
  for (const QString& path : paths) {
    QByteArray bytes;
    bool read = true;
    try {
      bytes = deps_.readPicked(path);
    } catch (const std::exception&) {
      read = false;
    }
    // Runs whether or not the read succeeded, so a failed file leaves no picker copy behind; the
    // bytes needed later are already in memory.
    if (deps_.dropPickerCopy) deps_.dropPickerCopy(path);
    if (!read) {
      showAppNotice(this, pick(isFa_, u"Couldn't attach that image.", u"پیوست کردن این تصویر ممکن نشد."));
      co_return;
    }
    files.append({bytes, RxAttachmentService::extensionOf(path)});
  }
  co_await store(files);
}

QCoro::Task<> PrescriptionEditorPage::store(QList<std::pair<QByteArray, QString>> files) {
  if (!deps_.attachments) co_return;
  QPointer<PrescriptionEditorPage> self(this);
  // Set before the refresh, which then draws the spinner; it is cleared again before the refresh
  // at the end.
  attaching_ = true;
  refreshImages();
  RxAttachmentService* service = deps_.attachments;
  QList<RxImage> added;
  for (const auto& [bytes, extension] : files) {
    try {
      added.append(co_await service->attach(bytes, extension));
    } catch (const std::exception& e) {
      AppLogger::failure(QStringLiteral("RxAttachment"), QStringLiteral("attach failed"), e);
      if (self) showAppNotice(this, pick(isFa_, u"Couldn't attach that image.", u"پیوست کردن این تصویر ممکن نشد."));
      // A failure ends the loop but keeps what was stored before it: with three files and the
      // second failing, the first still joins the prescription and the third is not tried.
      break;
    }
    // The page may have been closed during the await, and from here on its members are touched.
    if (!self) co_return;
  }
  if (!self) co_return;
  images_ += added;
  attaching_ = false;
  refreshImages();
  recomputeDirty();
}

void PrescriptionEditorPage::removeImage(int index) {
  if (index < 0 || index >= images_.size()) return;
  // Takes the photo out of the list and deletes no stored file here, so the copy held by the
  // notice is enough for undo to put it back.
  const RxImage image = images_.takeAt(index);
  refreshImages();
  recomputeDirty();
  QPointer<PrescriptionEditorPage> self(this);
  showAppNotice(this, pick(isFa_, u"Attachment removed.", u"پیوست حذف شد."),
                NoticeAction{pick(isFa_, u"Undo", u"واگرد"), [self, index, image] {
                               if (self) self->undoRemoveImage(index, image);
                             }});
}

void PrescriptionEditorPage::undoRemoveImage(int index, RxImage image) {
  // The list may have shrunk since the removal. A photo taken from position 3 goes back at
  // position 1, the end, when one photo is left.
  images_.insert(std::clamp(index, 0, int(images_.size())), image);
  refreshImages();
  recomputeDirty();
}

}  // namespace qiv

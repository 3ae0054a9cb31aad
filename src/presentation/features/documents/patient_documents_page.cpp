/*
 * Shows one patient's documents as a grid of cards and lets the user add, open and delete them.
 * DocumentsCubit turns repository updates into a DocumentsState and signals changes; the page's
 * render redraws from that state, so actions change the state or the repository and never the list
 * itself. Adding runs from the picker through the file checks and the title sheet to
 * DocumentsCubit::add. Opening picks a route, then uses the image viewer or DocumentFiles. Each
 * coroutine that outlives a wait holds a QPointer and checks it before touching its object again.
 */
#include "presentation/features/documents/patient_documents_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/documents/document_storage.h"
#include "data/local/database_errors.h"
#include "domain/documents/patient_document_repository.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/documents/deleted_document_files.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/record_delete.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/components/zoom_image.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/remote/r2_image.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace qiv {

namespace {

const QString kPatientDocumentsPageTag = QStringLiteral("Documents");
// The right that fillCard asks about when it decides whether a card shows its delete button.
const QString kDocumentsCapability = QStringLiteral("patientRecordsWrite");
const QString kTable = QStringLiteral("patient_documents");

QString unreadableNotice(bool fa) {
  return pickText(fa, u"Couldn't read that file. Try again, or save it to this device first.",
                  u"خواندن این فایل ممکن نشد. دوباره تلاش کنید یا اول آن را روی همین دستگاه ذخیره کنید.");
}

QString openFailedNotice(bool fa) {
  return pickText(fa, u"Couldn't open this file. Check the connection and try again.",
                  u"باز کردن این فایل ممکن نشد. اتصال را بررسی کنید و دوباره تلاش کنید.");
}

QString notHereNotice(bool fa) {
  return pickText(fa, u"This file hasn't reached the cloud yet. It is only on the device that added it.",
                  u"این فایل هنوز به فضای ابری نرسیده و فقط روی دستگاهی است که آن را افزوده است.");
}

QString addLabel(bool fa, bool busy) {
  return busy ? pickText(fa, u"Adding…", u"در حال افزودن…") : pickText(fa, u"Add document", u"افزودن سند");
}

// The round badge of a card: the category's symbol on the brand tint.
class CategoryBadge : public QWidget {
 public:
  explicit CategoryBadge(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(40, 40); }
  void setCategory(DocumentCategory category) {
    category_ = category;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.brandTint);
    p.drawEllipse(rect());
    p.setPen(QPen(c.brandOnTint, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // An 18 px box centred in the 40 px badge: (40 - 18) / 2 leaves 11 px on each side. The shapes
    // below are placed from its edges.
    const QRectF box(11, 11, 18, 18);
    switch (category_) {
      case DocumentCategory::insurance:  // a name badge
        p.drawRoundedRect(box.adjusted(0, 3, 0, -3), 2, 2);
        p.drawEllipse(QRectF(box.left() + 3, box.top() + 7, 4, 4));
        p.drawLine(QPointF(box.left() + 10, box.top() + 8), QPointF(box.right() - 3, box.top() + 8));
        p.drawLine(QPointF(box.left() + 10, box.top() + 11), QPointF(box.right() - 5, box.top() + 11));
        break;
      case DocumentCategory::referral:  // an envelope
        p.drawRect(box.adjusted(0, 3, 0, -3));
        p.drawPolyline(
            QPolygonF({box.topLeft() + QPointF(0, 3), box.center() + QPointF(0, 1), box.topRight() + QPointF(0, 3)}));
        break;
      case DocumentCategory::identification:  // a contact card
        p.drawRoundedRect(box.adjusted(0, 2, 0, -2), 2, 2);
        p.drawEllipse(QRectF(box.center().x() - 3, box.top() + 5, 6, 6));
        p.drawLine(QPointF(box.left() + 4, box.bottom() - 5), QPointF(box.right() - 4, box.bottom() - 5));
        break;
      case DocumentCategory::scannedForm:  // a page with lines
      case DocumentCategory::other: {      // a blank file
        // Starts at the top left and cuts the top right corner with a 4 px diagonal. Both
        // page-like categories share this outline.
        QPainterPath page;
        page.moveTo(box.left() + 3, box.top());
        page.lineTo(box.right() - 6, box.top());
        page.lineTo(box.right() - 2, box.top() + 4);
        page.lineTo(box.right() - 2, box.bottom());
        page.lineTo(box.left() + 3, box.bottom());
        page.closeSubpath();
        p.drawPath(page);
        if (category_ == DocumentCategory::scannedForm)
          for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(box.left() + 6, box.top() + 7 + i * 3.5),
                       QPointF(box.right() - 5, box.top() + 7 + i * 3.5));
        break;
      }
    }
  }

 private:
  DocumentCategory category_ = DocumentCategory::other;
};

}  // namespace

QString documentCategoryLabelOf(DocumentCategory category, bool fa) {
  switch (category) {
    case DocumentCategory::insurance: return pickText(fa, u"Insurance card", u"کارت بیمه");
    case DocumentCategory::referral: return pickText(fa, u"Referral letter", u"نامه ارجاع");
    case DocumentCategory::identification: return pickText(fa, u"Identification", u"مدرک شناسایی");
    case DocumentCategory::scannedForm: return pickText(fa, u"Scanned form", u"فرم اسکن‌شده");
    // Leaves the switch for the shared return, which also serves a value outside the enum.
    case DocumentCategory::other: break;
  }
  return pickText(fa, u"Other", u"سایر");
}

QString documentAvailabilityLabel(DocumentAvailability availability, bool fa) {
  switch (availability) {
    // A file that is both here and in the cloud needs no remark; fillCard drops the empty label
    // from the subtitle.
    case DocumentAvailability::everywhere: return {};
    case DocumentAvailability::waitingToUpload: return pickText(fa, u"Waiting to upload", u"در انتظار بارگذاری");
    case DocumentAvailability::cloudOnly: return pickText(fa, u"In the cloud", u"در فضای ابری");
    case DocumentAvailability::otherDevice:
      return pickText(fa, u"On the device that added it", u"فقط روی دستگاهی که آن را افزوده است");
  }
  return {};
}

QString pickedFileName(const QString& path) { return QFileInfo(path).fileName(); }

// ---------------------------------------------------------------- state holder

DocumentsCubit::DocumentsCubit(QString patientId, DocumentsDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  // The watch may already hold a value when it is made, and no signal would announce that one, so
  // take is also called once by hand after connecting.
  watch_ = deps_.repository->watchDocumentsForPatient(patientId_);
  connect(watch_.get(), &ValueWatchBase::updated, this, &DocumentsCubit::take);
  take();
}

DocumentsCubit::~DocumentsCubit() = default;

// Until the watch has its first value the documents stay unset, which render shows as loading; an
// empty list means the patient has none. The avatar is stored as a document with a reserved title
// and is left out here, so the page neither lists nor counts it.
void DocumentsCubit::take() {
  if (!watch_->value()) return;
  DocumentsState next = state_;
  QList<PatientDocument> listed;
  for (const PatientDocument& d : *watch_->value())
    if (d.title != kAvatarDocumentTitle) listed.append(d);
  next.documents = std::move(listed);
  publish(std::move(next));
}

// The one place where the state changes. An equal state sends no signal, so calling
// setAdding(false) twice redraws at most once. The new state is stored before the signal, so a
// slot that reads state() sees the same value it was sent.
void DocumentsCubit::publish(DocumentsState next) {
  if (next == state_) return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

void DocumentsCubit::setAdding(bool adding) {
  DocumentsState next = state_;
  next.adding = adding;
  publish(std::move(next));
}

// Names the document being fetched, whose card shows a spinner; none clears it. There is room for
// one id, so a new one replaces the last.
void DocumentsCubit::setOpening(std::optional<QString> id) {
  DocumentsState next = state_;
  next.opening = std::move(id);
  publish(std::move(next));
}

// Copies the picked file into the app's storage, then saves a row that points to the copy. The row
// starts without a remote address, so the document reads as waiting to upload. On failure the copy
// is removed and the error goes on to the caller.
QCoro::Task<> DocumentsCubit::add(QString path, DocumentMeta meta) {
  QPointer<DocumentsCubit> self(this);
  const QString name = pickedFileName(path);
  const qsizetype dot = name.lastIndexOf(u'.');
  // "scan.v2.pdf" gives "pdf"; a name without a dot gives an empty string, and safeExtension
  // decides what becomes of either.
  const QString extension = DocumentStorage::safeExtension(dot < 0 ? QString() : name.mid(dot + 1));
  // Stays unset until copyFile returns, which tells the catch below whether there is a copy to
  // remove.
  std::optional<QString> copy;
  try {
    copy = DocumentStorage::copyFile(path, extension, kMaxDocumentBytes);
    PatientDocument document{.id = newUuid(),
                             .patientId = patientId_,
                             .title = meta.title,
                             .category = meta.category,
                             .fileName = name,
                             .localPath = copy,
                             .remoteUrl = std::nullopt,
                             .createdAt = deps_.now ? deps_.now() : DateTime::now()};
    co_await deps_.repository->saveDocument(document);
    if (self) {
      // Taken from the state after the wait, so a list that arrived meanwhile isn't overwritten by
      // an older one. If the new card was already drawn, this publish draws it again with the
      // rights of a document added here.
      DocumentsState next = state_;
      next.addedHere.insert(document.id);
      publish(std::move(next));
    }
  } catch (...) {
    // No row points to the copy when the save failed, so it would stay on disk unnoticed. A failed
    // delete is only logged, so that the first error is the one rethrown.
    if (copy) {
      try {
        DocumentStorage::deleteFile(*copy);
      } catch (const std::exception& e) {
        AppLogger::info(kPatientDocumentsPageTag, QStringLiteral("orphan copy kept: ") + QString::fromUtf8(e.what()));
      }
    }
    throw;
  }
}

// ---------------------------------------------------------------- sheet

DocumentMetaSheet::DocumentMetaSheet(const QString& initialTitle, bool fa, const QString& patientName, QWidget* parent)
    : QDialog(parent), title_(new QLineEdit(initialTitle)), category_(new QComboBox) {
  setWindowTitle(titleNaming(pickText(fa, u"Add document", u"افزودن سند"), patientName));
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  // The theme's panel behind the fields, in either look.
  applyDialogLook(this);
  setMinimumWidth(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  column->addWidget(
      new ThemedLabel(pickText(fa, u"Add document", u"افزودن سند"), &OrvaneText::title, &OrvaneColors::ink));
  auto* form = new QFormLayout;
  // The order here is the order in the list, and "Other" must stay last because the line after the
  // loop selects the last entry. The enum value travels as item data, which meta() casts back, so
  // labels can change freely.
  for (DocumentCategory c : {DocumentCategory::insurance, DocumentCategory::referral, DocumentCategory::identification,
                             DocumentCategory::scannedForm, DocumentCategory::other})
    category_->addItem(documentCategoryLabelOf(c, fa), int(c));
  category_->setCurrentIndex(category_->count() - 1);
  form->addRow(pickText(fa, u"Title", u"عنوان"), title_);
  form->addRow(pickText(fa, u"Category", u"دسته"), category_);
  column->addLayout(form);
  save_ = new OrvaneButton(
      OrvaneButton::Variant::filled, pickText(fa, u"Save", u"ذخیره"), [this] { accept(); }, AppIconKind::check);
  column->addWidget(save_, 0, Qt::AlignTrailing);
}

// A title of spaces only becomes empty, and documentDisplayName then falls back to the file name.
DocumentMeta DocumentMetaSheet::meta() const {
  return {title_->text().trimmed(), DocumentCategory(category_->currentData().toInt())};
}

// ---------------------------------------------------------------- image viewer

DocumentImageViewer::DocumentImageViewer(PatientDocument document, bool hasLocal, DocumentFiles* files, QWidget* parent)
    : QDialog(parent), document_(std::move(document)), files_(files) {
  const bool persian = AppDate::isFa(parent ? static_cast<const QObject*>(parent) : this);
  setLayoutDirection(persian ? Qt::RightToLeft : Qt::LeftToRight);
  setWindowTitle(documentDisplayName(document_));
  resize(900, 680);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  auto* bar = new QHBoxLayout;
  bar->addWidget(new ThemedLabel(documentDisplayName(document_), &OrvaneText::title, &OrvaneColors::ink), 1);
  // Shared by the button in the bar and the one on the failure panel; both report their progress
  // on the bar's button.
  const auto openOut = [this] {
    startDetached(openOutside(), kPatientDocumentsPageTag, QStringLiteral("open a picture outside"));
  };
  open_ = new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Open", u"باز کردن"), openOut,
                           AppIconKind::openInNew);
  open_->setToolTip(pickText(persian, u"Open", u"باز کردن"));
  bar->addWidget(open_);
  column->addLayout(bar);

  body_ = new QStackedWidget;
  failure_ = new QWidget;
  auto* failed = new QVBoxLayout(failure_);
  failed->addStretch();
  auto* icon = new QLabel;
  icon->setPixmap(appIconPixmap(AppIconKind::brokenImage, 40, OrvaneThemeX::mc(this).inkMuted));
  failed->addWidget(icon, 0, Qt::AlignHCenter);
  auto* says = new QLabel(pickText(persian, u"This image can't be loaded on this device.",
                                   u"این تصویر روی این دستگاه قابل بارگذاری نیست."));
  failed->addWidget(says, 0, Qt::AlignHCenter);
  failed->addWidget(new OrvaneButton(OrvaneButton::Variant::text, pickText(persian, u"Open", u"باز کردن"), openOut), 0,
                    Qt::AlignHCenter);
  failed->addStretch();
  // Added first, so it is what the stack shows until a picture page is added and chosen. A local
  // file that can't be decoded simply leaves it in place.
  body_->addWidget(failure_);
  if (hasLocal) {
    // Reading the path without a check relies on hasLocal, which the page takes from
    // documentHasLocalFile just before making the viewer.
    QImageReader reader(*document_.localPath);
    // Applies the orientation stored in the picture; without it many phone photos would lie on
    // their side.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (!image.isNull()) body_->setCurrentIndex(body_->addWidget(new ZoomImage(image)));
  } else {
    // The remote picture loads in its own widget, which becomes the current page at once, so
    // showsFailure() is false on this path.
    body_->setCurrentIndex(body_->addWidget(new R2Image(document_.remoteUrl, R2Image::Fit::contain)));
  }
  column->addWidget(body_, 1);
}

bool DocumentImageViewer::showsFailure() const { return body_->currentWidget() == failure_; }

// Hands the picture to the default program, fetching a copy first when there is none here. No
// stillWanted is passed, so closing the viewer during the fetch doesn't call off the opening.
QCoro::Task<> DocumentImageViewer::openOutside() {
  QPointer<DocumentImageViewer> self(this);
  const bool persian = AppDate::isFa(this);
  open_->setBusy(true);
  const bool done = co_await files_->handOver(document_, DocumentOpenRoute::osDefaultApp);
  // The viewer deletes itself when closed, which can happen during the wait.
  if (!self) co_return;
  open_->setBusy(false);
  if (!done) showAppNotice(this, openFailedNotice(persian));
}

// ---------------------------------------------------------------- page

PatientDocumentsPage::PatientDocumentsPage(QString patientId, DocumentsDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)) {
  // Read before deps is moved into the cubit on the next line; afterwards the parameter must not
  // be relied on.
  DeletedDocumentFiles* purge = deps.purge;
  cubit_ = std::make_unique<DocumentsCubit>(patientId_, std::move(deps));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  header_ = new DetailHeader(QStringLiteral("/patients/") + patientId_);
  patientTitle_ =
      new PatientTitle(this, cubit_->deps().patients, patientId_, [this](const QString& t) { header_->setTitle(t); });
  // Made without a label, as render sets it and changes it while an add is running.
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(addDocument(), kPatientDocumentsPageTag, QStringLiteral("add a document")); },
      AppIconKind::uploadFile);
  header_->addAction(add_);
  root->addWidget(header_);

  // The order of the pages matters: 0 is loading, 1 the empty state and 2 the list. render and
  // showsList use 0 and 2 as plain numbers.
  area_ = new QStackedWidget;
  loading_ = new Spinner(28);
  auto* loadingBox = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loadingBox);
  loadingLayout->addWidget(loading_, 0, Qt::AlignCenter);
  area_->addWidget(loadingBox);

  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::documents);
  empty_->setActionIcon(AppIconKind::uploadFile);
  empty_->setPageAction(true);
  empty_->setSyncTable(kTable);
  // Leads to the same addDocument as the header's button; its addRunning_ flag keeps the two from
  // running at once.
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(addDocument(), kPatientDocumentsPageTag, QStringLiteral("add a document")); });
  area_->addWidget(empty_);

  list_ = new QWidget;
  grid_ = new ResponsiveGridLayout(360, 4, 12, 12, list_);
  grid_->setContentsMargins(0, 0, 0, 0);
  auto* scroller = new QScrollArea;
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  // At most 1760 wide and centred, laid out by layouts so a new card shows at once.
  auto* holder = new QWidget;
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(24, 12, 24, 24);
  auto* centred = new QHBoxLayout;
  list_->setMaximumWidth(1760);
  list_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  centred->addStretch(0);
  centred->addWidget(list_, 1);
  centred->addStretch(0);
  holderLayout->addLayout(centred);
  // Takes up the spare height, so a few cards stay at the top instead of spreading out.
  holderLayout->addStretch(1);
  scroller->setWidget(holder);
  area_->addWidget(scroller);
  root->addWidget(area_, 1);

  connect(cubit_.get(), &DocumentsCubit::stateChanged, this, &PatientDocumentsPage::render);
  // The cubit may have taken its first value before the connection above existed, so this call,
  // which ends in render, is what draws it.
  relabel();
  if (purge) startDetached(purge->purgeNow(), kPatientDocumentsPageTag, QStringLiteral("deleted-file purge"));
}

PatientDocumentsPage::~PatientDocumentsPage() = default;

bool PatientDocumentsPage::fa() const { return AppDate::isFa(this); }

bool PatientDocumentsPage::showsList() const { return area_->currentIndex() == 2; }

bool PatientDocumentsPage::showsEmpty() const { return area_->currentWidget() == empty_; }

ListRow* PatientDocumentsPage::rowOf(const QString& id) const {
  const auto it = cards_.find(id);
  return it == cards_.end() ? nullptr : it->row;
}

// None for an unknown id and for a card whose button the member's rights hide. isHidden asks about
// the button itself, so the answer holds even while the page isn't on screen.
OrvaneButton* PatientDocumentsPage::deleteButtonOf(const QString& id) const {
  const auto it = cards_.find(id);
  return it == cards_.end() || it->remove->isHidden() ? nullptr : it->remove;
}

void PatientDocumentsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) relabel();
}

// The subtitles name who added each document, so a change in the staff names calls for a redraw.
// The event ends here.
bool PatientDocumentsPage::event(QEvent* event) {
  if (event->type() == StaffNamesScope::changeEventType()) {
    render(cubit_->state());
    return true;
  }
  return QWidget::event(event);
}

// Sets the texts that depend on the language alone, then renders so that the buttons and every
// card follow.
void PatientDocumentsPage::relabel() {
  const bool persian = fa();
  header_->setBackLabel(pickText(persian, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pickText(persian, u"Documents", u"اسناد"));
  empty_->setTitle(pickText(persian, u"No documents yet.", u"هنوز سندی ثبت نشده."));
  empty_->setMessage(pickText(persian, u"Upload x-rays, IDs, or referral letters.",
                              u"رادیوگرافی، مدارک هویتی یا نامهٔ ارجاع را بارگذاری کنید."));
  render(cubit_->state());
}

// Builds the widgets and connections of one card, which stay the same for its whole life; fillCard
// puts in whatever can change. The badge stack holds the category symbol at 0 and the spinner at
// 1, and fillCard relies on that order for its cast.
PatientDocumentsPage::Card PatientDocumentsPage::makeCard(const PatientDocument& document) {
  Card card;
  card.row = new ListRow;
  card.row->setTappable(true);
  card.badge = new QStackedWidget;
  card.badge->setFixedSize(40, 40);
  card.badge->addWidget(new CategoryBadge);
  card.badge->addWidget(new Spinner(20));
  card.row->setLeading(card.badge);
  const QString id = document.id;
  // Captures the id, not the document, and looks it up on each click, so the delete gets the row
  // as it is now and does nothing once the row is gone. value_or yields a copy of the list, so a
  // state change during the loop doesn't disturb it.
  card.remove = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this, id] {
    for (const PatientDocument& d : cubit_->state().documents.value_or(QList<PatientDocument>{}))
      if (d.id == id) startDetached(remove(d), kPatientDocumentsPageTag, QStringLiteral("delete a document"));
  });
  card.row->setTrailing(card.remove);
  connect(card.row, &ListRow::tapped, this, [this, id] {
    for (const PatientDocument& d : cubit_->state().documents.value_or(QList<PatientDocument>{}))
      if (d.id == id) startDetached(open(d), kPatientDocumentsPageTag, QStringLiteral("open a document"));
  });
  card.card = new AppCard(card.row, {4, 4, 4, 4});
  return card;
}

void PatientDocumentsPage::fillCard(Card& card, const PatientDocument& document, const DocumentsState& state) {
  const bool persian = fa();
  static_cast<CategoryBadge*>(card.badge->widget(0))->setCategory(document.category);
  card.badge->setCurrentIndex(state.opening == document.id ? 1 : 0);
  card.row->setTitle(documentDisplayName(document));
  // Looked up on disk at each fill, so a file that came or went since the last redraw changes the
  // label.
  const bool hasLocal = documentHasLocalFile(document);
  const QString availability = documentAvailabilityLabel(documentAvailability(document, hasLocal), persian);
  card.row->setSubtitle(
      joinParts({documentCategoryLabelOf(document.category, persian), AppDate::formatAt(this, document.createdAt),
                 StaffByContext::staffBy(this, document.createdBy),
                 availability.isEmpty() ? std::nullopt : std::optional<QString>(availability)},
                persian));
  card.remove->setText(QString());
  card.remove->setIconKind(AppIconKind::close);
  card.remove->setToolTip(pickText(persian, u"Delete", u"حذف"));
  // The button shows only an icon, so this is the name a screen reader has for it.
  card.remove->setAccessibleName(pickText(persian, u"Delete", u"حذف"));
  card.remove->setLabelColor(OrvaneThemeX::mc(this).danger);
  // A document added here since the page opened needs the records right
  // alone; any other also the clinic settings right.
  card.remove->setVisible(RecordDelete::allowed(kDocumentsCapability, !state.addedHere.contains(document.id)));
}

// Brings the page in line with the state: first the add buttons, then which page of the stack
// shows, then the set and order of the cards, and last their contents. It runs for each state
// change, so cards are kept by id and reused rather than rebuilt.
void PatientDocumentsPage::render(const DocumentsState& state) {
  const bool persian = fa();
  add_->setText(addLabel(persian, state.adding));
  add_->setBusy(state.adding);
  empty_->setActionLabel(addLabel(persian, state.adding));
  empty_->setActionBusy(state.adding);
  // Nothing is known yet; leaving here keeps the list below from being read while unset.
  if (!state.documents) {
    area_->setCurrentIndex(0);
    return;
  }
  if (state.documents->isEmpty()) area_->setCurrentWidget(empty_);
  else area_->setCurrentIndex(2);
  // The empty state has its own add button, so the header's shows only beside a list.
  add_->setVisible(!state.documents->isEmpty());

  QStringList ids;
  for (const PatientDocument& d : *state.documents) ids << d.id;
  for (const QString& gone : QStringList(order_))
    if (!ids.contains(gone)) {
      Card card = cards_.take(gone);
      // Leaving the layout doesn't hide a widget, hence the hide. The deletion is put off because
      // a render can start from a tap on a card, whose signal may still be running.
      grid_->removeWidget(card.card);
      card.card->hide();
      card.card->deleteLater();
    }
  // With a, b, c on the page and d, a, c arriving, b was dropped above; now a and c leave the
  // grid, d is made, and all three go in again in the new order. Equal lists skip this and keep
  // the layout untouched.
  if (ids != order_) {
    // Keyed cards keep their widgets; only their places change.
    for (const QString& id : order_)
      if (cards_.contains(id)) grid_->removeWidget(cards_[id].card);
    for (const QString& id : ids) {
      if (!cards_.contains(id)) {
        // Always finds a document, because ids was built from this same list.
        const auto it = std::find_if(state.documents->begin(), state.documents->end(),
                                     [&id](const PatientDocument& d) { return d.id == id; });
        cards_.insert(id, makeCard(*it));
      }
      grid_->addWidget(cards_[id].card);
    }
    order_ = ids;
  }
  // Every card is filled again even when the order is the same, since a title, the spinner, the
  // rights or the language may have changed.
  for (const PatientDocument& d : *state.documents) fillCard(cards_[d.id], d, state);
}

QCoro::Task<> PatientDocumentsPage::addDocument() {
  // The flag covers the whole path from the picker to the saved row, while the state's adding
  // covers only the copying and saving. A second click during the picker or the sheet therefore
  // does nothing.
  if (addRunning_) co_return;
  QPointer<PatientDocumentsPage> self(this);
  addRunning_ = true;
  std::optional<QString> path;
  try {
    const auto& pick = cubit_->deps().pickFile;
    // Without a picker, or when the user cancels it, the path stays unset and only the flag is
    // cleared.
    path = pick ? pick(this) : std::nullopt;
  } catch (const std::exception& e) {
    AppLogger::info(kPatientDocumentsPageTag, QStringLiteral("pick failed: ") + QString::fromUtf8(e.what()));
    showAppNotice(this, unreadableNotice(fa()));
  }
  if (path) co_await addPicked(*path);
  if (self) addRunning_ = false;
}

// Checks the file, asks for title and category unless metaAnswer brings them, then adds it. The
// checks come first, so nobody fills in the sheet for a file that can't be taken.
QCoro::Task<> PatientDocumentsPage::addPicked(QString path, std::optional<DocumentMeta> metaAnswer) {
  QPointer<PatientDocumentsPage> self(this);
  const bool persian = fa();
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    AppLogger::info(kPatientDocumentsPageTag, QStringLiteral("picked file unreadable: the file cannot be read"));
    showAppNotice(this, unreadableNotice(persian));
    co_return;
  }
  // A file of exactly the limit passes. The figure in the notice is written out here, apart from
  // kMaxDocumentBytes, so a change to the limit has to be made in both places.
  if (info.size() > kMaxDocumentBytes) {
    const QString mb = persian ? faDigits(u"25") : QStringLiteral("25");
    showAppNotice(
        this, persian
                  ? QStringLiteral("حجم این فایل بیش از ") + mb +
                        QStringLiteral(" مگابایت است. فایل کوچک‌تری انتخاب کنید.")
                  : QStringLiteral("This file is larger than ") + mb + QStringLiteral(" MB. Choose a smaller file."));
    co_return;
  }
  std::optional<DocumentMeta> meta = metaAnswer;
  if (!meta) {
    sheet_ = new DocumentMetaSheet(pickedFileName(path), persian, patientTitle_->name(), this);
    QPointer<DocumentMetaSheet> sheet(sheet_);
    // The answer is taken as the sheet closes; the sheet goes once it is read.
    auto answer = std::make_shared<std::optional<DocumentMeta>>();
    connect(sheet_, &QDialog::accepted, sheet_, [answer, sheet] {
      if (sheet) *answer = sheet->meta();
    });
    sheet_->open();
    co_await dialogEnd(sheet);
    if (sheet) sheet->deleteLater();
    // The sheet is a child of the page and can go together with it; no member may be touched in
    // that case.
    if (!self) co_return;
    sheet_ = nullptr;
    meta = *answer;
    if (!meta) co_return;
  }
  cubit_->setAdding(true);
  try {
    co_await cubit_->add(path, *meta);
  } catch (const LocalDataChangedException&) {
    // The data changed hands meanwhile: the add ends without a word.
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
  }
  // Reached after success and after the caught errors alike, so the add buttons don't stay busy.
  if (self) cubit_->setAdding(false);
}

QCoro::Task<> PatientDocumentsPage::open(PatientDocument document) {
  QPointer<PatientDocumentsPage> self(this);
  // A second tap on a document that is still being fetched is ignored rather than starting another
  // fetch.
  if (cubit_->state().opening == document.id) co_return;
  // Each open takes a number, and only the latest may still act. If A is being fetched as 1 and B
  // is tapped as 2, A's result is neither opened nor reported, and A doesn't clear B's spinner.
  const int mine = ++openCounter_;
  // The earlier fetch has just lost its claim and won't clear its own spinner, so that is done
  // here.
  if (cubit_->state().opening) cubit_->setOpening(std::nullopt);
  const bool persian = fa();
  const bool hasLocal = documentHasLocalFile(document);
  const DocumentOpenRoute route = documentOpenRoute(document, hasLocal);
  DocumentFiles* files = cubit_->deps().files;
  switch (route) {
    case DocumentOpenRoute::notOnThisDevice: showAppNotice(this, notHereNotice(persian)); co_return;
    case DocumentOpenRoute::imageViewer: {
      auto* viewer = new DocumentImageViewer(document, hasLocal, files, this);
      // Nobody keeps a pointer to the viewer, so it frees itself when closed.
      viewer->setAttribute(Qt::WA_DeleteOnClose);
      viewer->open();
      co_return;
    }
    case DocumentOpenRoute::osDefaultApp:
    case DocumentOpenRoute::saveCopy: break;
  }
  // Shown before the hand-over, so the user has the warning before being asked where to save.
  if (route == DocumentOpenRoute::saveCopy)
    showAppNotice(
        this,
        pickText(
            persian,
            u"Files of this kind are not opened by the app. Save a copy and check it before "
            u"opening it.",
            u"برنامه فایل‌های این نوع را باز نمی‌کند. یک نسخه ذخیره کنید و پیش از باز کردن آن را "
            u"بررسی کنید."));
  // Used by handOver after the fetch and again below. It tests the page first, as the counter
  // can't be read once the page is gone.
  const auto wanted = [self, mine] { return self && self->openCounter_ == mine; };
  // Only a fetch takes long enough to need the spinner; a local file is handed over without one.
  if (!hasLocal) cubit_->setOpening(document.id);
  bool done = false;
  if (files) done = co_await files->handOver(document, route, wanted);
  if (!self) co_return;
  if (!done && wanted()) showAppNotice(this, openFailedNotice(persian));
  if (!hasLocal && wanted()) cubit_->setOpening(std::nullopt);
}

QCoro::Task<> PatientDocumentsPage::remove(PatientDocument document) {
  QPointer<PatientDocumentsPage> self(this);
  // Copied out of the cubit so that the two callbacks don't need the page: neither captures it,
  // and the purge is tested before each use.
  PatientDocumentRepository* repository = cubit_->deps().repository;
  QPointer<DeletedDocumentFiles> purge = cubit_->deps().purge;
  const bool holdBack = AccessibleNavigation::active();
  const QString id = document.id;
  const bool deleted = co_await RecordDelete::run(
      this,
      [repository, purge, holdBack, id]() -> QCoro::Task<> {
        // Placed before the delete, so that no purge can take the file of a document that may yet
        // be restored.
        if (holdBack && purge) purge->hold(id);
        try {
          co_await repository->deleteDocument(id);
        } catch (...) {
          // The document wasn't deleted, so its hold has no purpose. Releasing an id that was
          // never held does nothing.
          if (purge) purge->release(id);
          throw;
        }
      },
      [repository, purge, id]() -> QCoro::Task<> {
        try {
          co_await repository->restoreDocument(id);
        } catch (...) {
          if (purge) purge->release(id);
          throw;
        }
        if (purge) purge->release(id);
      },
      /*locked=*/false);
  // Needs only the purge object, so the cleanup is scheduled even if the page was closed
  // meanwhile.
  if (deleted && purge) purge->scheduleAfterDelete();
}

}  // namespace qiv

#include "presentation/features/chart/odontogram_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "domain/charting/dental_constants.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/chart/chart_pdf.h"
#include "presentation/features/chart/chart_write_report.h"
#include "presentation/features/chart/zoomable_chart.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kTag = QStringLiteral("chart");
const std::vector<int> kPermanentUpper{18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27, 28};
const std::vector<int> kPermanentLower{48, 47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37, 38};
const std::vector<int> kPrimaryUpper{55, 54, 53, 52, 51, 61, 62, 63, 64, 65};
const std::vector<int> kPrimaryLower{85, 84, 83, 82, 81, 71, 72, 73, 74, 75};
const QStringList kStatuses{ToothStatus::existing,  ToothStatus::planned, ToothStatus::inProgress,
                            ToothStatus::completed, ToothStatus::watch,   ToothStatus::referred};

QString tr2(bool fa, const char* en, const char* faText) {
  return fa ? QString::fromUtf8(faText) : QString::fromUtf8(en);
}

// The legend: what each look means, drawn with the chart's own swatches.
class ChartLegend : public QWidget {
 public:
  explicit ChartLegend(QWidget* parent) : QWidget(parent) { setMinimumHeight(22); }
  bool fa = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor c(0x1e, 0x88, 0xe5);
    const std::pair<const char*, std::pair<const char*, const char*>> items[] = {
        {"PLANNED", {"Planned", "برنامه‌ریزی‌شده"}},
        {"EXISTING", {"Existing", "موجود"}},
        {"COMPLETED", {"Done here", "انجام‌شده در این مطب"}},
        {"WATCH", {"Watch or referred", "زیر نظر یا ارجاع‌شده"}}};
    double x = fa ? width() - 16 : 0;
    p.setPen(palette().color(QPalette::WindowText));
    for (const auto& [status, text] : items) {
      const QString label = tr2(fa, text.first, text.second);
      const int w = fontMetrics().horizontalAdvance(label);
      const double swatchX = fa ? x - 14 : x;
      p.save();
      p.translate(swatchX, 4);
      paintFindingSwatch(p, {14, 14}, c, QString::fromLatin1(status), false);
      p.restore();
      const double textX = fa ? swatchX - 6 - w : swatchX + 20;
      p.drawText(QRectF(textX, 0, w + 2, 22), Qt::AlignVCenter, label);
      x = fa ? textX - 20 : textX + w + 20;
    }
  }
};

}  // namespace

std::vector<ClinicalRecord> chartFilter(const std::vector<ClinicalRecord>& records,
                                        const std::optional<QString>& status) {
  if (!status) return records;
  const QString wanted = ToothStatus::normalize(*status);
  std::vector<ClinicalRecord> out;
  for (const ClinicalRecord& r : records)
    if (ToothStatus::normalize(r.status) == wanted) out.push_back(r);
  return out;
}

OdontogramPage::OdontogramPage(QString patientId, OdontogramDeps deps, OdontogramPageOptions options, QWidget* parent)
    : QWidget(parent),
      cubit_(std::make_unique<OdontogramCubit>(std::move(patientId), deps)),
      deps_(deps),
      options_(std::move(options)) {
  setObjectName(QStringLiteral("OdontogramPage"));
  if (!options_.pdfExport) options_.pdfExport = std::make_shared<PdfExport>();
  build();
  connect(cubit_.get(), &OdontogramCubit::stateChanged, this, [this] { render(); });
  connect(&AppTheme::instance(), &AppTheme::changed, this, [this] { render(); });
  cubit_->load();
  render();
}

OdontogramPage::~OdontogramPage() { cubit_->close(); }

bool OdontogramPage::fa() const { return AppDate::isFa(this); }

bool OdontogramPage::writable() const { return !chartWriteBlockerFor(deps_.rights, cubit_->state()); }

bool OdontogramPage::quick() const { return quickMode_ && writable() && !cubit_->state().asOf; }

std::vector<ClinicalRecord> OdontogramPage::shown() const {
  const auto records = cubit_->state().asOfRecords();
  return quick() ? records : chartFilter(records, cubit_->state().filterStatus);
}

QString OdontogramPage::toothText(int fdi) const { return DentalConstants::toothLabel(fdi, options_.numbering, fa()); }

void OdontogramPage::build() {
  auto* outer = outer_ = new QHBoxLayout(this);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(8);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* column = new QWidget(scroll);
  auto* col = column_ = new QVBoxLayout(column);
  col->setContentsMargins(16, 8, 16, 16);
  col->setSpacing(10);
  scroll->setWidget(column);
  outer->addWidget(scroll, 1);

  auto* head = new QHBoxLayout;
  title_ = new QLabel(column);
  QFont titleFont = title_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
  titleFont.setBold(true);
  title_->setFont(titleFont);
  head->addWidget(title_, 1);
  history_ = new QComboBox(column);
  history_->setObjectName(QStringLiteral("chartHistory"));
  head->addWidget(history_);
  undoButton_ = new QPushButton(column);
  undoButton_->setObjectName(QStringLiteral("chartUndo"));
  head->addWidget(undoButton_);
  exportButton_ = new QPushButton(column);
  exportButton_->setObjectName(QStringLiteral("chartExport"));
  head->addWidget(exportButton_);
  col->addLayout(head);

  // The patient's safety strip is placed here by the patient profile.
  safetySlot_ = new QVBoxLayout;
  safetySlot_->setContentsMargins(0, 0, 0, 0);
  col->addLayout(safetySlot_);

  banner_ = new QWidget(column);
  banner_->setObjectName(QStringLiteral("chartHistoryBanner"));
  banner_->setAutoFillBackground(true);
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerText_ = new QLabel(banner_);
  bannerText_->setWordWrap(true);
  todayButton_ = new QPushButton(banner_);
  bannerRow->addWidget(bannerText_, 1);
  bannerRow->addWidget(todayButton_);
  col->addWidget(banner_);

  readOnly_ = new QLabel(column);
  readOnly_->setObjectName(QStringLiteral("chartReadOnly"));
  readOnly_->setWordWrap(true);
  col->addWidget(readOnly_);

  auto* controls = new QHBoxLayout;
  dentition_ = new QComboBox(column);
  numbering_ = new QComboBox(column);
  numbering_->setObjectName(QStringLiteral("chartNumbering"));
  quickBox_ = new QCheckBox(column);
  quickBox_->setChecked(true);
  controls->addWidget(dentition_);
  controls->addWidget(numbering_);
  controls->addWidget(quickBox_);
  controls->addStretch(1);
  col->addLayout(controls);

  auto* palette = new QHBoxLayout;
  paletteLabel_ = new QLabel(column);
  condition_ = new QComboBox(column);
  status_ = new QComboBox(column);
  filter_ = new QComboBox(column);
  filter_->setObjectName(QStringLiteral("chartFilter"));
  palette->addWidget(paletteLabel_);
  palette->addWidget(condition_);
  palette->addWidget(status_);
  palette->addWidget(filter_);
  palette->addStretch(1);
  col->addLayout(palette);

  loading_ = new QLabel(column);
  col->addWidget(loading_);
  errorBox_ = new QWidget(column);
  auto* errorRow = new QHBoxLayout(errorBox_);
  errorText_ = new QLabel(errorBox_);
  auto* retry = new QPushButton(errorBox_);
  retry->setObjectName(QStringLiteral("chartRetry"));
  errorRow->addWidget(errorText_, 1);
  errorRow->addWidget(retry);
  col->addWidget(errorBox_);

  chart_ = new ArchChart;
  chart_->setTeeth(kPermanentUpper, kPermanentLower);
  zoomable_ = new ZoomableChart(chart_, column);
  col->addWidget(zoomable_);
  legend_ = new ChartLegend(column);
  col->addSpacing(14);
  col->addWidget(legend_);
  col->addSpacing(14);
  findings_ = new QListWidget(column);
  findings_->setObjectName(QStringLiteral("chartFindings"));
  findings_->setMinimumHeight(160);
  col->addWidget(findings_, 1);

  // The tooth editor pane, at the end side.
  editor_ = new QWidget(this);
  editor_->setObjectName(QStringLiteral("toothEditor"));
  editor_->setFixedWidth(340);
  editor_->setAutoFillBackground(true);
  auto* ed = new QVBoxLayout(editor_);
  ed->setContentsMargins(16, 16, 16, 16);
  editorTitle_ = new QLabel(editor_);
  editorTitle_->setWordWrap(true);
  QFont edFont = editorTitle_->font();
  edFont.setBold(true);
  editorTitle_->setFont(edFont);
  editorHint_ = new QLabel(editor_);
  editorHint_->setWordWrap(true);
  toothFindings_ = new QListWidget(editor_);
  toothFindings_->setObjectName(QStringLiteral("toothFindings"));
  auto* rowButtons = new QHBoxLayout;
  completeButton_ = new QPushButton(editor_);
  completeButton_->setObjectName(QStringLiteral("toothComplete"));
  removeButton_ = new QPushButton(editor_);
  removeButton_->setObjectName(QStringLiteral("toothRemove"));
  rowButtons->addWidget(completeButton_);
  rowButtons->addWidget(removeButton_);
  addCondition_ = new QComboBox(editor_);
  addCondition_->setObjectName(QStringLiteral("toothCondition"));
  addSurface_ = new QComboBox(editor_);
  addSurface_->setObjectName(QStringLiteral("toothSurface"));
  addStatus_ = new QComboBox(editor_);
  addStatus_->setObjectName(QStringLiteral("toothStatus"));
  saveButton_ = new QPushButton(editor_);
  saveButton_->setObjectName(QStringLiteral("toothSave"));
  addButton_ = new QPushButton(editor_);
  addButton_->setObjectName(QStringLiteral("toothAdd"));
  ed->addWidget(editorTitle_);
  ed->addWidget(editorHint_);
  ed->addWidget(toothFindings_, 1);
  ed->addLayout(rowButtons);
  ed->addWidget(addCondition_);
  ed->addWidget(addSurface_);
  ed->addWidget(addStatus_);
  auto* editRow = new QHBoxLayout;
  editRow->addWidget(saveButton_);
  editRow->addWidget(addButton_);
  ed->addLayout(editRow);
  outer->addWidget(editor_);

  connect(chart_, &ArchChart::toothTapped, this, &OdontogramPage::openTooth);
  connect(chart_, &ArchChart::surfaceTapped, this, [this](int fdi, const QString& surface) {
    startDetached(applySurface(fdi, surface), kTag, QStringLiteral("quick chart"));
  });
  connect(findings_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { openTooth(item->data(Qt::UserRole).toInt()); });
  connect(findings_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { openTooth(item->data(Qt::UserRole).toInt()); });
  connect(quickBox_, &QCheckBox::toggled, this, &OdontogramPage::setQuickMode);
  connect(dentition_, &QComboBox::activated, this, [this](int i) { setPrimary(i == 1); });
  connect(numbering_, &QComboBox::activated, this, [this](int i) {
    const auto numbering = i == 1 ? ToothNumberingSystem::universal : ToothNumberingSystem::fdi;
    setNumbering(numbering);
    offerClinicNumbering(numbering);
  });
  connect(condition_, &QComboBox::activated, this,
          [this] { setPalette(condition_->currentData().toString(), paletteStatus_); });
  connect(status_, &QComboBox::activated, this,
          [this] { setPalette(paletteCondition_, status_->currentData().toString()); });
  connect(filter_, &QComboBox::activated, this, [this] {
    const QString s = filter_->currentData().toString();
    cubit_->setFilter(s.isEmpty() ? std::nullopt : std::optional(s));
  });
  connect(history_, &QComboBox::activated, this, [this] {
    const QVariant v = history_->currentData();
    viewDay(v.isNull() ? std::nullopt : std::optional(DateTime::fromMicrosecondsSinceEpoch(v.toLongLong(), true)));
  });
  connect(todayButton_, &QPushButton::clicked, this, [this] { viewDay(std::nullopt); });
  connect(retry, &QPushButton::clicked, this, [this] { cubit_->load(); });
  connect(undoButton_, &QPushButton::clicked, this, [this] { startDetached(undo(), kTag, QStringLiteral("undo")); });
  connect(exportButton_, &QPushButton::clicked, this,
          [this] { startDetached(exportPdf(), kTag, QStringLiteral("chart export")); });
  connect(completeButton_, &QPushButton::clicked, this, [this] {
    if (auto* item = toothFindings_->currentItem()) {
      const QString id = item->data(Qt::UserRole).toString();
      for (const auto& r : cubit_->state().records)
        if (r.id == id) startDetached(completeFinding(r), kTag, QStringLiteral("complete finding"));
    }
  });
  connect(removeButton_, &QPushButton::clicked, this, [this] {
    if (auto* item = toothFindings_->currentItem()) {
      const QString id = item->data(Qt::UserRole).toString();
      for (const auto& r : cubit_->state().records)
        if (r.id == id) startDetached(removeFinding(r), kTag, QStringLiteral("remove finding"));
    }
  });
  connect(saveButton_, &QPushButton::clicked, this, [this] {
    auto* item = toothFindings_->currentItem();
    if (!item) return;
    for (const auto& r : cubit_->state().records)
      if (r.id == item->data(Qt::UserRole).toString())
        startDetached(editFinding(r, addCondition_->currentData().toString(), addSurface_->currentData().toString(),
                                  addStatus_->currentData().toString()),
                      kTag, QStringLiteral("edit finding"));
  });
  connect(addButton_, &QPushButton::clicked, this, [this] {
    if (!selected_) return;
    startDetached(addFinding(*selected_, addCondition_->currentData().toString(), addSurface_->currentData().toString(),
                             addStatus_->currentData().toString()),
                  kTag, QStringLiteral("add finding"));
  });
  connect(toothFindings_, &QListWidget::currentRowChanged, this, [this] { renderEditor(); });
  retranslate();
}

void OdontogramPage::retranslate() {
  const bool f = fa();
  title_->setText(tr2(f, "Tooth chart", "چارت دندان"));
  exportButton_->setText(tr2(f, "Export PDF", "خروجی PDF"));
  undoButton_->setText(tr2(f, "Undo", "واگرد"));
  todayButton_->setText(tr2(f, "Today", "امروز"));
  quickBox_->setText(tr2(f, "Quick charting", "ثبت سریع"));
  paletteLabel_->setText(tr2(f, "Chart:", "ثبت:"));
  errorText_->setText(tr2(f, "Couldn't load this chart", "این چارت بارگیری نشد"));
  errorBox_->findChild<QPushButton*>()->setText(tr2(f, "Retry", "تلاش دوباره"));
  loading_->setText(tr2(f, "Loading…", "در حال بارگیری…"));
  completeButton_->setText(tr2(f, "Mark completed", "انجام شد"));
  removeButton_->setText(tr2(f, "Remove", "حذف"));
  addButton_->setText(tr2(f, "Add finding", "افزودن یافته"));
  saveButton_->setText(tr2(f, "Save changes", "ذخیرهٔ تغییرات"));
  static_cast<ChartLegend*>(legend_)->fa = f;
  zoomable_->retranslate(f);
  const auto fill = [](QComboBox* box, const std::vector<std::pair<QString, QVariant>>& items) {
    const QVariant current = box->currentData();
    box->clear();
    for (const auto& [text, data] : items) box->addItem(text, data);
    const int at = box->findData(current);
    if (at >= 0) box->setCurrentIndex(at);
  };
  fill(dentition_, {{tr2(f, "Permanent teeth", "دندان‌های دائمی"), 0},
                    {tr2(f, "Primary teeth", "دندان‌های شیری"), 1}});
  fill(numbering_, {{QStringLiteral("FDI"), 0}, {tr2(f, "Universal", "یونیورسال"), 1}});
  std::vector<std::pair<QString, QVariant>> conditions, statuses,
      filters{{tr2(f, "All findings", "همهٔ یافته‌ها"), QString()}};
  for (const auto& c : DentalConstants::conditions()) conditions.push_back({conditionLabel(f, c.code), c.code});
  for (const QString& s : kStatuses) {
    statuses.push_back({ToothStatusVisuals::label(f, s), s});
    filters.push_back({ToothStatusVisuals::label(f, s), s});
  }
  fill(condition_, conditions);
  fill(status_, statuses);
  fill(filter_, filters);
  fill(addCondition_, conditions);
  fill(addStatus_, statuses);
  std::vector<std::pair<QString, QVariant>> surfaces;
  for (const QString& s : DentalConstants::surfaces())
    surfaces.push_back({selected_ ? surfaceLabel(f, *selected_, s) : s, s});
  surfaces.push_back({tr2(f, "Whole tooth", "کل دندان"), DentalConstants::whole});
  fill(addSurface_, surfaces);
  render();
}

void OdontogramPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tooth editor sits beside the chart on wide windows only.
  const ArchLayout::Size size = ArchLayout::sizeFor(width());
  zoomable_->setLayoutSize(size);
  // Beside the chart on wide windows; under it, for the selected tooth, on
  // narrower ones.
  const bool wide = width() >= 840;
  if (wide && outer_->indexOf(editor_) < 0) {
    column_->removeWidget(editor_);
    outer_->addWidget(editor_);
    editor_->setFixedWidth(340);
  } else if (!wide && column_->indexOf(editor_) < 0) {
    outer_->removeWidget(editor_);
    column_->insertWidget(column_->indexOf(zoomable_) + 1, editor_);
    editor_->setMinimumWidth(0);
    editor_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  editor_->setVisible(wide || selected_.has_value());
}

void OdontogramPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) retranslate();
}

void OdontogramPage::render() {
  if (!chart_) return;
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  loading_->setVisible(s.loading);
  errorBox_->setVisible(s.error && s.records.empty() && !s.loading);
  zoomable_->setVisible(!s.loading);
  renderControls();

  const auto theme = AppTheme::instance().current();
  const auto& scheme = theme->scheme();
  ArchPaintInput input;
  input.findingsByTooth = findingsByTooth(shown());
  input.numbering = options_.numbering;
  input.fa = f;
  input.selected = selected_;
  input.colors = {scheme.outline, scheme.surface};
  input.onSurface = scheme.onSurface;
  input.onSurfaceVariant = scheme.onSurfaceVariant;
  input.primary = scheme.primary;
  input.divider = scheme.outlineVariant;
  input.labelFont = theme->font(theme->textTheme().labelSmall.style);
  chart_->setQuick(quick());
  chart_->setInput(std::move(input));
  renderFindings();
  renderEditor();
}

void OdontogramPage::renderControls() {
  const OdontogramState& s = cubit_->state();
  const bool f = fa();
  const bool live = !s.asOf;
  banner_->setVisible(!live);
  if (const auto day = s.viewedDay())
    bannerText_->setText(
        f ? QStringLiteral(
                "نمایش چارت روز %1؛ تغییرات بعدی نشان داده نمی‌شوند.")
                .arg(AppDate::formatFor(*day, true))
          : QStringLiteral("Viewing the chart as it was on %1. Later changes are not shown.")
                .arg(AppDate::formatFor(*day, false)));
  const bool canWrite = writable();
  readOnly_->setVisible(live && !canWrite && !s.loading);
  readOnly_->setText(
      s.outOfScope
          ? tr2(f, "View only: this patient isn't one of your providers' patients.",
                "فقط مشاهده: این بیمار از بیماران درمانگرانِ شما نیست.")
          : tr2(f, "You can view this chart, but not change it.",
                "این چارت را می‌توانید ببینید، اما اجازهٔ تغییر آن را ندارید."));
  quickBox_->setVisible(canWrite && live);
  const bool q = quick();
  paletteLabel_->setVisible(q);
  condition_->setVisible(q);
  status_->setVisible(q);
  filter_->setVisible(!q);
  condition_->setCurrentIndex(std::max(0, condition_->findData(paletteCondition_)));
  status_->setCurrentIndex(std::max(0, status_->findData(paletteStatus_)));
  filter_->setCurrentIndex(std::max(0, filter_->findData(s.filterStatus.value_or(QString()))));
  undoButton_->setVisible(lastRemoved_.has_value());
  undoButton_->setEnabled(canWrite && live);
  exportButton_->setEnabled(!exporting_ && !s.loading);

  // The history menu: today, then the clinic days that have changes, newest first.
  QSignalBlocker block(history_);
  history_->clear();
  history_->addItem(tr2(f, "Today", "امروز"), QVariant());
  for (const DateTime& day : s.historyDays())
    history_->addItem(AppDate::formatFor(day, f), QVariant::fromValue(day.microsecondsSinceEpoch()));
  history_->setEnabled(history_->count() > 1);
  if (const auto day = s.viewedDay()) {
    const int at = history_->findData(QVariant::fromValue(day->microsecondsSinceEpoch()));
    history_->setCurrentIndex(std::max(0, at));
  }
}

void OdontogramPage::renderFindings() {
  const bool f = fa();
  findings_->clear();
  std::vector<ClinicalRecord> rows = shown();
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ClinicalRecord& a, const ClinicalRecord& b) { return a.toothNumber < b.toothNumber; });
  const QString sep = f ? QStringLiteral("، ") : QStringLiteral(", ");
  for (const ClinicalRecord& r : rows) {
    QStringList parts{tr2(f, "Tooth ", "دندان ") + toothText(r.toothNumber), conditionLabel(f, r.conditionCode)};
    if (r.surfaceId != DentalConstants::whole) parts << surfaceLabel(f, r.toothNumber, r.surfaceId);
    parts << ToothStatusVisuals::label(f, r.status);
    auto* item = new QListWidgetItem(parts.join(sep), findings_);
    item->setData(Qt::UserRole, r.toothNumber);
    QPixmap swatch(14, 14);
    swatch.fill(Qt::transparent);
    QPainter p(&swatch);
    paintFindingSwatch(p, {14, 14}, conditionColor(r.conditionCode, r.status), r.status, true);
    p.end();
    item->setIcon(QIcon(swatch));
  }
  if (rows.empty())
    new QListWidgetItem(tr2(f, "Nothing is charted yet.", "هنوز یافته‌ای ثبت نشده است."),
                        findings_);
}

void OdontogramPage::renderEditor() {
  const bool f = fa();
  const bool canWrite = writable() && !cubit_->state().asOf;
  for (QWidget* w : std::initializer_list<QWidget*>{toothFindings_, completeButton_, removeButton_, addCondition_,
                                                    addSurface_, addStatus_, addButton_})
    w->setVisible(selected_.has_value());
  for (QWidget* w : std::initializer_list<QWidget*>{completeButton_, removeButton_, addCondition_, addSurface_,
                                                    addStatus_, addButton_, saveButton_})
    w->setVisible(selected_.has_value() && canWrite);
  if (!selected_) {
    if (quick())
      editorTitle_->setText(
          f ? QStringLiteral("برای ثبت «%1»، روی سطح دندان بزنید").arg(conditionLabel(true, paletteCondition_))
            : QStringLiteral("Tap a tooth surface to chart %1").arg(conditionLabel(false, paletteCondition_)));
    else if (!canWrite)
      editorTitle_->setText(
          tr2(f, "Select a tooth to see its findings",
              "برای دیدن یافته‌های یک دندان، آن را انتخاب کنید"));
    else
      editorTitle_->setText(
          tr2(f, "Select a tooth to view or edit its findings",
              "برای دیدن یا ویرایش یافته‌ها، یک دندان را انتخاب کنید"));
    editorHint_->setText(
        quick()
            ? tr2(f, "The tooth then opens here, with everything charted on it.",
                  "سپس دندان با همهٔ یافته‌هایش همین‌جا باز می‌شود.")
            : tr2(f, "Tap a tooth on the chart to open it here.",
                  "روی دندان موردنظر در نمودار بزنید تا همین‌جا باز شود."));
    return;
  }
  const int tooth = *selected_;
  editorTitle_->setText(tr2(f, "Tooth ", "دندان ") + toothText(tooth) +
                        (f ? QStringLiteral("، ") : QStringLiteral(", ")) + toothName(f, tooth));
  editorHint_->setText(toothSemanticsLabel(f, toothText(tooth), shown(), tooth).section(QStringLiteral(". "), 1));
  const QString current =
      toothFindings_->currentItem() ? toothFindings_->currentItem()->data(Qt::UserRole).toString() : QString();
  QSignalBlocker block(toothFindings_);
  toothFindings_->clear();
  const QString sep = f ? QStringLiteral("، ") : QStringLiteral(", ");
  for (const ClinicalRecord& r : cubit_->state().asOfRecords()) {
    if (r.toothNumber != tooth) continue;
    QStringList parts{conditionLabel(f, r.conditionCode)};
    if (r.surfaceId != DentalConstants::whole) parts << surfaceLabel(f, tooth, r.surfaceId);
    parts << ToothStatusVisuals::label(f, r.status);
    auto* item = new QListWidgetItem(parts.join(sep), toothFindings_);
    item->setData(Qt::UserRole, r.id);
    item->setData(Qt::UserRole + 1, r.status);
    if (r.id == current) toothFindings_->setCurrentItem(item);
  }
  const QListWidgetItem* item = toothFindings_->currentItem();
  const QString status = item ? ToothStatus::normalize(item->data(Qt::UserRole + 1).toString()) : QString();
  completeButton_->setEnabled(item && (status == ToothStatus::planned || status == ToothStatus::inProgress));
  removeButton_->setEnabled(item != nullptr);
  saveButton_->setEnabled(item != nullptr);
  // The pickers show the selected finding, ready to be edited; else the palette's picks.
  const ClinicalRecord* picked = nullptr;
  for (const auto& r : cubit_->state().records)
    if (item && r.id == item->data(Qt::UserRole).toString()) picked = &r;
  addCondition_->setCurrentIndex(
      std::max(0, addCondition_->findData(picked ? picked->conditionCode : paletteCondition_)));
  addStatus_->setCurrentIndex(
      std::max(0, addStatus_->findData(picked ? ToothStatus::normalize(picked->status) : paletteStatus_)));
  if (picked) addSurface_->setCurrentIndex(std::max(0, addSurface_->findData(picked->surfaceId)));
}

void OdontogramPage::setQuickMode(bool on) {
  quickMode_ = on;
  QSignalBlocker block(quickBox_);
  quickBox_->setChecked(on);
  if (on) cubit_->setFilter(std::nullopt);
  render();
}

void OdontogramPage::setPalette(const QString& conditionCode, const QString& status) {
  paletteCondition_ = conditionCode;
  paletteStatus_ = status;
  render();
}

void OdontogramPage::setPrimary(bool primary) {
  primary_ = primary;
  dentition_->setCurrentIndex(primary ? 1 : 0);
  chart_->setTeeth(primary ? kPrimaryUpper : kPermanentUpper, primary ? kPrimaryLower : kPermanentLower);
  zoomable_->setLayoutSize(ArchLayout::sizeFor(width()));
  render();
}

void OdontogramPage::setNumbering(ToothNumberingSystem numbering) {
  options_.numbering = numbering;
  numbering_->setCurrentIndex(numbering == ToothNumberingSystem::universal ? 1 : 0);
  render();
}

void OdontogramPage::openTooth(int fdi) {
  selected_ = fdi;
  toothFindings_->clearSelection();
  editor_->setVisible(true);
  retranslate();  // the surface names follow the tooth
}

QString numberingName(bool fa, ToothNumberingSystem numbering) {
  if (numbering != ToothNumberingSystem::universal) return QStringLiteral("FDI");
  return fa ? QStringLiteral("یونیورسال") : QStringLiteral("Universal");
}

bool OdontogramPage::offerClinicNumbering(ToothNumberingSystem numbering) {
  if (!options_.saveClinicNumbering || !options_.clinicNumbering) return false;
  if (numbering == options_.clinicNumbering()) return false;
  if (!options_.mayChangeClinicSettings || !options_.mayChangeClinicSettings()) return false;
  const bool f = fa();
  const QString text = f ? QStringLiteral("شماره‌گذاری %1 فقط در همین چارت.")
                               .arg(numberingName(true, numbering))
                         : numberingName(false, numbering) + QStringLiteral(" numbering on this chart only.");
  Q_EMIT reported(text, false);
  if (isVisible()) {
    QPointer<OdontogramPage> self(this);
    showAppNotice(this, text,
                  NoticeAction{tr2(f, "Use for every chart", "برای همهٔ چارت‌ها"),
                               [self, numbering] {
                                 if (self)
                                   startDetached(self->saveClinicNumbering(numbering), QStringLiteral("Odontogram"),
                                                 QStringLiteral("saving the clinic numbering"));
                               }},
                  std::nullopt, 8000);
  }
  return true;
}

QCoro::Task<> OdontogramPage::saveClinicNumbering(ToothNumberingSystem numbering) {
  QPointer<OdontogramPage> self(this);
  const auto save = options_.saveClinicNumbering;
  try {
    co_await save(numbering);
  } catch (...) {
    if (self) {
      const QString text =
          tr2(fa(), "Couldn't save the clinic's numbering", "شماره‌گذاری مطب ذخیره نشد");
      Q_EMIT reported(text, true);
      if (isVisible()) showAppNotice(this, text);
    }
    throw;  // logged by the caller's detached task
  }
  if (!self) co_return;
  const bool f = fa();
  const QString text =
      f ? QStringLiteral("از این پس همهٔ چارت‌ها با شماره‌گذاری %1 است.")
              .arg(numberingName(true, numbering))
        : QStringLiteral("Every chart now uses ") + numberingName(false, numbering) + QStringLiteral(" numbering.");
  Q_EMIT reported(text, false);
  if (isVisible()) showAppNotice(this, text);
}

void OdontogramPage::viewDay(std::optional<DateTime> day) {
  cubit_->viewDay(day);
  render();
}

void OdontogramPage::report(const ChartWriteOutcome& outcome) {
  const ChartWriteReport r = chartWriteReport(outcome, fa());
  if (!r.text) return;
  Q_EMIT reported(*r.text, r.errorColour);
  if (isVisible()) showAppNotice(this, *r.text, std::nullopt, std::nullopt, r.durationMs);
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::run(QCoro::Task<ChartWriteOutcome> write) {
  QPointer<OdontogramPage> self(this);
  ChartWriteOutcome outcome = co_await std::move(write);
  if (!self) co_return outcome;
  report(outcome);
  render();
  co_return outcome;
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::applySurface(int fdi, QString surface) {
  QPointer<OdontogramPage> self(this);
  const ToothConditionDef* def = DentalConstants::conditionByCode(paletteCondition_);
  const QString surfaceId = def && def->wholeTooth ? DentalConstants::whole : surface;
  selected_ = fdi;
  ChartWriteOutcome outcome = co_await run(cubit_->applyQuickChart(paletteCondition_, paletteStatus_, surfaceId, fdi));
  if (!self) co_return outcome;
  if (outcome.removed) {
    lastRemoved_ = *outcome.removed;
    const QString text =
        tr2(fa(), "Removed from tooth ", "از دندان ") + toothText(fdi) + (fa() ? QStringLiteral(" حذف شد") : QString());
    Q_EMIT reported(text, false);
    if (isVisible())
      showAppNotice(this, text, NoticeAction{tr2(fa(), "Undo", "واگرد"), [self] {
                                               if (self) startDetached(self->undo(), kTag, QStringLiteral("undo"));
                                             }});
    render();
  }
  co_return outcome;
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::addFinding(int fdi, QString conditionCode, QString surface,
                                                          QString status) {
  co_return co_await run(cubit_->addCondition(std::move(conditionCode), std::move(status), std::move(surface), fdi));
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::editFinding(ClinicalRecord record, QString conditionCode,
                                                           QString surface, QString status) {
  co_return co_await run(
      cubit_->updateFinding(std::move(record), std::move(conditionCode), std::move(status), std::move(surface)));
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::completeFinding(ClinicalRecord record) {
  co_return co_await run(cubit_->setFindingStatus(std::move(record), ToothStatus::completed));
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::removeFinding(ClinicalRecord record) {
  QPointer<OdontogramPage> self(this);
  const ClinicalRecord removed = record;
  ChartWriteOutcome outcome = co_await run(cubit_->deleteRecord(record.id));
  if (!self) co_return outcome;
  if (outcome.error == nullptr) {
    lastRemoved_ = removed;
    render();
  }
  co_return outcome;
}

QCoro::Task<ChartWriteOutcome> OdontogramPage::undo() {
  QPointer<OdontogramPage> self(this);
  if (!lastRemoved_) co_return ChartWriteOutcome{};
  const ClinicalRecord record = *lastRemoved_;
  ChartWriteOutcome outcome = co_await run(cubit_->restore(record));
  if (!self) co_return outcome;
  if (outcome.error == nullptr) {
    lastRemoved_.reset();
    render();
  }
  co_return outcome;
}

QCoro::Task<QString> OdontogramPage::exportPdf() {
  QPointer<OdontogramPage> self(this);
  exporting_ = true;
  renderControls();
  ChartPdfInput input;
  input.patientName = options_.patientName;
  input.findings = cubit_->state().asOfRecords();
  input.numbering = options_.numbering;
  input.primary = primary_;
  input.fa = fa();
  if (const auto day = cubit_->state().viewedDay()) input.viewedDay = AppDate::formatFor(*day, input.fa);
  const std::shared_ptr<PdfExport> exporter = options_.pdfExport;
  QString path;
  try {
    path = co_await exporter->present(
        [input]() -> QCoro::Task<std::shared_ptr<PdfDocument>> {
          ChartPdfInput withLogo = input;
          withLogo.logo = co_await PdfLetterhead::documentLogoBytes();
          co_return chartPdfDocument(withLogo);
        },
        QStringLiteral("tooth-chart"));
  } catch (...) {
    if (self) {
      exporting_ = false;
      renderControls();
      const QString text = tr2(fa(), "Couldn't export the chart", "خروجی چارت ساخته نشد");
      Q_EMIT reported(text, true);
      if (isVisible()) showAppNotice(this, text);
    }
    throw;
  }
  if (!self) co_return path;
  exporting_ = false;
  lastExport_ = path;
  renderControls();
  co_return path;
}

}  // namespace qiv

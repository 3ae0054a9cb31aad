/*
 * Gathers a patient's allergies, conditions and alerts into ordered lines, shows them as a card, a
 * folded line or an add button, and lets staff add and remove alerts in a dialog. A stream
 * delivers pictures to showPicture(), which keeps the latest and calls render() when the lines
 * differ; render() rebuilds the whole body from that picture, the viewer's rights, the language
 * and the window size. The editor works on its own copy of the alerts and writes through the
 * repository. Its coroutines can outlive the dialog, so they test a QPointer after waiting, before
 * they touch it.
 */
#include "presentation/features/patient_profile/safety_strip.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/search_text.h"
#include "core/utils/text_helpers.h"
#include "data/access/access.h"
#include "domain/forms/intake_constants.h"
#include "domain/interview/interview_review.h"
#include "domain/patients/patient_context_builder.h"
#include "domain/patients/patient_identity.h"
#include "domain/prescriptions/rx_text_matching.h"
#include "presentation/features/patient_profile/safety_line.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {
namespace {

const QString kSafetyStripTag = QStringLiteral("PatientSafetyStrip");

QColor severityColor(const QString& severity, const OrvaneColors& c) {
  if (severity == u"critical") return c.danger;
  if (severity == u"warning") return QColor(0xF5, 0x7C, 0x00);
  return c.brand;
}

// A small filled dot in the severity's colour.
class SeverityDot : public QWidget {
 public:
  // The dot stays 8 pixels wide and centred; side only sizes the box round it. The strip passes 18
  // so that a dot lines up with the 18-pixel RowMark.
  explicit SeverityDot(QColor color, int side = 12) : color_(color) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(width() / 2.0 - 4, height() / 2.0 - 4, 8, 8));
  }

 private:
  QColor color_;
};

// The mark at the start of a strip row: what the patient said, an allergy,
// a condition. Drawn on the icons' 24-unit grid.
class RowMark : public QWidget {
 public:
  enum class Kind { told, allergy, condition };
  RowMark(Kind kind, QColor color) : kind_(kind), color_(color) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF box(1, 1, 16, 16);
    if (kind_ == Kind::condition) {
      paintAppIcon(p, AppIconKind::medicalInformation, box, color_);
      return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
    // Mirrored in a right-to-left screen, so the person speaks towards the text.
    if (layoutDirection() == Qt::RightToLeft) {
      // Maps x to 24 - x: the head at 3 to 10.5 moves to 13.5 to 21, and its waves open to the
      // left.
      p.translate(24, 0);
      p.scale(-1, 1);
    }
    p.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind_ == Kind::told) {
      // A head and shoulders with two waves of speech before the face.
      p.drawEllipse(QRectF(3, 4, 7.5, 7.5));
      // Arc angles are in sixteenths of a degree from three o'clock. 0 to 180 draws just the upper
      // half, the shoulders; the full ellipse would reach y = 26, outside the grid. The waves run
      // from -60 to +60 degrees and so bulge to the right.
      p.drawArc(QRectF(0, 14, 13.5, 12), 0, 180 * 16);
      p.drawArc(QRectF(11, 4.5, 6, 7), -60 * 16, 120 * 16);
      p.drawArc(QRectF(12, 1.5, 10, 13), -60 * 16, 120 * 16);
      return;
    }
    // A virus: a round body with knobbed spikes.
    p.drawEllipse(QRectF(7, 7, 10, 10));
    for (int i = 0; i < 8; ++i) {
      // Each spike starts from the saved transform; without restore() the moves and turns would
      // add up. The line runs from the body's edge at 5 out to 8.5, and the round pen cap turns
      // the point at 10 into a knob.
      p.save();
      p.translate(12, 12);
      p.rotate(45.0 * i);
      p.drawLine(QPointF(0, -5), QPointF(0, -8.5));
      p.drawPoint(QPointF(0, -10));
      p.restore();
    }
  }

 private:
  Kind kind_;
  QColor color_;
};

// The row's mark: a told line speaks, an allergy and a condition have their
// own marks, an alert a dot in its severity's colour.
QWidget* rowMark(const SafetyStripLine& line, const QColor& color) {
  // Tested first, so an allergy the patient told gets the speaking mark rather than the allergy
  // one.
  if (line.saidAt) return new RowMark(RowMark::Kind::told, color);
  if (line.kind == SafetyLineKind::allergy) return new RowMark(RowMark::Kind::allergy, color);
  if (line.kind == SafetyLineKind::condition) return new RowMark(RowMark::Kind::condition, color);
  return new SeverityDot(color, 18);
}

}  // namespace

namespace safety {

QList<SafetyStripLine> conditionLines(const QStringList& boxes, const QList<PatientAlert>& alerts, bool fa) {
  QList<SafetyStripLine> out;
  for (const QString& label : conditionLabels(boxes, alerts, fa))
    out << SafetyStripLine{SafetyLineKind::condition, label, std::nullopt, QString()};
  return out;
}

namespace {

// Latex and anaesthetic reactions are told as conditions but are allergies.
bool allergyCondition(const std::optional<QString>& code) {
  // An absent code equals neither and gives false. lines() asks this twice, to lift such answers
  // into the allergies and to keep them out of the conditions, so a code added here moves in both
  // places.
  return code == u"latex_allergy" || code == u"anesthetic_reaction";
}

}  // namespace

// Prefers the form's label and adds the patient's words only when they say more. With a label
// “Asthma”, the words “since childhood” give “Asthma — since childhood”; a chosen answer, or words
// for the same entity, give “Asthma” alone. Without a code the words stand by themselves.
QString toldConditionText(const ToldSafety& told, bool fa) {
  if (!told.code) return told.text;
  const QString label = IntakeConstants::label(*told.code, fa);
  const QString own = told.chosen ? QString() : told.text;
  if (own.isEmpty() || PatientContextBuilder::sameClinicalEntity(label, own)) return label;
  return label + QStringLiteral(" — ") + own;
}

// Keeps a fixed order: the allergy summary, told allergies, ticked conditions, told conditions,
// then alerts. showPicture() compares the result with the lines on screen, so equal input has to
// give an equal list.
QList<SafetyStripLine> lines(const QList<PatientAlert>& alerts, const QStringList& allergySources, bool fa,
                             const QStringList& boxes, const std::vector<ToldSafety>& told) {
  QList<SafetyStripLine> out;
  if (const auto allergies = allergySummary(alerts, allergySources))
    out << SafetyStripLine{SafetyLineKind::allergy, *allergies, std::nullopt, QString()};
  for (const ToldSafety& t : told) {
    const bool allergy = t.kind == ToldKind::allergy || (t.kind == ToldKind::condition && allergyCondition(t.code));
    if (allergy && !t.safety.allergies.isEmpty())
      out << SafetyStripLine{SafetyLineKind::allergy, t.safety.allergies.join(fa ? u"، " : u", "), t.recordedAt,
                             QString()};
  }
  // The told conditions that follow are kept when their attribute has a gate class, they are not
  // allergies and their code is not ticked. One without a code cannot be matched with a box, so it
  // stays.
  out += conditionLines(boxes, alerts, fa);
  // A safety condition the patient told that the form does not tick, whatever the alerts say.
  for (const ToldSafety& t : told)
    if (t.kind == ToldKind::condition && !InterviewReview::gateClassesOf(t.attribute).empty() &&
        !allergyCondition(t.code) && !(t.code && boxes.contains(*t.code)))
      out << SafetyStripLine{SafetyLineKind::condition, toldConditionText(t, fa), t.recordedAt, QString()};
  // Sorted on a copy, highest rank first; the stable sort leaves alerts of equal severity in the
  // order they came. A label that is blank after trimming makes no line.
  QList<PatientAlert> sorted = alerts;
  std::stable_sort(sorted.begin(), sorted.end(), [](const PatientAlert& x, const PatientAlert& y) {
    return alertSeverityRank(x.severity) > alertSeverityRank(y.severity);
  });
  for (const PatientAlert& a : sorted)
    if (const QString l = a.label.trimmed(); !l.isEmpty())
      out << SafetyStripLine{SafetyLineKind::alert, l, std::nullopt, a.severity};
  return out;
}

QList<SafetyStripLine> pictureLines(const PatientSafetyPicture& picture, bool fa, bool canSeeInterviews) {
  QStringList sources;
  // The intake's own words first, so a wider answer keeps the patient's wording.
  if (picture.intake) {
    const QString answer = picture.intake->allergies.trimmed();
    if (!answer.isEmpty() && !isNoAllergyText(answer)) sources << answer;
  }
  sources += picture.safety.allergies;
  // Without the right to see interviews, lines() gets this empty list, and no line marked as said
  // by the patient is made.
  static const std::vector<ToldSafety> none;
  return lines(picture.alerts, sources, fa, picture.safety.boxes, canSeeInterviews ? picture.safety.told : none);
}

QString summary(const QStringList& texts, bool fa) {
  QStringList kept;
  for (const QString& t : texts)
    if (!t.trimmed().isEmpty()) kept << t;
  return kept.join(fa ? QStringLiteral("؛ ") : QStringLiteral(" · "));
}

QString lineText(const SafetyStripLine& line, bool fa) {
  // The heading is added here and is not part of the stored line. A told allergy reads “Allergies:
  // penicillin (patient said, …)”, with the formatted time inside the brackets.
  QString text = line.kind == SafetyLineKind::allergy
                     ? pick(fa, "Allergies", u"حساسیت‌ها") + QStringLiteral(": ") + line.text
                     : line.text;
  if (line.saidAt)
    text += QStringLiteral(" (") + pick(fa, "patient said, ", u"گفتهٔ بیمار، ") +
            AppDate::formatAtFor(*line.saidAt, fa) + u')';
  return text;
}

// Either side alone is enough: 599 by 900 and 800 by 479 are compact, 600 by 480 is not.
bool compactWindow(const QSize& window) { return window.width() < 600 || window.height() < 480; }

QString severityLabel(const QString& severity, bool fa) {
  if (severity == u"critical") return pick(fa, "Critical", u"بحرانی");
  if (severity == u"info") return pick(fa, "Info", u"اطلاع");
  return pick(fa, "Warning", u"هشدار");
}

}  // namespace safety

// ------------------------------------------------------------------ editor

PatientAlertEditor::PatientAlertEditor(PatientAlertRepository& alerts, QString patientId, QList<PatientAlert> current,
                                       QWidget* parent)
    : QDialog(parent), repo_(alerts), patientId_(std::move(patientId)), alerts_(std::move(current)) {
  // A dialog is a window of its own and does not inherit locale or direction from its parent, so
  // both are copied. The language is read from the parent because the dialog's own locale is not
  // set yet; later methods read it from the dialog.
  const bool fa = AppDate::isFa(parent ? static_cast<QObject*>(parent) : this);
  if (parent) {
    setLocale(parent->locale());
    setLayoutDirection(parent->layoutDirection());
  }
  setWindowTitle(pick(fa, "Manage alerts", u"مدیریت هشدارها"));
  // The captured fa lives in confirm_, not in the coroutine's frame, and is read only before the
  // co_await. Read later, it could be gone, since the editor and confirm_ with it may be destroyed
  // while the question is open.
  confirm_ = [fa](QWidget* parent, QString label, bool critical) -> QCoro::Task<bool> {
    const QString asked = critical ? (fa ? QStringLiteral("هشدار حیاتی «") + label + QStringLiteral("» حذف شود؟")
                                         : QStringLiteral("Remove the critical alert “") + label + QStringLiteral("”?"))
                                   : (fa ? QStringLiteral("هشدار «") + label + QStringLiteral("» حذف شود؟")
                                         : QStringLiteral("Remove the alert “") + label + QStringLiteral("”?"));
    auto* box = new QMessageBox(QMessageBox::Question, QString(), asked, QMessageBox::NoButton, parent);
    box->addButton(pick(fa, "Cancel", u"انصراف"), QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(pick(fa, "Delete", u"حذف"), QMessageBox::AcceptRole);
    co_return co_await runMessageBox(box, yes);
  };
  auto* column = new QVBoxLayout(this);
  auto* title = new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink);
  column->addWidget(title);
  auto* listBox = new QWidget;
  list_ = new QVBoxLayout(listBox);
  list_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(listBox);
  QWidget* rule = dividerLine(Qt::Horizontal);
  column->addWidget(rule);
  label_ = new QLineEdit;
  label_->setPlaceholderText(pick(fa, "Alert", u"هشدار"));
  label_->setAccessibleName(label_->placeholderText());
  column->addWidget(label_);
  error_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::danger);
  error_->hide();
  column->addWidget(error_);
  connect(label_, &QLineEdit::textEdited, this, [this] { error_->hide(); });
  connect(label_, &QLineEdit::returnPressed, this, &PatientAlertEditor::add);
  severity_ = new QComboBox;
  severity_->setAccessibleName(pick(fa, "Severity", u"شدت"));
  // The item's text is translated, while its data is the raw code that add() saves. The order
  // matters to the statement after the loop, where index 1 presets “warning”.
  for (const char* s : {"critical", "warning", "info"})
    severity_->addItem(safety::severityLabel(QString::fromLatin1(s), fa), QString::fromLatin1(s));
  severity_->setCurrentIndex(1);
  column->addWidget(severity_);
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, pick(fa, "Add alert", u"افزودن هشدار"), [this] { add(); }, AppIconKind::add);
  column->addWidget(add_);
  column->addStretch(1);
  rebuildList();
  resize(420, 420);
}

QString PatientAlertEditor::errorText() const { return error_->isVisible() ? error_->text() : QString(); }

void PatientAlertEditor::setBusy(bool busy) {
  // Disabling the button does not stop the Return key in the text field, which also calls add();
  // that is why add() tests busy_.
  busy_ = busy;
  add_->setEnabled(!busy);
}

// Rows are not updated singly: code that changes alerts_ calls this afterwards, or the screen
// keeps the old list.
void PatientAlertEditor::rebuildList() {
  const bool fa = AppDate::isFa(this);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  clearLayout(list_);
  for (const PatientAlert& a : alerts_) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    h->addWidget(new SeverityDot(severityColor(a.severity, colors)));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new ThemedLabel(a.label, &OrvaneText::body, &OrvaneColors::ink));
    texts->addWidget(
        new ThemedLabel(safety::severityLabel(a.severity, fa), &OrvaneText::small, &OrvaneColors::inkSoft));
    h->addLayout(texts, 1);
    // The id is captured by value because alerts_ can change while the row lives, which could
    // leave a reference to its element dangling.
    auto* del = new IconButton(
        AppIconKind::deleteOutline, [this, id = a.id] { remove(id); }, pick(fa, "Delete", u"حذف"));
    del->setObjectName(QStringLiteral("delete-") + a.id);
    h->addWidget(del);
    list_->addWidget(row);
  }
}

void PatientAlertEditor::add() {
  const QString text = label_->text().trimmed();
  if (text.isEmpty() || busy_) return;
  // Both sides are folded the same way before they are compared. Severity plays no part, so the
  // same words are refused under another severity too. The check precedes setBusy(), as an early
  // return here would never release it.
  const QString folded = normalizeSearchText(text);
  for (const PatientAlert& a : alerts_)
    if (normalizeSearchText(a.label) == folded) {
      error_->setText(
          pick(AppDate::isFa(this), "That alert is already on the list.", u"این هشدار از قبل در فهرست هست."));
      error_->show();
      return;
    }
  setBusy(true);
  startDetached(addNow(PatientAlert{newUuid(), patientId_, text, severity_->currentData().toString(), DateTime::now()}),
                kSafetyStripTag, QStringLiteral("add an alert"));
}

// Takes the alert by value, since the coroutine needs it after add() has returned. The list
// changes only after the save: if that throws, the typed text and the list stay as they were for
// another try.
QCoro::Task<> PatientAlertEditor::addNow(PatientAlert alert) {
  QPointer<PatientAlertEditor> self(this);
  try {
    co_await repo_.saveAlert(alert);
    if (!self) co_return;
    label_->clear();
    alerts_.append(alert);
    rebuildList();
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (self) setBusy(false);
}

void PatientAlertEditor::remove(const QString& id) {
  const auto it = std::find_if(alerts_.begin(), alerts_.end(), [&](const PatientAlert& a) { return a.id == id; });
  if (it == alerts_.end()) return;
  // A warning staff must not miss is never gone by one stray click.
  startDetached(confirmRemove(*it), kSafetyStripTag, QStringLiteral("remove an alert"));
}

QCoro::Task<> PatientAlertEditor::confirmRemove(PatientAlert alert) {
  QPointer<PatientAlertEditor> self(this);
  // An unset confirm_ counts as a no, so nothing is deleted without an answer. The editor can be
  // closed during the question, hence the test of self before removeNow().
  const bool yes = confirm_ && co_await confirm_(this, alert.label, alert.severity == u"critical");
  if (!self || !yes) co_return;
  co_await removeNow(alert);
}

QCoro::Task<> PatientAlertEditor::removeNow(PatientAlert alert) {
  QPointer<PatientAlertEditor> self(this);
  try {
    co_await repo_.deleteAlert(alert.id);
    if (!self) co_return;
    alerts_.removeIf([&](const PatientAlert& a) { return a.id == alert.id; });
    rebuildList();
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    // Leaves before the notice, so Undo is not offered for a removal that threw.
    co_return;
  }
  if (!self) co_return;
  const bool fa = AppDate::isFa(this);
  showAppNotice(this,
                fa ? QStringLiteral("هشدار «") + alert.label + QStringLiteral("» حذف شد")
                   : QStringLiteral("Alert “") + alert.label + QStringLiteral("” removed"),
                NoticeAction{pick(fa, "Undo", u"واگرد"),
                             [self, alert] {
                               // If the dialog is gone when Undo is pressed, nothing happens. The
                               // captured alert supplies the id to restore.
                               if (self)
                                 startDetached(self->restore(alert), kSafetyStripTag,
                                               QStringLiteral("undo an alert's removal"));
                             }},
                std::nullopt, 8000);
}

QCoro::Task<> PatientAlertEditor::restore(PatientAlert alert) {
  QPointer<PatientAlertEditor> self(this);
  try {
    // The alert as it stands now comes back, with what another desk changed of it.
    const bool back = co_await repo_.restoreAlert(alert.id);
    if (!self || !back) co_return;
    // Avoids a second row when the alert is already listed, as after a repeated undo. Appending
    // puts it last, so the list is sorted by severity again, with equals keeping their order.
    if (std::none_of(alerts_.begin(), alerts_.end(), [&](const PatientAlert& a) { return a.id == alert.id; })) {
      alerts_.append(alert);
      std::stable_sort(alerts_.begin(), alerts_.end(), [](const PatientAlert& a, const PatientAlert& b) {
        return alertSeverityRank(a.severity) > alertSeverityRank(b.severity);
      });
    }
    rebuildList();
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
}

// ------------------------------------------------------------------ strip

PatientSafetyStrip::PatientSafetyStrip(PatientAlertRepository& alerts, QString patientId, bool offerAdd,
                                       const PatientSafetyStreams* pictures, QWidget* parent)
    : QWidget(parent), repo_(alerts), patientId_(std::move(patientId)), offerAdd_(offerAdd), pictures_(pictures) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  // Who may read what the patient told can change while the strip is shown.
  if (Access* access = pictures_ ? pictures_->access() : nullptr)
    connect(access, &Access::revisionChanged, this, [this] {
      if (loaded_) render();
    });
  watch();
}

PatientSafetyStrip::~PatientSafetyStrip() = default;

void PatientSafetyStrip::watch() {
  // Remembered so that changeEvent() can tell whether the stream was opened in another language.
  streamFa_ = AppDate::isFa(this);
  // The old stream goes first, so none of its pictures lands after the new one's.
  stream_.reset();
  stream_ = pictures_ ? pictures_->open(patientId_, streamFa_) : alertSafetyStream(repo_, patientId_, streamFa_);
  // Connected before listen(), or a picture sent straight away would be lost. stream_ has to be
  // set by then as well, because render() asks it which sources exist.
  connect(stream_.get(), &PatientSafetyStream::picture, this, &PatientSafetyStrip::showPicture);
  stream_->listen();
}

void PatientSafetyStrip::showPicture(const PatientSafetyPicture& picture) {
  const bool unread = !picture.safety.recordsRead;
  // Compares what would be drawn, not the raw pictures; lines_ comes from the last render().
  // picture_ is replaced even when nothing is redrawn, so manage() hands the editor the latest
  // alerts.
  const bool same =
      loaded_ && unread == unread_ && safety::pictureLines(picture, AppDate::isFa(this), canSeeInterviews()) == lines_;
  // A source in error keeps its last value in the picture, so what was read
  // before stays beside the warning.
  picture_ = picture;
  unread_ = unread;
  loaded_ = true;
  // Every change of the patient's row brings a picture; an unchanged one is not redrawn.
  if (!same) render();
}

// With no streams or no access object the answer is no, so told answers stay hidden unless the
// right is confirmed.
bool PatientSafetyStrip::canSeeInterviews() const {
  const Access* access = pictures_ ? pictures_->access() : nullptr;
  return access && access->canSee(u"interviews.report");
}

QString PatientSafetyStrip::sourcesNote(bool fa) const {
  if (!stream_->hasIntake())
    return pick(
        fa, "Intake form and interview answers: not available on this device.",
        u"پاسخ‌های فرم پذیرش و مصاحبه: روی این دستگاه در دسترس نیست.");
  if (!stream_->hasInterviews())
    return pick(fa, "Interview answers: not available on this device.",
                u"پاسخ‌های مصاحبه: روی این دستگاه در دسترس نیست.");
  return QString();
}

QString PatientSafetyStrip::failureText() const { return failure_ ? failure_->text() : QString(); }

// open() returns at once, so the editor has to delete itself on closing. It starts with an empty
// list while no picture has come.
void PatientSafetyStrip::manage() {
  auto* editor = new PatientAlertEditor(repo_, patientId_, picture_ ? picture_->alerts : QList<PatientAlert>(), this);
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor->open();
  Q_EMIT editorOpened(editor);
}

void PatientSafetyStrip::setAllowCompact(bool allow) {
  allowCompact_ = allow;
  if (loaded_) render();
}

bool PatientSafetyStrip::compactNow() const { return allowCompact_ && safety::compactWindow(window()->size()); }

void PatientSafetyStrip::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The form follows the window's size, so watch the window this strip is in now.
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
  }
  if (loaded_ && compactNow() != shownCompact_) render();
}

void PatientSafetyStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The app changes its language in place; the picture's condition names follow it.
  if (event->type() != QEvent::LocaleChange) return;
  // The reopened stream may deliver its picture later; until then the render() that follows
  // redraws the strip's own texts from the current one. A locale change within the same language
  // leaves the stream alone.
  if (stream_ && AppDate::isFa(this) != streamFa_) watch();
  if (loaded_) render();
}

bool PatientSafetyStrip::eventFilter(QObject* watched, QEvent* event) {
  // Redraws only when the size crosses the compact limit, so dragging a window edge does not
  // rebuild the body at every step. The event is passed on, not consumed.
  if (watched == watchedWindow_ && event->type() == QEvent::Resize && loaded_ && compactNow() != shownCompact_)
    render();
  return QWidget::eventFilter(watched, event);
}

// Needs picture_ to be set, which is why callers outside the body test loaded_ first. It ends in
// one of four forms: the folded line, the full card, the add button or nothing.
void PatientSafetyStrip::render() {
  if (body_) {
    // render() can run inside a click on a button of this very body, as with “Show less”; deleting
    // the body at once would destroy the sender in the middle of its signal. hide() takes it off
    // the screen until the event loop deletes it.
    body_->hide();
    body_->deleteLater();
  }
  // These pointers lead into the old body and are cleared before the new one is built;
  // failureText() and the note at the end rely on null meaning absent.
  body_ = nullptr;
  failure_ = nullptr;
  addButton_ = nullptr;
  manageButton_ = nullptr;
  line_ = nullptr;
  showLess_ = nullptr;
  shownCompact_ = compactNow();
  const bool fa = AppDate::isFa(this);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  lines_ = safety::pictureLines(*picture_, fa, canSeeInterviews());
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(6);
  if (unread_) {
    failure_ =
        new ThemedLabel(pick(fa, "The medical alerts could not be read; check the patient's file before treating.",
                             u"هشدارهای پزشکی خوانده نشد؛ پیش از درمان پروندهٔ بیمار را بررسی کنید."),
                        &OrvaneText::bodyStrong, &OrvaneColors::dangerDeep);
    failure_->setWordWrap(true);
    col->addWidget(failure_);
  }
  // A failed read is never folded away: the warning keeps the full card.
  if (shownCompact_ && !expanded_ && !lines_.isEmpty() && !unread_) {
    QStringList texts;
    for (const SafetyStripLine& line : lines_) texts.append(safety::lineText(line, fa));
    // failure_ cannot dangle here: it is made only when unread_ is set, which this branch
    // excludes. col dies with inner, so nothing further down may use it in this case.
    delete inner;
    line_ = new SafetyLineButton;
    line_->setTexts(texts);
    connect(line_, &QAbstractButton::clicked, this, [this] {
      // Stays set through later renders, so a new picture or a resize does not fold the card
      // again; “Show less” resets it.
      expanded_ = true;
      render();
    });
    body_ = line_;
  } else if (!lines_.isEmpty() || unread_) {
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIconKind::errorOutline, 18, c.danger, devicePixelRatioF()));
    head->addWidget(icon);
    head->addWidget(
        new ThemedLabel(pick(fa, "Medical alerts", u"هشدارهای پزشکی"), &OrvaneText::bodyStrong, &OrvaneColors::ink), 1);
    manageButton_ = new IconButton(
        AppIconKind::edit, [this] { manage(); }, pick(fa, "Manage alerts", u"مدیریت هشدارها"));
    head->addWidget(manageButton_);
    // Index 0 puts the heading above the failure warning, which is already in the column.
    col->insertLayout(0, head);
    for (const SafetyStripLine& line : lines_) {
      const QColor color = line.kind == SafetyLineKind::alert ? severityColor(line.severity, c) : c.danger;
      auto* row = new QWidget;
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(8, 4, 8, 4);
      h->addWidget(rowMark(line, color), 0, Qt::AlignTop);
      auto* text = new QLabel(safety::lineText(line, fa));
      text->setWordWrap(true);
      h->addWidget(text, 1);
      auto* box = new AppCard(row, {0, 0, 0, 0}, {}, QColor(color.red(), color.green(), color.blue(), 24));
      box->setBorderColor(QColor(color.red(), color.green(), color.blue(), 90));
      box->setRadius(8);
      col->addWidget(box);
    }
    auto* card = new AppCard(inner, {12, 12, 12, 12}, {}, c.dangerTint);
    card->setBorderColor(QColor(c.danger.red(), c.danger.green(), c.danger.blue(), 80));
    body_ = card;
    // The way back is offered only where folding is possible: in a compact window, with the alerts
    // read.
    if (shownCompact_ && expanded_ && !unread_) {
      auto* opened = new QWidget;
      auto* v = new QVBoxLayout(opened);
      v->setContentsMargins(0, 0, 0, 0);
      v->setSpacing(2);
      v->addWidget(card);
      showLess_ = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, "Show less", u"نمایش کمتر"), [this] {
        expanded_ = false;
        render();
      });
      v->addWidget(showLess_, 0, Qt::AlignTrailing);
      body_ = opened;
    }
  } else if (offerAdd_) {
    addButton_ = new OrvaneButton(
        OrvaneButton::Variant::text, pick(fa, "Add alert", u"افزودن هشدار"), [this] { manage(); }, AppIconKind::add);
    auto* row = new QHBoxLayout;
    row->addWidget(addButton_);
    row->addStretch();
    col->addLayout(row);
    body_ = inner;
  } else {
    delete inner;
  }
  // A source this device lacks is said rather than looking complete.
  if (const QString missing = sourcesNote(fa); body_ && !line_ && !missing.isEmpty()) {
    // The condition above also protects col, which was deleted with inner for the folded line and
    // for the empty strip. In the full card the note lands inside the card, since col is the
    // layout of its content.
    auto* note = new ThemedLabel(missing, &OrvaneText::small, &OrvaneColors::inkMuted);
    note->setWordWrap(true);
    col->addWidget(note);
  }
  if (body_) column_->addWidget(body_);
}

}  // namespace qiv

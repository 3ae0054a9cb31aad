/*
 * Shows one visit's status and answer as two groups of chips and hands the chosen one back to the
 * awaiting caller. A click goes through choose(), which pops the sheet with a small map;
 * showBoardStatusSheet waits for that map and turns it into a BoardStatusChoice, or into nothing
 * when the map holds no value. The two ends share only the keys "isVisit" and "value", so both
 * must change together. Nothing here writes to the store.
 */
#include "presentation/features/board/board_status_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/money_context.h"
#include "data/session/clinic_config.h"
#include "domain/appointments/confirmation_status.h"
#include "domain/entities/status_codes.h"
#include "presentation/features/board/board_card.h"
#include "presentation/features/calendar/booking_check_dialogs.h"
#include "presentation/shared/visits/visit_status_visuals.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractButton>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString sheetPick(bool fa, const char16_t* en, const char16_t* faText) { return QString::fromUtf16(fa ? faText : en); }

// A choice chip: an icon in its colour and a label, filled when selected.
class BoardChoiceChip : public QAbstractButton {
 public:
  // The label doubles as the accessible name, since the chip paints itself. The selected state is
  // set once here from the visit the sheet was opened on.
  BoardChoiceChip(AppIconKind icon, QColor color, const QString& label, bool selected, QWidget* parent = nullptr)
      : QAbstractButton(parent), icon_(icon), color_(color) {
    setText(label);
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
  }
  // The sum mirrors paintEvent: 12 before the icon, 18 for it, 6 between, then the text and 14 + 4
  // to spare. A label 50 wide gives 104 by 36. Changing the icon size or the gap there means
  // changing it here too.
  QSize sizeHint() const override {
    return {QFontMetrics(OrvaneThemeX::font(this, &OrvaneText::small)).horizontalAdvance(text()) + 12 + 18 + 6 + 14 + 4,
            36};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // AlignLeading below follows the painter's direction, not the widget's, so it has to be handed
    // over or Persian labels would start at the left.
    p.setLayoutDirection(layoutDirection());
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(isChecked() ? c.brand : c.lineStrong, isChecked() ? 1.5 : 1));
    p.setBrush(isChecked() ? c.brandTint : (underMouse() ? c.hover : c.surface));
    p.drawRoundedRect(box, 10, 10);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRect inner = rect().adjusted(12, 0, -12, 0);
    paintAppIcon(p, icon_, QRectF(rtl ? inner.right() - 18 : inner.left(), (height() - 18) / 2.0, 18, 18), color_);
    p.setFont(OrvaneThemeX::font(this, &OrvaneText::small));
    p.setPen(isChecked() ? c.brandOnTint : c.ink);
    // The 24 kept free is the icon's 18 plus the gap of 6, taken from the right in a right-to-left
    // layout and from the left otherwise.
    p.drawText(inner.adjusted(rtl ? 0 : 24, 0, rtl ? -24 : 0, 0), Qt::AlignVCenter | Qt::AlignLeading, text());
  }

 private:
  AppIconKind icon_;
  QColor color_;
};

// Falls back to the patient id when the visit carries no patient record. Trimming removes the
// space left over when one of the two names is empty.
QString displayName(const Appointment& a) {
  if (!a.patient) return a.patientId;
  return (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
}

}  // namespace

// The order is the order of the chips. Each code is also the key under which visitChip finds its
// chip and the value handed back when it is chosen.
const QStringList& BoardStatusSheet::visitChoices() {
  static const QStringList list{"scheduled", "confirmed",   "arrived", "in_chair",
                                "completed", "checked_out", "no_show", "cancelled"};
  return list;
}

const QStringList& BoardStatusSheet::answerChoices() {
  static const QStringList list{"unconfirmed", "sent", "confirmed", "declined", "left_message"};
  return list;
}

// Builds everything once from the given visit; later changes to that visit do not reach an open
// sheet.
BoardStatusSheet::BoardStatusSheet(const Appointment& appointment, std::optional<QString> statusBy, GlassSheet* sheet,
                                   QWidget* parent)
    : QWidget(parent), sheet_(sheet) {
  setObjectName(QStringLiteral("boardStatusSheet"));
  // While it is being built the widget may have no parent, as in showBoardStatusSheet, so language
  // and colours are looked up through the sheet when there is one.
  QWidget* context = sheet ? static_cast<QWidget*>(sheet) : this;
  const bool fa = AppDate::isFa(context);
  const MoneyContext digits(fa);
  const QString s = VisitStatus::normalize(appointment.visitStatus);
  // The selected answer is worked out from the stored answer together with the visit status. The
  // page compares a choice with the same effective value, so picking the selected chip again
  // writes nothing.
  const QString a = ConfirmationStatus::effective(appointment.confirmationStatus, appointment.visitStatus);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 4, 20, 20);
  column->setSpacing(10);
  summary_ =
      digits.joinParts({displayName(appointment),
                        QLocale(fa ? QLocale::Persian : QLocale::English, fa ? QLocale::Iran : QLocale::UnitedStates)
                            .toString(ClinicClock::timeOf(appointment.startTime), QLocale::ShortFormat),
                        ClinicConfig::instance().chairLabel(appointment.operatoryId, fa)});
  auto* summary = new ThemedLabel(summary_, &OrvaneText::small, &OrvaneColors::inkMuted);
  summary->setWordWrap(true);
  column->addWidget(summary);
  // Needs all three: a status other than scheduled, a recorded marker on the visit, and wording
  // for that marker from the caller.
  if (s != VisitStatus::scheduled && appointment.statusBy && statusBy) {
    byLine_ = VisitStatusVisuals::label(fa, s) + sheetPick(fa, u": marked ", u": ثبت ") + *statusBy;
    auto* by = new ThemedLabel(byLine_, &OrvaneText::micro, &OrvaneColors::inkMuted);
    by->setObjectName(QStringLiteral("board-status:by"));
    column->addWidget(by);
  }
  auto group = [&](const QString& heading, const QStringList& codes, bool visit) {
    auto* title = new ThemedLabel(heading, &OrvaneText::bodyStrong, &OrvaneColors::ink);
    title->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title);
    auto* host = new QWidget;
    auto* wrap = new WrapLayout(host, 8, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const QString& code : codes) {
      QAbstractButton* chip =
          visit ? static_cast<QAbstractButton*>(new BoardChoiceChip(VisitStatusVisuals::icon(code),
                                                                    VisitStatusVisuals::color(context, code),
                                                                    VisitStatusVisuals::label(fa, code), code == s))
                : new BoardChoiceChip(boardAnswerIcon(code), VisitStatusVisuals::confirmationColor(context, code),
                                      boardAnswerLabel(fa, code), code == a);
      // The code "confirmed" is in both lists, so the prefix keeps the two object names apart, and
      // two maps keep the chips apart.
      chip->setObjectName((visit ? QStringLiteral("visit:") : QStringLiteral("answer:")) + code);
      // The code is captured by copy, because the click comes long after this loop and the
      // constructor have ended.
      connect(chip, &QAbstractButton::clicked, this, [this, visit, code] { choose({visit, code}); });
      wrap->addWidget(chip);
      (visit ? visit_ : answer_).insert(code, chip);
    }
    column->addWidget(host);
  };
  group(sheetPick(fa, u"Visit status", u"وضعیت ویزیت"), visitChoices(), true);
  group(sheetPick(fa, u"Patient's answer", u"پاسخ بیمار"), answerChoices(), false);
  column->addStretch(1);
}

// Gives null for a code that has no chip, as does answerChip.
QAbstractButton* BoardStatusSheet::visitChip(const QString& status) const { return visit_.value(status); }
QAbstractButton* BoardStatusSheet::answerChip(const QString& answer) const { return answer_.value(answer); }
QString BoardStatusSheet::summary() const { return summary_; }
QString BoardStatusSheet::byLine() const { return byLine_; }

void BoardStatusSheet::choose(const BoardStatusChoice& choice) {
  // Without a sheet there is nothing to close and nobody waiting for the choice.
  if (!sheet_) return;
  sheet_->pop(QVariantMap{{QStringLiteral("isVisit"), choice.isVisit}, {QStringLiteral("value"), choice.value}});
}

// The visit and the wording are taken by value, so they live in the coroutine while it waits; the
// builder holds copies of its own.
QCoro::Task<std::optional<BoardStatusChoice>> showBoardStatusSheet(QWidget* context, Appointment appointment,
                                                                   std::optional<QString> statusBy) {
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  const QVariant result = co_await showGlassModalSheet(
      context,
      [appointment, statusBy](GlassSheet* sheet) -> QWidget* {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("boardStatusScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new BoardStatusSheet(appointment, statusBy, sheet);
        scroll->setWidget(content);
        // Content 400 high asks for 408, while content 700 high is held at 560 and scrolls.
        scroll->setMinimumHeight(std::min(560, content->sizeHint().height() + 8));
        return scroll;
      },
      options);
  const QVariantMap map = result.toMap();
  // A result that is not a map converts to an empty one, so it ends here too.
  if (!map.contains(QStringLiteral("value"))) co_return std::nullopt;
  co_return BoardStatusChoice{map.value(QStringLiteral("isVisit")).toBool(),
                              map.value(QStringLiteral("value")).toString()};
}

// The name sits between the characters U+2068 and U+2069, which isolate its direction, so a Latin
// name does not reorder the Persian sentence around it, nor a Persian name the English one.
QCoro::Task<bool> confirmDeclinedCheckIn(QWidget* context, QString patientName) {
  const bool fa = AppDate::isFa(context);
  co_return co_await confirmScheduleQuestion(
      context, QStringLiteral("board-declined"),
      sheetPick(fa, u"The patient said they can't come", u"بیمار گفته نمی‌تواند بیاید"),
      QString(QChar(0x2068)) + patientName + QChar(0x2069) +
          sheetPick(
              fa, u" answered that they can't make this visit. Check them in anyway?",
              u" پاسخ داده که نمی‌تواند به این نوبت بیاید. با این حال پذیرش شود؟"),
      sheetPick(fa, u"Check in anyway", u"پذیرش بیمار"));
}

}  // namespace qiv

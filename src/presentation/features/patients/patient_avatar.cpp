/*
 * Paints a tinted circle with initials and lays a round R2Image child over it once a photo
 * reference is found. The constructor and setPatient lead to resolve, which hides the earlier
 * image and starts the resolver as a detached coroutine. When the lookup ends, only the newest one
 * may touch reference_ and image_, and referenceChanged then fires whether or not a photo was
 * found.
 */
#include "presentation/features/patients/patient_avatar.h"

#include "core/utils/detached_task.h"
#include "data/patients/patient_photo.h"
#include "uikit/remote/r2_image.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QPainter>
#include <QPointer>

namespace qiv {

PatientAvatar::Resolver PatientAvatar::storedReference() {
  return [](QString, std::optional<QString> key, std::optional<QString> url) -> QCoro::Task<std::optional<QString>> {
    co_return PatientPhoto::storedRef(key, url);
  };
}

PatientAvatar::PatientAvatar(QString patientId, QString initials, std::optional<QString> photoKey,
                             std::optional<QString> photoUrl, int radius, Resolver resolver, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      initials_(std::move(initials)),
      photoKey_(std::move(photoKey)),
      photoUrl_(std::move(photoUrl)),
      radius_(radius),
      resolver_(std::move(resolver)) {
  setFixedSize(2 * radius_, 2 * radius_);
  // Decorative: the name next to it says who it is.
  setAccessibleName(QString());
  resolve();
}

void PatientAvatar::setPatient(QString patientId, QString initials, std::optional<QString> photoKey,
                               std::optional<QString> photoUrl) {
  initials_ = std::move(initials);
  // Compared before the moves below overwrite the old values. New initials alone only repaint, so
  // a caller may pass them on every keystroke without starting a lookup.
  const bool changed = patientId != patientId_ || photoKey != photoKey_ || photoUrl != photoUrl_;
  patientId_ = std::move(patientId);
  photoKey_ = std::move(photoKey);
  photoUrl_ = std::move(photoUrl);
  if (changed) resolve();
  update();
}

void PatientAvatar::setColors(std::optional<QColor> background, std::optional<QColor> foreground) {
  background_ = background;
  foreground_ = foreground;
  update();
}

void PatientAvatar::resolve() {
  const quint64 sequence = ++sequence_;
  reference_.reset();
  if (image_) image_->hide();
  // The coroutine lambda captures nothing: its parameters live in the coroutine frame, while
  // captures would die with the temporary lambda at the first suspension.
  startDetached(
      [](QPointer<PatientAvatar> self, quint64 sequence, QCoro::Task<std::optional<QString>> task) -> QCoro::Task<> {
        std::optional<QString> found;
        try {
          found = co_await std::move(task);
        } catch (...) {
          // No photo: the initials stay.
        }
        // Two quick changes of patient start lookups 1 and 2; if 1 ends last, it finds sequence_
        // at 2 and leaves without a signal.
        if (!self || sequence != self->sequence_) co_return;
        // An empty reference counts as none, so the initials stay uncovered.
        if (found && found->isEmpty()) found.reset();
        self->reference_ = found;
        if (found) {
          if (!self->image_) {
            self->image_ = new R2Image(found, R2Image::Fit::cover, 2 * self->radius_, 2 * self->radius_, self);
            self->image_->setGeometry(self->rect());
            self->image_->setMask(QRegion(self->rect(), QRegion::Ellipse));
          } else {
            self->image_->setReference(found);
          }
          self->image_->show();
        }
        Q_EMIT self->referenceChanged();
      }(this, sequence, resolver_(patientId_, photoKey_, photoUrl_)),
      QStringLiteral("PatientAvatar"), QStringLiteral("find the photo"));
}

void PatientAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  // The brand's tint, as in the patient rows, so that initials read in either theme.
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QColor bg = background_.value_or(c.brandTint);
  const QColor fg = foreground_.value_or(c.brandOnTint);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawEllipse(rect());
  QFont f = font();
  f.setWeight(QFont::Bold);
  // A radius of 48 gives 38 px. The lower bound matters because Qt rejects a pixel size of zero.
  f.setPixelSize(qMax(1, int(0.8 * radius_)));
  p.setFont(f);
  p.setPen(fg);
  p.drawText(rect(), Qt::AlignCenter, initials_);
}

}  // namespace qiv

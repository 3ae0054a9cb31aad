/*
 * Fills the type and provider boxes of the booking form when the clinic's lists arrive. loadTypes
 * and loadProviders store what they fetched in the page, then call fillTypes and fillProviders,
 * which rebuild their box from the page's fields. The choice itself lives in typeCode_ and
 * providerId_, so a rebuild does not lose it. A current type, or the edited visit's provider, that
 * is no longer offered gets a marked line of its own. resourceOf reads the same provider fields to
 * name what a clash is about.
 */
#include "presentation/features/calendar/appointment_form_page.h"

#include "core/utils/app_logger.h"
#include "core/utils/text_helpers.h"
#include "domain/appointments/appointment_types.h"

#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace qiv {

namespace {

const QString kFormChoicesTag = QStringLiteral("AppointmentFormPage");

}  // namespace

// The visit types and providers the booking form offers, as the clinic's lists load.
void AppointmentFormPage::fillTypes() {
  type_->clear();
  // The empty line exists only while no type is chosen, and comes first so that index 0 below
  // selects it.
  if (!typeCode_) type_->addItem(pick(fa_, u"Not set", u"تعیین نشده"));
  bool found = false;
  for (const AppointmentType& t : types_) {
    if (!t.active) continue;
    QPixmap dot(9, 9);
    dot.fill(Qt::transparent);
    QPainter p(&dot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(t.color));
    p.drawEllipse(QRectF(0, 0, 9, 9));
    // Painting has to end before the pixmap is copied into the icon.
    p.end();
    type_->addItem(QIcon(dot), t.name(fa_), t.code);
    found |= typeCode_ == t.code;
  }
  // The current type is inactive or no longer in the list. Its name is taken from the inactive
  // types, or else the bare code is shown, so that the form does not silently switch to another
  // type.
  if (typeCode_ && !found) {
    QString name = *typeCode_;
    for (const AppointmentType& t : types_)
      if (t.code == *typeCode_) name = t.name(fa_);
    type_->addItem(name + (fa_ ? QStringLiteral(" (پنهان)") : QStringLiteral(" (hidden)")), *typeCode_);
  }
  type_->setCurrentIndex(typeCode_ ? type_->findData(*typeCode_) : 0);
  // The count includes inactive types: code "exam" among five types gives "type-exam-5", and no
  // code gives "type--5".
  type_->setProperty("key", QStringLiteral("type-%1-%2").arg(typeCode_.value_or(QString())).arg(types_.size()));
}

QCoro::Task<> AppointmentFormPage::loadTypes() {
  if (!services_.types) co_return;
  QPointer<AppointmentFormPage> self(this);
  QList<AppointmentType> loaded;
  try {
    loaded = co_await services_.types();
  } catch (const std::exception& e) {
    AppLogger::failure(kFormChoicesTag, QStringLiteral("loading the visit types"), e);
    co_return;
  }
  // The page can be destroyed or closed while the list loads; in both cases the result is dropped.
  if (!self || self->closed_) co_return;
  types_ = std::move(loaded);
  // A default is proposed only for a new booking without a type, and only from the active ones; an
  // edited visit without a type stays that way.
  if (!editing() && !typeCode_) {
    QList<AppointmentType> active;
    for (const AppointmentType& t : types_)
      if (t.active) active << t;
    if (auto chosen = defaultTypeFor(active, defaultKindForBooking(inputs_.planId, inputs_.kind)))
      typeCode_ = chosen->code;
  }
  fillTypes();
}

QCoro::Task<> AppointmentFormPage::loadProviders() {
  if (!services_.providers) co_return;
  QPointer<AppointmentFormPage> self(this);
  try {
    QList<Provider> active = co_await services_.providers(true);
    if (!self || closed_) co_return;
    activeProviders_ = active;
    const auto& old = inputs_.existing;
    const bool listed = std::any_of(active.begin(), active.end(),
                                    [this](const Provider& p) { return providerId_ && p.id == *providerId_; });
    // The full list is fetched only when the edited visit has a provider and the current choice is
    // not among the active ones. An id found in neither list is marked as missing.
    if (old && old->providerId && !listed) {
      const QList<Provider> all = co_await services_.providers(false);
      if (!self || closed_) co_return;
      for (const Provider& p : all)
        if (p.id == *old->providerId) inactiveProvider_ = p;
      providerMissing_ = !inactiveProvider_;
    }
  } catch (const std::exception& e) {
    AppLogger::failure(kFormChoicesTag, QStringLiteral("loading the providers"), e);
    if (!self) co_return;
  }
  const bool known = std::any_of(activeProviders_.begin(), activeProviders_.end(),
                                 [this](const Provider& p) { return providerId_ && p.id == *providerId_; });
  // A preset provider who is not active is dropped for a new booking, while the one the edited
  // visit already has is kept.
  if (providerId_ && !known && !(inputs_.existing && inputs_.existing->providerId == providerId_)) providerId_.reset();
  fillProviders();
}

void AppointmentFormPage::fillProviders() {
  provider_->clear();
  const bool show = !activeProviders_.isEmpty() || inactiveProvider_ || providerMissing_;
  provider_->parentWidget()->setVisible(show);
  if (!show) return;
  provider_->addItem(pick(fa_, u"No provider", u"بدون درمانگر"));
  for (const Provider& p : activeProviders_) provider_->addItem(p.displayName(), p.id);
  if (inactiveProvider_)
    provider_->addItem(
        inactiveProvider_->displayName() + (fa_ ? QStringLiteral(" (غیرفعال)") : QStringLiteral(" (inactive)")),
        inactiveProvider_->id);
  else if (providerMissing_ && inputs_.existing && inputs_.existing->providerId)
    provider_->addItem(pick(fa_, u"Unknown provider", u"درمانگر نامشخص"), *inputs_.existing->providerId);
  // findData gives -1 for an id without a line; max turns that into 0, the "No provider" line.
  provider_->setCurrentIndex(providerId_ ? std::max(0, provider_->findData(*providerId_)) : 0);
}

// A clash over the chair gives the chair's id, one over the provider gives a display name. The
// result is empty when the clash has no provider or the id is not among those loaded.
QString AppointmentFormPage::resourceOf(const AppointmentClash& clash) const {
  if (!clash.byProvider) return clash.appointment.operatoryId;
  const auto& id = clash.appointment.providerId;
  if (!id) return {};
  for (const Provider& p : activeProviders_)
    if (p.id == *id) return p.displayName();
  if (inactiveProvider_ && inactiveProvider_->id == *id) return inactiveProvider_->displayName();
  return {};
}

}  // namespace qiv

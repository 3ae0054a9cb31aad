/*
 * Implements the linear and composed text scalers and the function that combines a platform scaler
 * with the user's factor.
 */
#include "uikit/theme/text_scaler.h"

#include <algorithm>

namespace qiv {

QString LinearTextScaler::toString() const {
  return factor_ == 1.0 ? QStringLiteral("no scaling") : QStringLiteral("linear (%1x)").arg(factor_);
}

// Scalers of different classes are unequal even when they give the same sizes.
bool LinearTextScaler::equals(const TextScaler& other) const {
  const auto* o = dynamic_cast<const LinearTextScaler*>(&other);
  return o && o->factor_ == factor_;
}

double ComposedTextScaler::scale(double fontSize) const {
  const double b = base_ ? base_->scale(fontSize) : fontSize;
  const double v = b * factor_;
  // For size 10 and a base of 1.5, b is 15 and the range 8.5 to 20: factor 2 gives 30, cut to 20,
  // and factor 0.5 gives 7.5, raised to 8.5. Since b lies within the bounds, they cannot cross.
  return std::clamp(v, std::min(b, 0.85 * fontSize), std::max(b, 2 * fontSize));
}

QString ComposedTextScaler::toString() const {
  return (base_ ? base_->toString() : QStringLiteral("no scaling")) + QStringLiteral(" × ") + QString::number(factor_);
}

bool ComposedTextScaler::equals(const TextScaler& other) const {
  const auto* o = dynamic_cast<const ComposedTextScaler*>(&other);
  if (!o || o->factor_ != factor_) return false;
  // A missing base equals only another missing base.
  if (!base_ || !o->base_) return base_ == o->base_;
  return base_->equals(*o->base_);
}

std::shared_ptr<const TextScaler> composeTextScaler(std::shared_ptr<const TextScaler> base, double factor) {
  if (!base) base = std::make_shared<LinearTextScaler>();
  if (factor == 1.0) return base;
  return std::make_shared<ComposedTextScaler>(std::move(base), factor);
}

}  // namespace qiv

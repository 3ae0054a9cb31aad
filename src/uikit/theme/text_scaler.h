#pragma once

#include <QString>
#include <memory>

namespace qiv {

// How text sizes are scaled: the platform's own scaler, or the platform's
// composed with the user's text scale.
class TextScaler {
 public:
  virtual ~TextScaler() = default;
  virtual double scale(double fontSize) const = 0;
  double textScaleFactor() const { return scale(14) / 14; }
  virtual QString toString() const = 0;
  virtual bool equals(const TextScaler& other) const = 0;
};

// A constant factor, as the platform reports it (1.0 when it has none).
class LinearTextScaler final : public TextScaler {
 public:
  explicit LinearTextScaler(double factor = 1.0) : factor_(factor) {}
  double scale(double fontSize) const override { return fontSize * factor_; }
  QString toString() const override;
  bool equals(const TextScaler& other) const override;
  double factor() const { return factor_; }

 private:
  double factor_;
};

// The platform's size scaled by the user's factor, kept between 85 % of the
// style size (or the platform size when smaller) and twice the style size
// (or the platform size when larger).
class ComposedTextScaler final : public TextScaler {
 public:
  ComposedTextScaler(std::shared_ptr<const TextScaler> base, double factor) : base_(std::move(base)), factor_(factor) {}
  double scale(double fontSize) const override;
  QString toString() const override;
  bool equals(const TextScaler& other) const override;
  const std::shared_ptr<const TextScaler>& base() const { return base_; }
  double factor() const { return factor_; }

 private:
  std::shared_ptr<const TextScaler> base_;
  double factor_;
};

// `base` itself for a factor of exactly 1.0, otherwise a ComposedTextScaler.
std::shared_ptr<const TextScaler> composeTextScaler(std::shared_ptr<const TextScaler> base, double factor);

}  // namespace qiv

#pragma once

// The card of one tooth above its editor in the 3D chart: the tooth's
// picture with surfaces to click, its label and name, and a hint. In
// charting mode a clicked surface is charted; otherwise the camera flies to it.

#include "domain/charting/tooth_numbering.h"
#include "domain/entities/clinical_record.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace qiv {

class ToothCardPicture;

struct ToothCardInputs {
  int tooth = 11;
  std::vector<ClinicalRecord> records;  // this tooth's, as the chart shows them
  ToothNumberingSystem numbering = ToothNumberingSystem::fdi;
  bool quick = false;
  std::optional<QString> condition;  // the armed condition's code, in charting mode
};

class ToothCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kPictureHeight = 58;

  explicit ToothCard(std::function<void(const QString& surface)> onSurface, QWidget* parent = nullptr);

  void setInputs(ToothCardInputs inputs);
  const ToothCardInputs& inputs() const { return in_; }
  QString hint() const;
  QString title() const;
  // The picture's surface under a point of it (for tests and the spoken actions).
  QWidget* picture() const;
  // What a screen reader offers on the picture: one action per surface, M,
  // D, O, B, L, each choosing its surface.
  QStringList surfaceActions() const;
  void chooseSurface(const QString& surface);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  std::function<void(const QString&)> onSurface_;
  ToothCardInputs in_;
  ToothCardPicture* picture_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* hint_ = nullptr;
};

}  // namespace qiv

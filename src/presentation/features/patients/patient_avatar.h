#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

namespace qiv {

class R2Image;

// The patient's photo in a circle, or the initials while there is none.
class PatientAvatar : public QWidget {
  Q_OBJECT
 public:
  // Finds the stored photo's reference: the photo URL, else the photo key,
  // else (where the app knows the patient's documents) an avatar document.
  using Resolver = std::function<QCoro::Task<std::optional<QString>>(QString patientId, std::optional<QString> key,
                                                                     std::optional<QString> url)>;
  static Resolver storedReference();

  PatientAvatar(QString patientId, QString initials, std::optional<QString> photoKey, std::optional<QString> photoUrl,
                int radius, Resolver resolver = storedReference(), QWidget* parent = nullptr);

  // New inputs resolve the photo again only when id, key or URL changed.
  void setPatient(QString patientId, QString initials, std::optional<QString> photoKey,
                  std::optional<QString> photoUrl);
  void setColors(std::optional<QColor> background, std::optional<QColor> foreground);

  // The photo reference shown; none while the initials show.
  std::optional<QString> reference() const { return reference_; }
  QString initials() const { return initials_; }
  QSize sizeHint() const override { return {2 * radius_, 2 * radius_}; }

 Q_SIGNALS:
  void referenceChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void resolve();

  QString patientId_;
  QString initials_;
  std::optional<QString> photoKey_;
  std::optional<QString> photoUrl_;
  int radius_;
  Resolver resolver_;
  std::optional<QColor> background_;
  std::optional<QColor> foreground_;
  std::optional<QString> reference_;
  // Each resolution carries the next number; an older one that ends later is dropped.
  quint64 sequence_ = 0;
  R2Image* image_ = nullptr;
};

}  // namespace qiv

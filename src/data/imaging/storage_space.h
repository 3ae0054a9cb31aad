#pragma once

#include <QObject>

namespace qiv {

// Whether the clinic's object storage refused the last upload of this
// process for lack of space. The storage client sets it at that refusal and
// clears it when an upload goes through; the pending-upload retrier tells it
// to the sync status, so a person learns why files stay on this device.
class StorageSpace : public QObject {
  Q_OBJECT
 public:
  static StorageSpace& instance();

  bool full() const { return full_; }
  void setFull(bool full);

 Q_SIGNALS:
  void fullChanged(bool full);

 private:
  StorageSpace() = default;
  bool full_ = false;
};

}  // namespace qiv

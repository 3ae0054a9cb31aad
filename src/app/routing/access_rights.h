#pragma once

#include <QObject>
#include <QString>

namespace qiv {

class Access;

// What the signed-in member may open, as the router needs it. The accounts
// layer provides the real rights; `changed` makes the router look again.
class AccessRights : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Whether the member may see the surface (false for an unknown surface).
  virtual bool canSee(const QString& surfaceId) const = 0;
  // Whether the member's rights open the location's path (its page in this
  // build or not: one that is not shows the not-found page). A path that
  // matches no surface is refused.
  virtual bool allowsLocation(const QString& path) const = 0;

 Q_SIGNALS:
  void changed();
};

// The rights before the accounts layer provides them: nothing is open.
class NoAccessRights final : public AccessRights {
  Q_OBJECT

 public:
  using AccessRights::AccessRights;
  bool canSee(const QString&) const override { return false; }
  bool allowsLocation(const QString&) const override { return false; }
};

// The member's real rights: the surfaces of the accounts layer.
class SurfaceAccessRights final : public AccessRights {
  Q_OBJECT

 public:
  explicit SurfaceAccessRights(Access& access, QObject* parent = nullptr);
  bool canSee(const QString& surfaceId) const override;
  bool allowsLocation(const QString& path) const override;

 private:
  Access& access_;
};

}  // namespace qiv

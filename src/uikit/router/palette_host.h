#pragma once

#include <QList>
#include <QObject>

class QWidget;

namespace qiv {

// Marks a page as one the command palette may open over. Hosts are kept in
// the order they appeared, for the life of their page; the palette opens on
// the first one whose page is the top page of its router view.
class PaletteHost : public QObject {
  Q_OBJECT

 public:
  // Lives with the page.
  explicit PaletteHost(QWidget* page);
  ~PaletteHost() override;

  QWidget* page() const { return page_; }
  // Whether the page is the one its router view shows on top.
  bool onTop() const;

  static const QList<PaletteHost*>& hosts();
  // The host the palette opens on; nullptr when none is on top.
  static PaletteHost* current();

 private:
  QWidget* page_;
};

}  // namespace qiv

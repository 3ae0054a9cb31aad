#pragma once

#include <QString>

class QAbstractScrollArea;

namespace qiv {

// Keeps a scroll area's vertical position under a key while the app runs, so
// a page built again under that key (the member left it and came back) opens
// where it was left: as far as its content reaches, until the member scrolls
// first. From then on every move is kept. Positions are in memory only.
void rememberScrollPosition(QAbstractScrollArea* area, const QString& key);

// The position kept under `key`; 0 when none.
int rememberedScrollPosition(const QString& key);
// Forgets every kept position (tests start from none).
void forgetScrollPositions();

}  // namespace qiv

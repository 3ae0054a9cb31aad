#pragma once

#include "domain/entities/capture_device.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace qiv {

// The most output a listing is read from.
inline constexpr qsizetype kMaxPnpOutputBytes = qsizetype(1) << 20;

// The USB devices of Windows' PnP list, from the JSON of Get-PnpDevice: one
// device per "VID_xxxx&PID_xxxx" id (the first of each), at most 4096;
// output over 1 MiB, or not JSON, gives none.
QList<UsbDevice> parseWindowsPnpJson(const QByteArray& text);
// The same from bare instance ids, one per line; no names.
QList<UsbDevice> parseWindowsPnpIds(const QStringList& lines);

}  // namespace qiv

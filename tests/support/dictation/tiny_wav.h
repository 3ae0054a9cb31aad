#pragma once

#include <QByteArray>
#include <QtEndian>
#include <cmath>

namespace qiv::test {

// A real recording in a few bytes: 16-bit mono PCM at 8 kHz in a WAV file,
// `samples` of a quiet 440 Hz tone, so that a clip is audio by its own
// signature as a microphone's would be. A clip of a given size takes
// (bytes - 44) / 2 samples.
inline QByteArray tinyWav(qsizetype samples = 800) {
  constexpr quint32 rate = 8000;
  const auto u32 = [](quint32 v) {
    QByteArray out(4, '\0');
    qToLittleEndian(v, out.data());
    return out;
  };
  const auto u16 = [](quint16 v) {
    QByteArray out(2, '\0');
    qToLittleEndian(v, out.data());
    return out;
  };
  const quint32 data = quint32(samples * 2);
  QByteArray wav = "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) + u32(rate * 2) +
                   u16(2) + u16(16) + "data" + u32(data);
  const qsizetype head = wav.size();
  wav.resize(head + data);
  // The tone repeats every 200 samples (440 Hz at 8 kHz: 11 periods).
  qint16 period[200];
  for (int i = 0; i < 200; ++i) period[i] = qint16(std::lround(2000 * std::sin(2 * M_PI * 440 * i / rate)));
  for (qsizetype i = 0; i < samples; ++i) qToLittleEndian(period[i % 200], wav.data() + head + 2 * i);
  return wav;
}

}  // namespace qiv::test

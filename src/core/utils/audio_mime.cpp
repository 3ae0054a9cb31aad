/*
 * Names an audio type from the leading bytes, trying the longer signatures first and the loose
 * two-byte frame patterns last.
 */
#include "core/utils/audio_mime.h"

#include "core/utils/image_mime.h"

namespace qiv {

std::optional<QString> audioMimeOfSignature(const QByteArray& bytes) {
  const auto at = [&](qsizetype offset, QByteArrayView signature) {
    return bytes.size() >= offset + signature.size() &&
           QByteArrayView(bytes).sliced(offset, signature.size()) == signature;
  };
  // Past the end reads as 0, which fails both sync tests, so short or empty input falls through to
  // none.
  const auto byte = [&](qsizetype i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
  if (at(4, "ftyp")) {
    if (imageMimeOfSignature(bytes)) return std::nullopt;
    for (const char* brand :
         {"M4A ", "M4B ", "mp41", "mp42", "isom", "iso2", "iso4", "iso5", "iso6", "dash", "3gp4", "3gp5", "3gp6"})
      if (at(8, brand)) return QStringLiteral("audio/mp4");
    return std::nullopt;
  }
  if (at(0, "RIFF") && at(8, "WAVE")) return QStringLiteral("audio/wav");
  if (at(0, "ID3")) return QStringLiteral("audio/mpeg");
  if (at(0, "OggS")) return QStringLiteral("audio/ogg");
  if (at(0, "fLaC")) return QStringLiteral("audio/flac");
  if (at(0, QByteArrayView("\x1a\x45\xdf\xa3", 4))) return QStringLiteral("audio/webm");
  if (at(0, "#!AMR")) return QStringLiteral("audio/amr");
  // A frame's sync word: ADTS (AAC) has layer bits 00, MPEG audio layer III 01.
  if (byte(0) == 0xff && (byte(1) & 0xf6) == 0xf0) return QStringLiteral("audio/aac");
  // The mask ignores the version and CRC bits: for 0xFF 0xFB, 0xFB & 0xE6 is 0xE2, so MP3. 0xF1
  // has already left as AAC above.
  if (byte(0) == 0xff && (byte(1) & 0xe6) == 0xe2) return QStringLiteral("audio/mpeg");
  return std::nullopt;
}

}  // namespace qiv

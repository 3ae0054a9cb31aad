#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace qiv {

// The MIME type the bytes' signature names for recorded sound: MPEG-4 audio
// (the app's own AAC clips), WAV, MP3, AAC in ADTS, Ogg, FLAC, WebM, AMR;
// none when no audio signature matches. An ISO box file whose brand is a
// picture's (HEIC, AVIF) is no audio.
std::optional<QString> audioMimeOfSignature(const QByteArray& bytes);

}  // namespace qiv

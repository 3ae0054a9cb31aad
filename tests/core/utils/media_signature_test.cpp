// What kind of file bytes are, from their own signature: sound for the
// dictation uploads, pictures for the AI proxy; a declared type never counts.

#include "core/utils/audio_mime.h"
#include "core/utils/image_mime.h"
#include "support/dictation/tiny_wav.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

// A literal's bytes, its zeros included, as long as the literal is: a length
// written beside it read past the literal's end (the m4a case was 28 bytes
// read as 32).
template <qsizetype N>
QByteArray bytesOf(const char (&text)[N]) {
  // N counts the literal's closing zero as well, so N - 1 leaves that one out and keeps the zeros
  // inside: the four-byte mp3 frame has N = 5. Without a length, QByteArray would stop at the
  // first zero, and the m4a row would be empty.
  return QByteArray(text, N - 1);
}

// Both readers get every row, so a sound must also be refused as a picture and a picture as a
// sound. The close pairs matter most: heic and avif carry the same "ftyp" mark as the mp4 rows,
// and avif must be named by neither reader.
TEST(MediaSignature, SoundAndPicturesAreToldByTheirBytes) {
  const struct {
    const char* name;
    QByteArray bytes;
    // The type each reader must name; none means that it must refuse the bytes.
    std::optional<QString> audio, image;
  } cases[] = {
      {"wav", tinyWav(), QStringLiteral("audio/wav"), std::nullopt},
      {"m4a",
       bytesOf("\0\0\0\x20"
               "ftypM4A \0\0\0\0M4A mp42isommp41"),
       QStringLiteral("audio/mp4"), std::nullopt},
      {"mp4 audio",
       bytesOf("\0\0\0\x18"
               "ftypmp42\0\0\0\0mp42isom"),
       QStringLiteral("audio/mp4"), std::nullopt},
      {"mp3 with a tag", QByteArray("ID3\x04\0\0\0\0\0\0", 10), QStringLiteral("audio/mpeg"), std::nullopt},
      {"mp3 frame", bytesOf("\xff\xfb\x90\x64"), QStringLiteral("audio/mpeg"), std::nullopt},
      {"adts aac", bytesOf("\xff\xf1\x50\x80"), QStringLiteral("audio/aac"), std::nullopt},
      {"ogg", QByteArray("OggS\0\x02", 6), QStringLiteral("audio/ogg"), std::nullopt},
      {"flac", QByteArray("fLaC\0\0\0\x22"), QStringLiteral("audio/flac"), std::nullopt},
      {"webm", bytesOf("\x1a\x45\xdf\xa3\x9f"), QStringLiteral("audio/webm"), std::nullopt},
      {"amr", QByteArray("#!AMR\n"), QStringLiteral("audio/amr"), std::nullopt},
      {"png", bytesOf("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"), std::nullopt, QStringLiteral("image/png")},
      {"jpeg", bytesOf("\xff\xd8\xff\xe0\0\x10JFIF"), std::nullopt, QStringLiteral("image/jpeg")},
      {"heic",
       bytesOf("\0\0\0\x18"
               "ftypheic\0\0\0\0mif1heic"),
       std::nullopt, QStringLiteral("image/heic")},
      {"webp", QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), std::nullopt, QStringLiteral("image/webp")},
      {"avif",
       bytesOf("\0\0\0\x18"
               "ftypavif\0\0\0\0avifmif1"),
       std::nullopt, std::nullopt},
      {"pdf", QByteArray("%PDF-1.4\n"), std::nullopt, std::nullopt},
      {"text", QByteArray(64, 'a'), std::nullopt, std::nullopt},
      {"cut short", QByteArray("RIF"), std::nullopt, std::nullopt},
      {"nothing", QByteArray(), std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audioMimeOfSignature(c.bytes), c.audio) << c.name;
    EXPECT_EQ(imageMimeOfSignature(c.bytes), c.image) << c.name;
  }
}

// Checks the header fields against the real length: 100 samples of two bytes after a 44-byte
// header make 244 bytes.
TEST(MediaSignature, TheTestsTinyWavIsAWholeRecording) {
  const QByteArray wav = tinyWav(100);
  // Has to stop the test on failure, since the reads below reach up to byte 43.
  ASSERT_EQ(wav.size(), 44 + 200);
  // The RIFF size leaves out its own eight leading bytes: 244 - 8 = 236.
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8)) << "the RIFF size";
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 8000u) << "the rate";
  EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 200u) << "the data size";
}

}  // namespace
}  // namespace qiv::test

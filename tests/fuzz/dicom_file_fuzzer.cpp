// The DICOM file reader, header facts and pixel decoding under libFuzzer: any
// bytes give an answer (a data set or none, a picture or none) without a
// crash, a sanitizer report or a long stall.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R dicom_fuzz), seeded with the test
// films. By hand:
//   build/<preset>/tests/qiv_dicom_fuzzer -runs=1000000 <empty folder> tests/support/fixtures/dicom

#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_header.h"
#include "core/imaging/dicom/dicom_image.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const auto set = qiv::DicomDataset::parse(bytes)) {
    qiv::readDicomHeader(*set);
    if (const auto image = qiv::decodeDicomImage(*set)) image->toRaster();
  }
  return 0;
}

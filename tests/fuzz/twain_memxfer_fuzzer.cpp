// The scanner worker's memory transfer under libFuzzer: a scripted source
// whose image information, buffer sizes and strip figures come from the
// input, whatever they claim; every copy stays inside the buffer and the
// image, and the session unwinds to state 1.
// Run by hand: qiv_twain_memxfer_fuzzer -max_total_time=60 <corpus folder>.
#include <cstdlib>
#include <cstring>

#include "fake_dsm.h"
#include "twain_session.h"

namespace {

struct Input {
  const std::uint8_t* at;
  std::size_t left;
  template <typename T>
  T take() {
    T value{};
    const std::size_t n = left < sizeof value ? left : sizeof value;
    std::memcpy(&value, at, n);
    at += n;
    left -= n;
    return value;
  }
};

class NoEncoder final : public twain_worker::DibEncoder {
 public:
  std::vector<std::uint8_t> encode(const void*, const void*) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace twain_worker;
  Input in{data, size};
  FakeScenario scenario;
  FakeSource& source = scenario.sources.front();
  FakeImage& image = source.image;
  // Small images, so that a run stays quick; every other figure as it comes.
  image.width = 1 + in.take<std::uint16_t>() % 300;
  image.height = 1 + in.take<std::uint16_t>() % 300;
  image.bitsPerPixel = static_cast<std::int16_t>(in.take<std::uint8_t>() % 20);
  image.pixelType = static_cast<std::int16_t>(in.take<std::uint8_t>() % 3);
  image.planar = in.take<std::uint8_t>() % 8 == 0;
  image.preferredBuffer = in.take<TW_UINT32>();
  image.maxBuffer = in.take<TW_UINT32>();
  if (image.preferredBuffer > (1u << 20) && image.preferredBuffer != TWON_DONTCARE32) image.preferredBuffer %= 1u << 20;
  if (image.maxBuffer > (1u << 20) && image.maxBuffer != TWON_DONTCARE32) image.maxBuffer %= 1u << 20;
  image.stripRows = in.take<std::uint8_t>();
  image.rowsSent = static_cast<std::int32_t>(in.take<std::int16_t>());
  const std::uint8_t flags = in.take<std::uint8_t>();
  image.bytesWrittenDontCare = flags & 1;
  image.bytesWrittenSet = flags & 2;
  image.bytesWritten = in.take<TW_UINT32>();
  image.bytesPerRow = in.take<TW_UINT32>();
  // A source that answers SUCCESS for ever keeps the worker in its transfer,
  // as it would keep any TWAIN application: the app's time-out ends that.
  image.endCode = flags & 4 ? TWRC_FAILURE : flags & 8 ? TWRC_CANCEL : TWRC_XFERDONE;
  source.pixelFlavor = flags & 16 ? TWPF_VANILLA : TWPF_CHOCOLATE;
  source.pending = flags >> 7;

  HeapGlobalMem memory;
  CondvarMessages messages;
  NoEncoder encoder;
  FakeDsmWorld world(scenario, memory, messages);
  AcquireRequest request;
  request.should_stop = [] { return true; };  // a source that never sends an image does not hold the run
  const AcquireResult result = acquire_image(SessionPlatform{&world, &memory, &messages, &encoder, 0}, request);
  if (world.state() != 1 || !world.sequenceErrors().empty() || memory.liveBlocks() != 0) std::abort();
  if (result.error.empty() &&
      (result.width != std::uint32_t(image.width) || result.height != std::uint32_t(image.height)))
    std::abort();
  return 0;
}

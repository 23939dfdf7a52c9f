// peer-<library> MODULE [--rate HZ]: renders MODULE once through one peer library and prints
//   <library> cpu=<CPU seconds> music=<seconds of music> peak=<largest sample>
// The CPU time covers parsing the module and rendering it, not reading the file.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "peer.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace trombulato::peers;
  const char* path = nullptr;
  unsigned rate = 48000;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
      rate = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr || rate == 0) {
    std::fprintf(stderr, "usage: %s MODULE [--rate HZ]\n", argv[0]);
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open %s\n", PeerName(), path);
    return 1;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};

  const double start = CpuSeconds();
  const PeerRender r = RenderOnce(file, rate);
  const double cpu = CpuSeconds() - start;
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s: %s\n", PeerName(), path, r.error.c_str());
    return 1;
  }
  std::printf("%s cpu=%.6f music=%.3f peak=%d\n", PeerName(), cpu,
              static_cast<double>(r.frames) / rate, r.peak);
  return 0;
}

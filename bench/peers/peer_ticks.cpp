// peer-ticks MODULE [--ticks N] [--period P] [--volume V] [--pans] [--means]: what the peers play
// tick by tick, measured from their renders (48 kHz stereo, no interpolation): for each peer one
// line of the period each song tick sounds at, and one of its level as a channel volume, both
// scaled so that the first tick is the song's first note at period P (default 428) and volume V
// (default 64). Ticks of 20 ms (speed 6 at 125 beats a minute), each measured away from its edges:
// the period from the rising zero crossings, the level from the root mean square. --pans prints,
// for each row of 0.12 s, the left and right levels instead; --means adds a line of each tick's
// mean sample (of left + right, full scale 2), which tells one part of a sample from another. A
// level that a peer ramps over a tick reads as the ramp's middle.

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr double kTickSeconds = 0.02;
constexpr double kRowSeconds = 0.12;
constexpr double kEdgeSeconds = 0.002;

std::vector<float> RenderOpenmpt(const std::vector<char>& file, size_t frames) {
  std::vector<float> out(frames * 2, 0.0f);
  openmpt_module* mod = openmpt_module_create_from_memory2(
      file.data(), file.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mod == nullptr) return {};
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 1);
  size_t done = 0;
  while (done < frames) {
    const size_t got =
        openmpt_module_read_interleaved_float_stereo(mod, kRate, frames - done, &out[done * 2]);
    if (got == 0) break;
    done += got;
  }
  openmpt_module_destroy(mod);
  return out;
}

std::vector<float> RenderXmp(std::vector<char>& file, size_t frames) {
  std::vector<float> out(frames * 2, 0.0f);
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, file.data(), static_cast<long>(file.size())) != 0 ||
      xmp_start_player(ctx, kRate, 0) != 0) {
    xmp_free_context(ctx);
    return {};
  }
  xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  std::vector<int16_t> pcm(frames * 2);
  xmp_play_buffer(ctx, pcm.data(), static_cast<int>(pcm.size() * sizeof(int16_t)), 0);
  for (size_t i = 0; i < pcm.size(); ++i) out[i] = pcm[i] / 32768.0f;
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

// Frequency in the window from the rising zero crossings of left + right (0 without three).
double Frequency(const std::vector<float>& stereo, double from, double to) {
  const size_t a = static_cast<size_t>(from * kRate);
  const size_t b = static_cast<size_t>(to * kRate);
  double first = -1;
  double last = -1;
  int crossings = 0;
  for (size_t i = a; i + 1 < b && (i + 1) * 2 < stereo.size(); ++i) {
    const double x0 = stereo[2 * i] + stereo[2 * i + 1];
    const double x1 = stereo[2 * i + 2] + stereo[2 * i + 3];
    if (x0 < 0 && x1 >= 0) {
      const double t = i + (-x0) / (x1 - x0);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 3 ? 0 : (crossings - 1) * double(kRate) / (last - first);
}

double Level(const std::vector<float>& stereo, double from, double to, int side) {
  const size_t a = static_cast<size_t>(from * kRate);
  const size_t b = static_cast<size_t>(to * kRate);
  double sum = 0;
  size_t n = 0;
  for (size_t i = a; i < b && 2 * i + 1 < stereo.size(); ++i, ++n) {
    const double x = side < 0 ? stereo[2 * i] + stereo[2 * i + 1] : stereo[2 * i + side];
    sum += x * x;
  }
  return n == 0 ? 0 : std::sqrt(sum / n);
}

// The mean of left + right in the window.
double Mean(const std::vector<float>& stereo, double from, double to) {
  const size_t a = static_cast<size_t>(from * kRate);
  const size_t b = static_cast<size_t>(to * kRate);
  double sum = 0;
  size_t n = 0;
  for (size_t i = a; i < b && 2 * i + 1 < stereo.size(); ++i, ++n) {
    sum += stereo[2 * i] + stereo[2 * i + 1];
  }
  return n == 0 ? 0 : sum / n;
}

void PrintTicks(const char* peer, const std::vector<float>& out, int ticks, double period,
                double volume, bool means) {
  const double f0 = Frequency(out, kEdgeSeconds, kTickSeconds - kEdgeSeconds);
  const double l0 = Level(out, kEdgeSeconds, kTickSeconds - kEdgeSeconds, -1);
  std::printf("%-8s periods", peer);
  for (int k = 0; k < ticks; ++k) {
    const double f =
        Frequency(out, k * kTickSeconds + kEdgeSeconds, (k + 1) * kTickSeconds - kEdgeSeconds);
    std::printf(" %.1f", f > 0 ? period * f0 / f : 0.0);
  }
  std::printf("\n%-8s volumes", peer);
  for (int k = 0; k < ticks; ++k) {
    const double l =
        Level(out, k * kTickSeconds + kEdgeSeconds, (k + 1) * kTickSeconds - kEdgeSeconds, -1);
    std::printf(" %.1f", l0 > 0 ? volume * l / l0 : 0.0);
  }
  std::printf("\n");
  if (!means) return;
  std::printf("%-8s means", peer);
  for (int k = 0; k < ticks; ++k) {
    std::printf(" %.3f",
                Mean(out, k * kTickSeconds + kEdgeSeconds, (k + 1) * kTickSeconds - kEdgeSeconds));
  }
  std::printf("\n");
}

void PrintPans(const char* peer, const std::vector<float>& out, int rows) {
  std::printf("%-8s left/right", peer);
  for (int r = 0; r < rows; ++r) {
    const double from = r * kRowSeconds + 0.01;
    const double to = (r + 1) * kRowSeconds - 0.01;
    std::printf(" %.3f/%.3f", Level(out, from, to, 0), Level(out, from, to, 1));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  int ticks = 36;
  double period = 428;
  double volume = 64;
  bool pans = false;
  bool means = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
      ticks = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc) {
      period = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--volume") == 0 && i + 1 < argc) {
      volume = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--pans") == 0) {
      pans = true;
    } else if (std::strcmp(argv[i], "--means") == 0) {
      means = true;
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr || ticks <= 0) {
    std::fprintf(stderr,
                 "usage: %s MODULE [--ticks N] [--period P] [--volume V] [--pans] [--means]\n",
                 argv[0]);
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (file.empty()) {
    std::fprintf(stderr, "peer-ticks: cannot read %s\n", path);
    return 1;
  }
  const size_t frames = static_cast<size_t>((ticks + 1) * kTickSeconds * kRate);
  const std::vector<float> openmpt = RenderOpenmpt(file, frames);
  const std::vector<float> xmp = RenderXmp(file, frames);
  const int rows = ticks / 6;
  for (const auto& [name, out] : {std::pair{"openmpt", &openmpt}, std::pair{"xmp", &xmp}}) {
    if (out->empty()) {
      std::printf("%-8s cannot play it\n", name);
    } else if (pans) {
      PrintPans(name, *out, rows);
    } else {
      PrintTicks(name, *out, ticks, period, volume, means);
    }
  }
  return 0;
}

// peer-durations MODULE...: how long the peers say each module plays, one line per module:
//   <openmpt seconds> <xmp seconds> <path>
// openmpt: libopenmpt's duration of the first sub-song (what `openmpt123 --info --subsong 0`
// prints); xmp: libxmp's duration of the main sequence in milliseconds (what `xmp --load-only
// -v` prints, rounded there to whole seconds). "-" where a library does not load the file.

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

double OpenmptSeconds(const std::vector<char>& file) {
  openmpt_module* mod = openmpt_module_create_from_memory2(
      file.data(), file.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (mod == nullptr) return -1;
  openmpt_module_select_subsong(mod, 0);
  const double seconds = openmpt_module_get_duration_seconds(mod);
  openmpt_module_destroy(mod);
  return seconds;
}

double XmpSeconds(std::vector<char>& file) {
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, file.data(), static_cast<long>(file.size())) != 0) {
    xmp_free_context(ctx);
    return -1;
  }
  xmp_module_info info{};
  xmp_get_module_info(ctx, &info);
  const double seconds = info.num_sequences > 0 ? info.seq_data[0].duration / 1000.0 : -1;
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return seconds;
}

void Print(double seconds) {
  if (seconds < 0) {
    std::printf("%9s ", "-");
  } else {
    std::printf("%9.3f ", seconds);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MODULE...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Print(in || !file.empty() ? OpenmptSeconds(file) : -1);
    Print(!file.empty() ? XmpSeconds(file) : -1);
    std::printf("%s\n", argv[i]);
  }
  return 0;
}

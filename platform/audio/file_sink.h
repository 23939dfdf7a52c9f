#pragma once
// Writes 16-bit stereo frames to a sound file in one of the formats the sound-file library
// writes: WAV (RF64 when it may pass 4 GB), FLAC, Ogg Vorbis, Opus, MP3, AIFF or headerless
// little-endian samples. Frames are gathered and written in large blocks (several seconds of
// 48 kHz sound) rather than one small write per call, each ending in the file at a multiple of the
// block's size; a write that fails is reported by the Write that flushes the block, or by Close,
// with the system's own reason when the system refused it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trombulato {

enum class SoundFileFormat { kWav, kFlac, kOggVorbis, kOpus, kMp3, kAiff, kRaw };

// What a file holds beside its sound, where its format has a place for it (WAV's INFO chunk,
// AIFF's NAME and ANNO, FLAC's and Ogg's comments, MP3's ID3 tag), and how hard a lossy format
// compresses.
struct SoundFileExtras {
  std::string title;  // empty: none
  std::string comment;
  std::string software;
  double compression = -1;  // 0 the best sound to 1 the smallest file; below 0 the library's own
};

// Whether the format can hold sound at this rate (Opus and MP3 take a few rates only). False
// with the rates it takes in `why`.
bool FormatTakesRate(SoundFileFormat format, unsigned rate, std::string* why);

class FileSink {
 public:
  FileSink() = default;
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  // Creates (or replaces) the file: FLAC when the name ends in ".flac" (any case), WAV otherwise.
  // Returns false and leaves error() set when it cannot.
  bool Open(const std::string& path, unsigned rate);
  // The same in the format given. `mayPass4Gb`: a WAV is begun as RF64, which the library writes
  // as a plain WAV after all when its data stays below 4 GB (with a longer header than a WAV
  // begun as one): only for sound that can grow that long, so that every other WAV keeps the
  // plain header.
  bool Open(const std::string& path, unsigned rate, SoundFileFormat format, bool mayPass4Gb,
            const SoundFileExtras& extras = {});
  bool Write(const int16_t* stereo, size_t frames);
  // From the next Open on: the file's whole blocks go to the disk past the page cache, where the
  // file system takes that and the disk keeps up (a write then waits for the disk). For a file
  // written in one go and not soon read back, such as a render's: the kernel then costs about
  // half as much, as it need not find, initialise and track a page for each 4 KB of it. The
  // header, the first and the last block go through the cache as ever; the file is the same.
  void SetDirect(bool on) { wantDirect_ = on; }
  // Writes what is gathered and completes the file's header (also done by the destructor). False,
  // with error() set, when anything of it could not be written.
  bool Close();

  bool isOpen() const { return file_ != nullptr; }
  const std::string& error() const { return error_; }
  uint64_t framesWritten() const { return frames_; }  // taken and not lost to a failed write
  // The file opened was a regular file (not a device or a pipe).
  bool regularFile() const { return regular_; }

  // A megabyte: the kernel takes large writes into the page cache at a much lower cost per byte,
  // and lower still when they fill its large pages whole (they start where one ends).
  static constexpr size_t kBlockFrames = 262144;

  // The library's access to the file, through the sink's descriptor.
  struct Io;

 private:
  bool Flush();
  void Gather(const int16_t* stereo, size_t frames);
  bool Put(const int16_t* stereo, size_t frames);
  bool WriteAligned(const int16_t* stereo, size_t frames);
  void Reserve(uint64_t bytes);
  void CloseDescriptor();
  std::string Reason(void* file) const;

  void* file_ = nullptr;  // the library's handle
  std::string error_;
  uint64_t frames_ = 0;
  bool failed_ = false;
  bool raw_ = false;  // the frames' bytes go to the file as they stand
  bool regular_ = false;
  bool wantDirect_ = false;
  bool direct_ = false;    // this file's whole blocks are written past the page cache
  int fd_ = -1;            // the file's descriptor, the library writes through it
  int systemError_ = 0;    // the errno of the first write or seek the system refused
  uint64_t reserved_ = 0;  // bytes of the file's blocks reserved from its start
  uint64_t offset_ = 0;    // sample bytes written
  // Frames gathered for the next write, room for a block, on whole pages (a write from there may
  // go past the page cache); `gathered_` of them held.
  struct PageFree {
    void operator()(int16_t* p) const;
  };
  std::unique_ptr<int16_t[], PageFree> block_;
  size_t gathered_ = 0;
  // Frames from the start of block_ to the next multiple of the block's size in the file (the
  // samples start after the header): the first write is shorter, every later one whole.
  size_t toBoundary_ = kBlockFrames;
};

}  // namespace trombulato

// Kind probing by the first bytes, and reading a source whole: the size cap
// with and without a size told ahead, read errors, and sources that deliver
// their bytes a few at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "module_reader.h"
#include "psm_writer.h"

namespace {

using opening::ModuleKind;
using opening::OpenStatus;
using Bytes = std::vector<uint8_t>;

// One probe case: the bytes handed to ProbeKind and the kind it must answer, with a name that
// SCOPED_TRACE prints when the case fails.
struct KindCase {
  const char* name;
  Bytes bytes;
  ModuleKind kind;
};

// The cases pin the match to four exact bytes. "PSM " alone is enough. Lower case, the reversed
// "MUSE" order, a RIFF header and a three-byte prefix all fall through to kUnknown.
TEST(ProbeKindTest, RecognisesTheKindByTheFirstFourBytes) {
  const KindCase cases[] = {
      {"psm", {'P', 'S', 'M', ' ', 0, 0, 0, 0}, ModuleKind::kPsm},
      {"psm magic alone", {'P', 'S', 'M', ' '}, ModuleKind::kPsm},
      {"muse", {'M', 'U', 'S', 'E', 0xDE, 0xAD}, ModuleKind::kJ2b},
      {"it", {'I', 'M', 'P', 'M', 0, 0}, ModuleKind::kIt},
      {"empty", {}, ModuleKind::kUnknown},
      {"three bytes", {'P', 'S', 'M'}, ModuleKind::kUnknown},
      {"lower case", {'p', 's', 'm', ' ', 0}, ModuleKind::kUnknown},
      {"byte-swapped muse", {'E', 'S', 'U', 'M'}, ModuleKind::kUnknown},
      {"riff", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, ModuleKind::kUnknown},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    // For the "empty" case data() may be null, so this also passes a pointer that may be null
    // together with a size of 0.
    EXPECT_EQ(opening::ProbeKind(c.bytes.data(), c.bytes.size()), c.kind);
  }
  const uint8_t psm[] = {'P', 'S', 'M', ' '};
  // A null pointer with a nonzero size must answer kUnknown rather than be read.
  EXPECT_EQ(opening::ProbeKind(nullptr, 4), ModuleKind::kUnknown);
  // The array holds the whole magic, but a size of 3 hides its last byte, so the answer follows
  // the size given and not what the buffer holds.
  EXPECT_EQ(opening::ProbeKind(psm, 3), ModuleKind::kUnknown) << "only the bytes given count";
  EXPECT_STREQ(opening::KindName(ModuleKind::kPsm), "PSM");
  EXPECT_STREQ(opening::KindName(ModuleKind::kJ2b), "J2B");
  EXPECT_STREQ(opening::KindName(ModuleKind::kIt), "IT");
  // STREQ against "" also proves the name of kUnknown is a real string and not null.
  EXPECT_STREQ(opening::KindName(ModuleKind::kUnknown), "");
}

// A source in memory that hands out at most `piece` bytes a call, may fail
// after `failAfter` bytes, and tells its size ahead only when asked to (or
// tells a size of its own choosing).
class FakeReader final : public opening::ByteReader {
 public:
  FakeReader(Bytes bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

  // Returns -1 once the offset reaches failAfter, so failAfter 0 fails on the first call.
  // Otherwise it returns the smallest of capacity, piece, bytes left and bytes before the failure,
  // and 0 at the end. Example: 100 bytes, piece 16, failAfter 50 gives 16, 16, 16, 2, then -1.
  std::ptrdiff_t Read(uint8_t* into, std::size_t capacity) override {
    if (at_ >= failAfter) return -1;
    const std::size_t n = std::min({capacity, piece_, bytes_.size() - at_, failAfter - at_});
    if (n > 0) std::memcpy(into, bytes_.data() + at_, n);  // an empty source has no data pointer
    at_ += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  // Reports the told size less the bytes handed out so far, not the true remainder; with no told
  // size it reports nothing, like a stream of unknown length.
  std::optional<uint64_t> Remaining() const override {
    if (toldSize) return *toldSize - at_;
    return std::nullopt;
  }

  // The offset at which reads start failing; SIZE_MAX never comes into play for the sizes used
  // here.
  std::size_t failAfter = SIZE_MAX;
  // The size reported ahead, which may differ from the bytes held so that a source can misstate
  // its length.
  std::optional<uint64_t> toldSize;

 private:
  Bytes bytes_;
  std::size_t piece_;
  // Bytes handed out so far.
  std::size_t at_ = 0;
};

// Builds size bytes that begin with the PSM magic, followed by a constant filler. std::min keeps
// the copy inside short buffers, e.g. PsmOf(2) holds just "PS".
Bytes PsmOf(std::size_t size) {
  Bytes bytes(size, 0x5A);
  const uint8_t magic[] = {'P', 'S', 'M', ' '};
  std::copy(magic, magic + std::min<std::size_t>(4, size), bytes.begin());
  return bytes;
}

struct ReadCase {
  const char* name;
  Bytes bytes;
  std::size_t piece;
  bool toldAhead;
  std::size_t failAfter;
  bool acceptIt;
  OpenStatus status;
  ModuleKind kind;
};

TEST(ReadModuleTest, CapErrorsAndKinds) {
  constexpr uint64_t kCap = 1000;
  const Bytes it = {'I', 'M', 'P', 'M', 1, 2, 3};
  // The cap is checked at exactly kCap bytes (1000 passes, 1001 is too large) whether the length
  // is told ahead or counted while reading in pieces of 4096, 7 or 1. The kind is reported even on
  // failure when the first four bytes arrived: an error at byte 50 still gives kPsm, an error at
  // byte 2 does not. A refused IT still reports kIt.
  const ReadCase cases[] = {
      {"at the cap, told ahead", PsmOf(kCap), 4096, true, SIZE_MAX, true, OpenStatus::kOk, ModuleKind::kPsm},
      {"at the cap, not told", PsmOf(kCap), 4096, false, SIZE_MAX, true, OpenStatus::kOk, ModuleKind::kPsm},
      {"at the cap, byte by byte", PsmOf(kCap), 1, false, SIZE_MAX, true, OpenStatus::kOk, ModuleKind::kPsm},
      {"one over, told ahead", PsmOf(kCap + 1), 4096, true, SIZE_MAX, true, OpenStatus::kTooLarge, ModuleKind::kPsm},
      {"one over, not told", PsmOf(kCap + 1), 4096, false, SIZE_MAX, true, OpenStatus::kTooLarge, ModuleKind::kPsm},
      {"one over, in small pieces", PsmOf(kCap + 1), 7, false, SIZE_MAX, true, OpenStatus::kTooLarge, ModuleKind::kPsm},
      {"over the cap, of no kind", Bytes(kCap + 1, 0), 4096, true, SIZE_MAX, true, OpenStatus::kTooLarge, ModuleKind::kUnknown},
      {"error at the start", PsmOf(100), 4096, false, 0, true, OpenStatus::kCannotRead, ModuleKind::kUnknown},
      {"error within the head", PsmOf(100), 1, false, 2, true, OpenStatus::kCannotRead, ModuleKind::kUnknown},
      {"error past the head", PsmOf(100), 16, false, 50, true, OpenStatus::kCannotRead, ModuleKind::kPsm},
      {"empty", {}, 4096, true, SIZE_MAX, true, OpenStatus::kUnknownKind, ModuleKind::kUnknown},
      {"too short", {'P', 'S', 'M'}, 4096, true, SIZE_MAX, true, OpenStatus::kUnknownKind, ModuleKind::kUnknown},
      {"garbage", Bytes(64, 0xEE), 4096, true, SIZE_MAX, true, OpenStatus::kUnknownKind, ModuleKind::kUnknown},
      {"it accepted", it, 4096, true, SIZE_MAX, true, OpenStatus::kOk, ModuleKind::kIt},
      {"it refused", it, 4096, true, SIZE_MAX, false, OpenStatus::kUnknownKind, ModuleKind::kIt},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeReader reader(c.bytes, c.piece);
    reader.failAfter = c.failAfter;
    if (c.toldAhead) reader.toldSize = c.bytes.size();
    // read starts non-empty, so each failing case shows that ReadModule empties it rather than
    // leaving stale or partial bytes.
    Bytes read = {1, 2, 3};
    // The last argument lowers the cap to kCap; the other tests use the default, kMaxModuleBytes.
    const opening::ReadResult result = opening::ReadModule(reader, c.acceptIt, &read, kCap);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.kind, c.kind);
    if (c.status == OpenStatus::kOk) {
      EXPECT_EQ(read, c.bytes);
    } else {
      EXPECT_TRUE(read.empty());
    }
  }
}

TEST(ReadModuleTest, ASourceThatTellsTooMuchIsRefusedBeforeReading) {
  FakeReader reader(PsmOf(16), 4096);
  // Only 16 bytes exist, yet a told size one over the cap is refused. The kind still comes back as
  // kPsm from the first bytes.
  reader.toldSize = opening::kMaxModuleBytes + 1;
  Bytes read;
  const opening::ReadResult result = opening::ReadModule(reader, true, &read);
  EXPECT_EQ(result.status, OpenStatus::kTooLarge);
  EXPECT_EQ(result.kind, ModuleKind::kPsm);
}

// A source that told less than it holds is read to its end all the same.
TEST(ReadModuleTest, ASourceLongerThanItToldIsReadWhole) {
  const Bytes bytes = PsmOf(300000);
  FakeReader reader(bytes, 4096);
  // The told 10 bytes are only a hint: all 300000 bytes are read until Read returns 0.
  reader.toldSize = 10;
  Bytes read;
  EXPECT_EQ(opening::ReadModule(reader, true, &read).status, OpenStatus::kOk);
  EXPECT_EQ(read, bytes);
}

class FileReaderTest : public ::testing::Test {
 protected:
  // Each test gets a folder named after itself. remove_all runs first to clear leftovers of an
  // earlier run.
  void SetUp() override {
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("orvane_opening_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(FileReaderTest, ReadsAFileAndTellsItsSize) {
  const Bytes bytes = PsmOf(5000);
  const std::string path = (dir_ / "m.psm").string();
  // The temporary stream is destroyed at the end of this statement, which closes and flushes the
  // file before the reader opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 5000);
  opening::FileReader reader(path.c_str());
  ASSERT_TRUE(reader.IsOpen());
  // A file tells its size before any read.
  EXPECT_EQ(reader.Remaining(), 5000u);
  Bytes read;
  EXPECT_EQ(opening::ReadModule(reader, true, &read).status, OpenStatus::kOk);
  EXPECT_EQ(read, bytes);
}

TEST_F(FileReaderTest, MissingFilesAndFolders) {
  EXPECT_FALSE(opening::FileReader((dir_ / "missing").c_str()).IsOpen());
  // A null path gives a reader that is not open, rather than a failure at construction.
  EXPECT_FALSE(opening::FileReader(nullptr).IsOpen());
  // A folder opens as a stream here, tells no size and cannot be read.
  opening::FileReader folder(dir_.c_str());
  ASSERT_TRUE(folder.IsOpen());
  EXPECT_EQ(folder.Remaining(), std::nullopt);
  Bytes read;
  const opening::ReadResult result = opening::ReadModule(folder, true, &read);
  EXPECT_EQ(result.status, OpenStatus::kCannotRead);
  EXPECT_EQ(result.kind, ModuleKind::kUnknown);
}

// A sparse file one byte over the cap takes no disk, and is refused from
// its size alone: nothing past its first bytes is read into memory.
TEST_F(FileReaderTest, AFileOverTheCapIsRefusedFromItsSize) {
  const std::filesystem::path path = dir_ / "huge.psm";
  std::ofstream(path, std::ios::binary).write("PSM ", 4);
  std::filesystem::resize_file(path, opening::kMaxModuleBytes + 1);
  opening::FileReader reader(path.c_str());
  Bytes read;
  const opening::ReadResult result = opening::ReadModule(reader, true, &read);
  EXPECT_EQ(result.status, OpenStatus::kTooLarge);
  EXPECT_EQ(result.kind, ModuleKind::kPsm);
  // Checking capacity rather than size means that even reserving the told size for the refused
  // file would fail the test.
  EXPECT_EQ(read.capacity(), 0u);
}

}  // namespace

// The settings file: its byte layout, what each kind of damaged or short
// file opens as, and what the reads after it give.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "univ_config.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every valid settings file begins with these six header bytes, and the record follows them.
const Bytes kHeader = {0x55, 0x43, 0x46, 0x47, 0x01, 0x01};

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class UnivConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so concurrent runs and separate
    // tests never share a file.
    dir_ = fs::temp_directory_path() /
           ("orvane_config_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "conf.ucf").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opening with trunc means each call replaces the whole file.
  void WriteFile(const Bytes& bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Bytes ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(UnivConfigTest, WritesTheElevenByteLayoutAndReadsItBack) {
  {
    UnivConfig config;
    ASSERT_EQ(config.Open(path_.c_str(), true), 0);
    config.WriteWord(100);
    config.WriteWord(200);
    config.WriteByte(30);
  }  // destruction closes the file and writes out the buffered record
  // The file is 11 bytes: the header, then 100 as 64 00, 200 as C8 00 and 30 as 1E. Words are
  // stored low byte first.
  EXPECT_EQ(ReadFile(), (Bytes{0x55, 0x43, 0x46, 0x47, 0x01, 0x01, 0x64, 0x00, 0xC8, 0x00, 0x1E}));

  UnivConfig config;
  ASSERT_EQ(config.Open(path_.c_str(), false), 0);
  EXPECT_EQ(config.ReadWord(), 100);
  EXPECT_EQ(config.ReadWord(), 200);
  EXPECT_EQ(config.ReadByte(), 30);
  EXPECT_EQ(config.ReadByte(), 0) << "nothing follows the record";
}

TEST_F(UnivConfigTest, NegativeCoordinateTravelsAsItsLow16Bits) {
  UnivConfig config;
  ASSERT_EQ(config.Open(path_.c_str(), true), 0);
  // −10 as 16 bits is 65526 (0xFFF6), stored low byte first as F6 FF. Reading it back gives 65526,
  // not −10.
  config.WriteWord(static_cast<uint16_t>(-10));
  config.WriteWord(0);
  config.WriteByte(0);
  config.Close();
  const Bytes bytes = ReadFile();
  ASSERT_EQ(bytes.size(), 11u);
  EXPECT_EQ(bytes[6], 0xF6);
  EXPECT_EQ(bytes[7], 0xFF);

  ASSERT_EQ(config.Open(path_.c_str(), false), 0);
  EXPECT_EQ(config.ReadWord(), 65526);
}

struct ReadCase {
  const char* name;
  bool createFile;
  Bytes contents;
  int32_t openResult;
  uint16_t left, top;
  uint8_t volume;
};

TEST_F(UnivConfigTest, OpenForReadingAndTheReadsThatFollow) {
  // Open returns 1 when no file exists, and 3 when the file is too short for the header or its
  // header bytes differ. A good header opens with 0 even when the record after it is cut short.
  // Every read after a failed open gives 0.
  const ReadCase cases[] = {
      {"no file", false, {}, 1, 0, 0, 0},
      {"empty file", true, {}, 3, 0, 0, 0},
      {"five bytes", true, {0x55, 0x43, 0x46, 0x47, 0x01}, 3, 0, 0, 0},
      {"version 0x0100", true, {0x55, 0x43, 0x46, 0x47, 0x00, 0x01, 0x64, 0x00, 0xC8, 0x00, 0x1E}, 3, 0, 0, 0},
      {"wrong magic", true, {0x55, 0x43, 0x46, 0x48, 0x01, 0x01, 0x64, 0x00, 0xC8, 0x00, 0x1E}, 3, 0, 0, 0},
      {"header only", true, kHeader, 0, 0, 0, 0},
      // A word with only one byte left reads as 0 and the byte is spent.
      {"header and one byte", true, Concat(kHeader, {0x64}), 0, 0, 0, 0},
      {"left and half of top", true, Concat(kHeader, {0x64, 0x00, 0xC8}), 0, 100, 0, 0},
      {"no volume byte", true, Concat(kHeader, {0x64, 0x00, 0xC8, 0x00}), 0, 100, 200, 0},
      {"whole record", true, Concat(kHeader, {0x64, 0x00, 0xC8, 0x00, 0x1E}), 0, 100, 200, 30},
      {"trailing bytes ignored", true, Concat(kHeader, {0x64, 0x00, 0xC8, 0x00, 0x1E, 0x99}), 0, 100, 200, 30},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the file first makes the no-file case real and keeps each earlier case's file out
    // of the next one.
    fs::remove(path_);
    if (c.createFile) WriteFile(c.contents);
    UnivConfig config;
    // A fresh object for each case means no read position carries over.
    EXPECT_EQ(config.Open(path_.c_str(), false), c.openResult);
    EXPECT_EQ(config.ReadWord(), c.left);
    EXPECT_EQ(config.ReadWord(), c.top);
    EXPECT_EQ(config.ReadByte(), c.volume);
  }
}

TEST_F(UnivConfigTest, RejectedFileIsClosedAndLeftAsItWas) {
  const Bytes wrongVersion = {0x55, 0x43, 0x46, 0x47, 0x00, 0x01, 0x64, 0x00, 0xC8, 0x00, 0x1E};
  WriteFile(wrongVersion);
  UnivConfig config;
  ASSERT_EQ(config.Open(path_.c_str(), false), 3);
  // Closed: writes go nowhere, reads give 0, and the file is untouched.
  config.WriteWord(1);
  EXPECT_EQ(config.ReadWord(), 0);
  config.Close();
  EXPECT_EQ(ReadFile(), wrongVersion);
}

TEST_F(UnivConfigTest, ReopeningForWritingWhileHeldForReadingRewritesTheSameFile) {
  WriteFile(Concat(kHeader, {0x64, 0x00, 0xC8, 0x00, 0x1E}));
  UnivConfig config;
  ASSERT_EQ(config.Open(path_.c_str(), false), 0);
  EXPECT_EQ(config.ReadWord(), 100);

  // Opening for writing while the file is held for reading drops the read and truncates the file,
  // then writes a new header and record.
  ASSERT_EQ(config.Open(path_.c_str(), true), 0);
  config.WriteWord(7);
  config.WriteWord(8);
  config.WriteByte(9);
  config.Close();
  EXPECT_EQ(ReadFile(), Concat(kHeader, {7, 0, 8, 0, 9}));
}

TEST_F(UnivConfigTest, NoFileHeldMeansReadsGiveZeroAndWritesDoNothing) {
  UnivConfig config;
  // Open was never called, so nothing is held.
  config.WriteWord(5);
  config.WriteByte(5);
  EXPECT_EQ(config.ReadWord(), 0);
  EXPECT_EQ(config.ReadByte(), 0);
  config.Close();
  config.Close();  // closing twice is harmless
  // Writes made with nothing held never create the file.
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(UnivConfigTest, CannotCreateForWritingGivesTwoAndHoldsNothing) {
  const std::string unwritable = (dir_ / "missing-folder" / "conf.ucf").string();
  UnivConfig config;
  // The parent folder does not exist, so creating the file fails and Open returns 2.
  EXPECT_EQ(config.Open(unwritable.c_str(), true), 2);
  config.WriteWord(1);  // must not crash
  EXPECT_EQ(config.ReadWord(), 0);
  EXPECT_FALSE(fs::exists(unwritable));
}

TEST_F(UnivConfigTest, FailedOpenReleasesTheFileHeldBefore) {
  UnivConfig config;
  ASSERT_EQ(config.Open(path_.c_str(), true), 0);
  config.WriteWord(100);
  // The failing Open first closes (and so writes out) the file held.
  EXPECT_EQ(config.Open((dir_ / "nope" / "x").string().c_str(), false), 1);
  // The close wrote the header and the single word: 6 + 2 = 8 bytes.
  EXPECT_EQ(ReadFile(), Concat(kHeader, {0x64, 0x00}));
  config.WriteWord(200);  // nothing held now
  config.Close();
  // The size stays at 8 because the write after the failed open went nowhere.
  EXPECT_EQ(ReadFile().size(), 8u);
}

}  // namespace

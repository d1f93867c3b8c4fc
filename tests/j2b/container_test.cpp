// The J2B header and zlib stream: UnpackBody's result table and the load
// results it leads to.

#include <zlib.h>

#include <algorithm>

#include "j2b_test_support.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::ContainerDesc;
using fixtures::j2b::StreamKind;
using fixtures::j2b::WrapJ2b;
using j2btest::Bytes;

// Checks the J2B container, a 24-byte header followed by a zlib stream, and the load results its
// outcomes lead to. A table of crafted files gives the expected UnpackBody result for each: 0 for
// success, -3 for a bad header or stream, and -4 when the stated length is over the cap. It also
// gives the LoadFile result: 0 when loaded, 3 on any container failure. Each file is run both from
// disk and from memory, and the two converters must then hold identical images. Other tests pin
// the codes for a missing file, exact inflation, a stated length longer than the data, a body that
// is not RIFF, and that every failed load keeps the previous image.
Bytes SmallBody() {
  return BodyBuilder().VariantTag(fixtures::j2b::Variant::kAmff).Song({}).Orders({0}).Pattern(
      0, 63, Bytes(64, 0)).Build();
}

// One crafted file, with the UnpackBody and LoadFile results it must produce.
struct UnpackCase {
  const char* name;
  Bytes file;
  int32_t unpackResult;
  uint8_t loadResult;
};

// Keeps the SmallBody body and replaces only the two magic words of the header.
Bytes Header(uint32_t magic, uint32_t second) {
  ContainerDesc container;
  container.magic = magic;
  container.second = second;
  return WrapJ2b(SmallBody(), container);
}

// Each case is one of three things: the good file, the good file with one container field changed
// through with(), or a prefix of the good file.
std::vector<UnpackCase> UnpackCases() {
  const Bytes body = SmallBody();
  const auto size = static_cast<uint32_t>(body.size());
  const Bytes good = WrapJ2b(body);
  // with() starts from a default ContainerDesc, so each case differs from the good file only in
  // the field its lambda sets.
  auto with = [&](auto change) {
    ContainerDesc container;
    change(container);
    return WrapJ2b(body, container);
  };
  // The 23-byte prefix cuts into the header and the 24-byte one ends exactly at it; both give -3.
  // A stated length 100 bytes too large still loads, but one byte too short fails. A packed length
  // of 0xFFFFFFFF, past the file's end, still succeeds. An unpacked length of 0xFFFFFFFF gives -4
  // from UnpackBody, yet LoadFile reports 3 as it does for the other container failures.
  return {
      {"complete", good, 0, 0},
      {"second magic DE AD BA BE", Header(0x4553554D, 0xBEBAADDE), 0, 0},
      {"bytes after the stream", with([](ContainerDesc& c) { c.trailing = Bytes(17, 0xAA); }), 0, 0},
      {"stated length larger than data", with([&](ContainerDesc& c) { c.unpackedLength = size + 100; }), 0, 0},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 23), -3, 3},
      {"wrong magic", Header(0x4553554E, 0xAFBEADDE), -3, 3},
      {"wrong second magic", Header(0x4553554D, 0xAFBEADDF), -3, 3},
      {"packed length 0", with([](ContainerDesc& c) { c.packedLength = 0; }), -3, 3},
      {"file ends at the header", Bytes(good.begin(), good.begin() + 24), -3, 3},
      {"unpacked length 0", with([](ContainerDesc& c) { c.unpackedLength = 0; }), -3, 3},
      {"unpacked length one short", with([&](ContainerDesc& c) { c.unpackedLength = size - 1; }), -3, 3},
      {"raw deflate", with([](ContainerDesc& c) { c.kind = StreamKind::kRawDeflate; }), -3, 3},
      {"gzip", with([](ContainerDesc& c) { c.kind = StreamKind::kGzip; }), -3, 3},
      {"needs a dictionary", with([](ContainerDesc& c) { c.dictionary = "RIFFAMFFMAIN"; }), -3, 3},
      {"truncated stream", with([](ContainerDesc& c) { c.cutStreamTo = 20; }), -3, 3},
      {"packed length past the file", with([](ContainerDesc& c) { c.packedLength = 0xFFFFFFFF; }), 0, 0},
      {"unpacked length beyond the cap", with([](ContainerDesc& c) { c.unpackedLength = 0xFFFFFFFF; }), -4, 3},
  };
}

// A file in memory gives the same results, and the same image, as on disk.
TEST(J2bContainer, UnpackAndLoadResults) {
  // Both converters are kept across all cases. After a failing case, each still holds the image of
  // the last good case.
  auto convertor = j2btest::NewConvertor();
  auto fromMemory = j2btest::NewConvertor();
  for (const UnpackCase& c : UnpackCases()) {
    SCOPED_TRACE(c.name);
    j2btest::TempFile file("unpack.j2b", c.file);
    EXPECT_EQ(convertor->UnpackBody(file.c_str()), c.unpackResult);
    EXPECT_EQ(convertor->LoadFile(file.c_str()), c.loadResult);
    // The same bytes are passed without a file and must give the same two results.
    EXPECT_EQ(fromMemory->UnpackBodyBytes(c.file.data(), c.file.size()), c.unpackResult);
    EXPECT_EQ(fromMemory->LoadBytes(c.file.data(), c.file.size()), c.loadResult);
    // After a failing case, both converters still hold the previous good image, so these
    // comparisons hold for failing cases too.
    ASSERT_EQ(fromMemory->GetImageSize(), convertor->GetImageSize());
    EXPECT_TRUE(std::equal(convertor->GetImage(), convertor->GetImage() + convertor->GetImageSize(),
                           fromMemory->GetImage()));
  }
  // A null pointer with length 0 is treated as a container failure, code 3.
  EXPECT_EQ(fromMemory->LoadBytes(nullptr, 0), 3);
}

TEST(J2bContainer, MissingFileGivesMinusOneAndLoadOne) {
  auto convertor = j2btest::NewConvertor();
  const char* path = "/nonexistent-folder/none.j2b";
  // UnpackBody returns -1 when the file cannot be opened, and LoadFile maps that to 1. With no
  // earlier load, there is no image and its size is 0.
  EXPECT_EQ(convertor->UnpackBody(path), -1);
  EXPECT_EQ(convertor->LoadFile(path), 1);
  EXPECT_EQ(convertor->GetImage(), nullptr);
  EXPECT_EQ(convertor->GetImageSize(), 0u);
}

TEST(J2bContainer, InflatesTheBodyExactly) {
  auto convertor = j2btest::NewConvertor();
  const Bytes body = SmallBody();
  j2btest::TempFile file("exact.j2b", WrapJ2b(body));
  ASSERT_EQ(convertor->UnpackBody(file.c_str()), 0);
  // UnpackedLength is the length stated in the header and InflatedLength is the number of bytes
  // zlib produced. For a well-formed file the two match.
  ASSERT_EQ(convertor->UnpackedLength(), body.size());
  ASSERT_EQ(convertor->InflatedLength(), body.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), convertor->UnpackedBody()));
}

// A stated length beyond the data: the bytes past the data were never
// written, so the walk stops where the data stops even when the RIFF size
// reaches further.
TEST(J2bContainer, BodyEndsWhereTheInflatedDataEnds) {
  auto convertor = j2btest::NewConvertor();
  // Build(4000) writes a RIFF size of 4000, far more than this short body holds. The container
  // then states 5000 unpacked bytes.
  const Bytes body = BodyBuilder().Orders({0, 1}).Build(/*riffSize=*/4000);
  ContainerDesc container;
  container.unpackedLength = 5000;
  j2btest::TempFile file("larger.j2b", WrapJ2b(body, container));
  ASSERT_EQ(convertor->LoadFile(file.c_str()), 0);
  EXPECT_EQ(convertor->UnpackedLength(), 5000u);
  EXPECT_EQ(convertor->InflatedLength(), body.size());
  // The order chunk is still read: orders {0, 1} plus the closing 255 give OrdNum 3. Nothing past
  // the inflated data is walked.
  EXPECT_EQ(j2btest::ImageView(*convertor).OrdNum(), 3);
}

TEST(J2bContainer, OldVersionStringIsAcceptedByThisZlib) {
  z_stream stream{};
  // Checks that the linked zlib returns Z_OK from inflateInit_ when given the older version string
  // "1.2.5" and the current z_stream size. The stream is then released.
  ASSERT_EQ(inflateInit_(&stream, "1.2.5", static_cast<int>(sizeof(z_stream))), Z_OK);
  inflateEnd(&stream);
}

// Every failure leaves the image of the last good load in place.
TEST(J2bContainer, FailedLoadsKeepThePreviousImage) {
  auto convertor = j2btest::NewConvertor();
  // A first, good load; its image is the reference that every later failure must leave in place.
  ASSERT_EQ(j2btest::LoadBytes(*convertor, WrapJ2b(SmallBody())), 0);
  const Bytes before(convertor->GetImage(), convertor->GetImage() + convertor->GetImageSize());

  const Bytes notRiff = WrapJ2b(Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0});
  ContainerDesc broken;
  broken.cutStreamTo = 10;
  // Three failures at different stages: a body that is not RIFF, a truncated stream, and a 2-byte
  // file shorter than the header.
  for (const Bytes& file : {notRiff, WrapJ2b(SmallBody(), broken), Bytes{'M', 'U'}}) {
    EXPECT_NE(j2btest::LoadBytes(*convertor, file), 0);
    ASSERT_EQ(convertor->GetImageSize(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), convertor->GetImage()));
  }
  // A missing file also keeps the image.
  EXPECT_EQ(convertor->LoadFile("/nonexistent-folder/x.j2b"), 1);
  EXPECT_EQ(convertor->GetImageSize(), before.size());
}

TEST(J2bContainer, BodyNotRiffGivesTwo) {
  auto convertor = j2btest::NewConvertor();
  // Three bodies that are not RIFF: one 3 bytes long, too short for the tag; one with the tag in
  // lower case; and one starting AMFF with no RIFF around it. Each gives 2.
  for (const Bytes& body : {Bytes{'R', 'I', 'F'}, Bytes{'r', 'i', 'f', 'f', 8, 0, 0, 0},
                            Bytes{'A', 'M', 'F', 'F', 0, 0, 0, 0}}) {
    EXPECT_EQ(j2btest::LoadBody(*convertor, body), 2);
  }
  // No earlier load succeeded, so there is still no image.
  EXPECT_EQ(convertor->GetImage(), nullptr);
}

}  // namespace

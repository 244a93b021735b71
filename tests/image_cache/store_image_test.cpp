/*
 * Runs whole images through the store call and inspects the files it leaves in the full and thumb
 * folders. Source images are generated once for the suite and shared read-only, while each test
 * gets its own empty cache folder and runtime. A test stores some bytes, checks the returned pair
 * of paths, then reads the files back and examines their headers, tables or pixels. Failure tests
 * also check that no half of a pair is left behind. Within one test the name matters: storing
 * again under a name whose pair exists leaves the old files in place.
 */
#include <gtest/gtest.h>

#include "image_cache/codec.hpp"
#include "image_cache/image_export.hpp"
#include "image_cache/store_image.hpp"
#include "test_support.hpp"
#include "text_shape.hpp"

namespace varnik::image_cache {
namespace {

using test::ByteVec;

// Holds the source images as static members and the runtime and cache folder as instance members.
// GoogleTest builds a new fixture object per test, so files from one test cannot reach another.
class StoreImageTest : public ::testing::Test {
 protected:
  // Generating images is the slow part, so it happens once, before the first test. The byte
  // vectors are filled here and not at program start, so code that runs during static
  // initialisation would see them empty.
  static void SetUpTestSuite() {
    sources_ = std::make_unique<test::TempDir>();
    const auto& dir = sources_->path();
    png_1000x500_ = test::make_image(dir, "-size 1000x500 gradient:red-blue", "a.png");
    jpeg_300x200_ =
        test::make_image(dir, "-size 300x200 gradient:yellow-green -quality 92", "b.jpg");
    png_481x10_ = test::make_image(dir, "-size 481x10 xc:orange", "c.png");
    png_10000x1_ = test::make_image(dir, "-size 10000x1 xc:purple", "d.png");
    png_480x480_ = test::make_image(dir, "-size 480x480 xc:teal", "e.png");
    gif_two_frames_ = test::make_image(dir, "-size 20x10 xc:red xc:blue -loop 0", "f.gif");
    webp_ = test::make_image(dir, "-size 100x50 xc:red", "g.webp");
    bmp_alpha_ = test::make_image(dir, "-size 30x20 'xc:rgba(0,255,0,0.5)'", "h.bmp");
    avif_ = test::make_image(dir, "-size 64x48 xc:red", "i.avif");
    tiff_ = test::make_image(dir, "-size 10x10 xc:red", "j.tif");
    grey_jpeg_ = test::make_image(dir, "-size 40x20 gradient: -colorspace Gray", "k.jpg");
    png_alpha_ = test::make_image(dir, "-size 50x40 'xc:rgba(255,0,0,0.5)'", "l.png", "PNG32");
  }
  static void TearDownTestSuite() { sources_.reset(); }

  // Storing does not create the full folder itself, as the missing-folder test shows, so both
  // folders must be in place first.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "full");
    std::filesystem::create_directories(dir_.path() / "thumb");
  }

  // Runs the asynchronous store to its end and returns its result. The default name gives
  // predictable paths; passing nullopt asks for a generated one.
  Result<ImagePaths> store(const ByteVec& bytes, std::optional<std::string> name = "pic") {
    return test::run(rt_, store_image_bytes(rt_.blocking_pool(), dir_.path(), name, bytes));
  }
  // Counts directory entries of any kind in both folders, so a leftover temporary file would show
  // up too. Both folders must exist, because the directory iterator throws on a missing one.
  std::size_t files_written() const {
    std::size_t count = 0;
    for (const char* sub : {"full", "thumb"}) {
      for ([[maybe_unused]] const auto& entry :
           std::filesystem::directory_iterator(dir_.path() / sub)) {
        ++count;
      }
    }
    return count;
  }
  std::string full(const std::string& name) const { return (dir_.path() / "full" / name).string(); }
  std::string thumb(const std::string& name) const {
    return (dir_.path() / "thumb" / name).string();
  }

  static inline std::unique_ptr<test::TempDir> sources_;
  static inline ByteVec png_1000x500_, jpeg_300x200_, png_481x10_, png_10000x1_, png_480x480_,
      gif_two_frames_, webp_, bmp_alpha_, avif_, tiff_, grey_jpeg_, png_alpha_;

  runtime::Runtime rt_{1, 2};
  test::TempDir dir_;
};

// Checks size, quality and layout of a JPEG. An ASSERT that fails here returns from this helper
// alone, and the calling test goes on.
void expect_jpeg(const ByteVec& bytes, std::uint32_t width, std::uint32_t height, int quality,
                 std::size_t components) {
  const test::JpegInfo info = test::jpeg_info(bytes);
  ASSERT_TRUE(info.valid);
  EXPECT_TRUE(info.baseline);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  ASSERT_EQ(info.components.size(), components);
  // 0x11 means one by one sampling, so colour is stored at full resolution with no chroma
  // reduction.
  for (const auto& component : info.components) EXPECT_EQ(component.sampling, 0x11);
  // Guards the indexing below: a grey image needs one quantisation table, a colour image a second
  // one for both chroma components. Comparing tables is how the quality is verified, since a JPEG
  // does not record the number itself.
  ASSERT_GE(info.tables.size(), components == 1 ? 1u : 2u);
  EXPECT_EQ(info.tables[0], test::expected_quant_table(0, quality));
  if (components == 3) {
    EXPECT_EQ(info.tables[1], test::expected_quant_table(1, quality));
    EXPECT_EQ(info.components[1].table, 1);
    EXPECT_EQ(info.components[2].table, 1);
  }
}

TEST_F(StoreImageTest, PngIsKeptAndItsThumbnailFitsWithin480) {
  Result<ImagePaths> paths = store(png_1000x500_);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->local_path, full("pic.png"));
  EXPECT_EQ(paths->thumb_path, thumb("pic.png"));
  // PNG bytes are stored as they came, with no re-encoding. The thumbnail halves along with its
  // source's proportions: 1000 x 500 becomes 480 x 240.
  EXPECT_EQ(test::read_file(paths->local_path), png_1000x500_);
  const test::PngInfo info = test::png_info(test::read_file(paths->thumb_path));
  EXPECT_EQ(info.width, 480u);
  EXPECT_EQ(info.height, 240u);
}

TEST_F(StoreImageTest, JpegIsReencodedAtQuality75AndSmallThumbnailIsNotEnlarged) {
  Result<ImagePaths> paths = store(jpeg_300x200_);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->local_path, full("pic.jpg"));
  EXPECT_EQ(paths->thumb_path, thumb("pic.jpg"));
  const ByteVec stored = test::read_file(paths->local_path);
  // The source was made at quality 92, so a straight copy would fail here. The stored file must
  // carry the tables for 75 and the thumbnail those for 85.
  EXPECT_NE(stored, jpeg_300x200_);
  expect_jpeg(stored, 300, 200, 75, 3);
  expect_jpeg(test::read_file(paths->thumb_path), 300, 200, 85, 3);
}

TEST_F(StoreImageTest, ThumbnailSidesAreRoundedAndAtLeastOne) {
  struct Case {
    const ByteVec* bytes;
    std::uint32_t width, height;
  };
  // 10 * 480 / 481 is 9.98 and rounds to 10; 1 * 480 / 10000 is 0.048 and is raised to 1. The last
  // image sits exactly on the limit and keeps its size.
  const Case cases[] = {
      {&png_481x10_, 480, 10}, {&png_10000x1_, 480, 1}, {&png_480x480_, 480, 480}};
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs its own name; under a shared one the second store would keep the first pair
    // and the wrong thumbnail would be measured.
    Result<ImagePaths> paths = store(*c.bytes, "case" + std::to_string(n++));
    ASSERT_TRUE(paths) << paths.error();
    const test::PngInfo info = test::png_info(test::read_file(paths->thumb_path));
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

// Large JPEGs are decoded at a fraction of their size before the Lanczos3 step; the fitted size
// still comes from the image's own size.
TEST_F(StoreImageTest, LargeJpegThumbnailsKeepTheirExactSize) {
  struct Case {
    const char* size;
    std::uint32_t width, height;
  };
  // Expected sides come from the original size, for example 1001 * 480 / 3841 = 125.09, so 125. At
  // the fractions noted, the longer side still exceeds 960, twice the thumbnail's limit, which
  // leaves detail for the final resize.
  const Case cases[] = {{"2001x1001", 480, 240},  // decoded at 1/2
                        {"1001x3841", 125, 480},  // 1/4
                        {"7681x20", 480, 1}};     // 1/8
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const ByteVec jpeg = test::make_image(
        sources_->path(), std::string("-size ") + c.size + " gradient:red-blue", "big.jpg");
    Result<ImagePaths> paths = store(jpeg, "big" + std::to_string(n++));
    ASSERT_TRUE(paths) << paths.error();
    expect_jpeg(test::read_file(paths->thumb_path), c.width, c.height, 85, 3);
  }
}

// A PNG whose header announces 20000 x 20000 RGBA (1.6 GB decoded) and holds almost nothing.
const ByteVec kHugePng = [] {
  const char bytes[] =
      "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x4e\x20\x00\x00"
      "\x4e\x20\x08\x06\x00\x00\x00\xe3\x70\x46\x39\x00\x00\x00\x0b\x49\x44\x41\x54\x78\x9c\x63"
      "\x60\x40\x05\x00\x00\x10\x00\x01\x39\xbd\x8f\x65\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42"
      "\x60\x82";
  // The length comes from sizeof because the data contains zero bytes; the subtraction drops the
  // terminator the compiler adds to the literal.
  return ByteVec(bytes, bytes + sizeof bytes - 1);
}();

TEST_F(StoreImageTest, HeaderAboveTheMemoryLimitFailsBeforeDecoding) {
  const Result<Image> decoded = decode_image(kHugePng);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "Memory limit exceeded");
  const Result<platform::RgbaImage> clipboard = prepare_clipboard_image(kHugePng);
  ASSERT_FALSE(clipboard);
  EXPECT_EQ(clipboard.error(), "Memory limit exceeded");
  // The store replaces the decoder's message with its own. No full file may appear either,
  // although a PNG would be kept unchanged, so the thumbnail has to be decoded before anything is
  // written.
  Result<ImagePaths> paths = store(kHugePng);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "Failed to decode image for thumb");
  EXPECT_EQ(files_written(), 0u);
}

TEST_F(StoreImageTest, AnimatedGifKeepsEveryFrameAndThumbnailIsTheFirstFrame) {
  Result<ImagePaths> paths = store(gif_two_frames_);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->local_path, full("pic.gif"));
  EXPECT_EQ(paths->thumb_path, thumb("pic.png"));
  EXPECT_EQ(test::read_file(paths->local_path), gif_two_frames_);
  const ByteVec thumb_bytes = test::read_file(paths->thumb_path);
  const test::PngInfo info = test::png_info(thumb_bytes);
  EXPECT_EQ(info.width, 20u);
  EXPECT_EQ(info.height, 10u);
  // Decoding the thumbnail tells the frames apart: the red first frame gives 255 in byte 0 and 0
  // in byte 2, while the blue second frame would give the reverse.
  Result<Image> decoded = decode_image(thumb_bytes);
  ASSERT_TRUE(decoded);
  Result<platform::RgbaImage> rgba = to_rgba8(*decoded);
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->rgba[0], 255);  // red, the first frame
  EXPECT_EQ(rgba->rgba[2], 0);
}

TEST_F(StoreImageTest, WebpIsKeptWithPngThumbnail) {
  Result<ImagePaths> paths = store(webp_);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->local_path, full("pic.webp"));
  EXPECT_EQ(test::read_file(paths->local_path), webp_);
  EXPECT_EQ(test::png_info(test::read_file(paths->thumb_path)).width, 100u);
}

TEST_F(StoreImageTest, BmpWithAlphaBecomesJpegWithoutAlpha) {
  Result<ImagePaths> paths = store(bmp_alpha_);
  ASSERT_TRUE(paths) << paths.error();
  // The full file keeps the bmp extension although its content is now JPEG, so readers must go by
  // the bytes. Three components in both files show that the alpha channel is gone.
  EXPECT_EQ(paths->local_path, full("pic.bmp"));
  EXPECT_EQ(paths->thumb_path, thumb("pic.jpg"));
  expect_jpeg(test::read_file(paths->local_path), 30, 20, 75, 3);
  expect_jpeg(test::read_file(paths->thumb_path), 30, 20, 85, 3);
}

TEST_F(StoreImageTest, GreyJpegKeepsOneComponentInFullFileAndThreeInThumbnail) {
  Result<ImagePaths> paths = store(grey_jpeg_);
  ASSERT_TRUE(paths) << paths.error();
  // The last argument is the component count: the full file stays grey with 1, the thumbnail is
  // written as colour with 3.
  expect_jpeg(test::read_file(paths->local_path), 40, 20, 75, 1);
  expect_jpeg(test::read_file(paths->thumb_path), 40, 20, 85, 3);
}

TEST_F(StoreImageTest, TransparentPngThumbnailKeepsItsAlpha) {
  Result<ImagePaths> paths = store(png_alpha_);
  ASSERT_TRUE(paths) << paths.error();
  // Colour type 6 in a PNG header is RGB with alpha.
  EXPECT_EQ(test::png_info(test::read_file(paths->thumb_path)).colour_type, 6);
}

TEST_F(StoreImageTest, UndecodableBytesWriteNothing) {
  struct Case {
    const ByteVec* bytes;
    const char* error;
  };
  static const ByteVec empty;
  static const ByteVec text = test::text_bytes("hello, this is not an image at all\n");
  // A hundred bytes keep the PNG signature but not the image, so the format is recognised and
  // decoding fails. Being a local static, it is built when the test runs, after the suite setup
  // has filled the source.
  static const ByteVec broken_png = [] {
    ByteVec b(png_1000x500_.begin(), png_1000x500_.begin() + 100);
    return b;
  }();
  // The message shows which step failed. AVIF and the cut PNG get the thumbnail error; TIFF, plain
  // text and empty input get the general one. Reusing one name is harmless here because no case
  // leaves a file.
  const Case cases[] = {{&avif_, "Failed to decode image for thumb"},
                        {&broken_png, "Failed to decode image for thumb"},
                        {&tiff_, "Failed to decode image"},
                        {&text, "Failed to decode image"},
                        {&empty, "Failed to decode image"}};
  for (const Case& c : cases) {
    Result<ImagePaths> paths = store(*c.bytes);
    ASSERT_FALSE(paths);
    EXPECT_EQ(paths.error(), c.error);
    EXPECT_EQ(files_written(), 0u);
  }
}

TEST_F(StoreImageTest, WithoutANameEveryStoreMakesAFreshUuidPair) {
  Result<ImagePaths> first = store(png_480x480_, std::nullopt);
  Result<ImagePaths> second = store(png_480x480_, std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->local_path, second->local_path);
  const std::filesystem::path stored(first->local_path);
  EXPECT_EQ(stored.parent_path().filename(), "full") << first->local_path;
  EXPECT_EQ(stored.extension(), ".png") << first->local_path;
  EXPECT_TRUE(text_shape::is_uuid_v4(stored.stem().string())) << first->local_path;
  // Two stores of identical bytes leave two full files and two thumbnails, so equal content is not
  // merged.
  EXPECT_EQ(files_written(), 4u);
}

TEST_F(StoreImageTest, ExistingPairIsReusedAndAHalfPairIsWrittenAgain) {
  // The old files are not images at all, which proves that reuse depends on both files being
  // present and not on what they hold.
  test::write_file(full("pic.png"), test::text_bytes("old full"));
  test::write_file(thumb("pic.png"), test::text_bytes("old thumb"));
  ASSERT_TRUE(store(png_480x480_));
  EXPECT_EQ(test::read_file(full("pic.png")), test::text_bytes("old full"));
  EXPECT_EQ(test::read_file(thumb("pic.png")), test::text_bytes("old thumb"));

  // With one half gone the surviving full file is replaced as well, so the two files come from the
  // same source again.
  std::filesystem::remove(thumb("pic.png"));
  ASSERT_TRUE(store(png_480x480_));
  EXPECT_EQ(test::read_file(full("pic.png")), png_480x480_);
  EXPECT_TRUE(test::is_png(test::read_file(thumb("pic.png"))));
}

TEST_F(StoreImageTest, MissingFullFolderFailsWithTheSystemError) {
  std::filesystem::remove_all(dir_.path() / "full");
  Result<ImagePaths> paths = store(png_480x480_);
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(), "No such file or directory (os error 2)");
  // The thumbnail must not be left without its full file. The folder is checked directly because
  // the counting helper would throw on the removed one.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "thumb"));
}

}  // namespace
}  // namespace varnik::image_cache

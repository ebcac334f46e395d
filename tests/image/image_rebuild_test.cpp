// The rebuild engine on its own: the fit test at the exact bounds of every kind, the
// verification that refuses a read-back that is not the intended image, the failures that
// leave the output untouched, and the whole-file copy behind BACKUP.BIN and TEMP.BIN.
#include "image/image_rebuild.h"

#include <filesystem>

#include "image/image_loader.h"
#include "lzh/lzh.h"
#include "platform/files.h"
#include "tests/image/image_test_support.h"

namespace {

class IMAGE_REBUILD_TEST : public IMAGE_TEST_BASE {
 protected:
  // Scans a written image as the loader does and answers its layout.
  image_layout_record scanned(const std::string& path) {
    image_layout = {};
    image_layout.size_kind = size_kind_for(file_size(path).value_or(0));
    std::string refusal;
    EXPECT_TRUE(scan_image(path, refusal)) << refusal;
    return image_layout;
  }
  rebuild_request request_for(const std::string& image, const image_layout_record& layout) {
    rebuild_request request;
    request.layout = layout;
    request.image_path = image;
    request.archive_path = directory + "bios.rom";
    request.original_path = directory + "original.bin";
    request.work_directory = directory;
    request.output_path = directory + "OUT.BIN";
    // The length pack_module would have found: the archive as it stands (0 when missing).
    request.new_module_length = static_cast<std::uint32_t>(file_size(request.archive_path).value_or(0));
    return request;
  }
  // The files of the directory other than those named: what a failed rebuild left behind.
  std::vector<std::string> other_files(const std::vector<std::string>& known) {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) left.push_back(name);
    }
    return left;
  }
};

image_layout_record layout_of(std::uint8_t kind, bool flag, std::uint32_t module_offset, std::uint32_t span,
                              std::uint32_t others, std::uint32_t boot_block_offset, std::uint32_t file_size) {
  image_layout_record layout;
  layout.size_kind = kind;
  layout.boot_block_flag = flag;
  layout.module_offset = module_offset;
  layout.module_span = span;
  layout.others_length = others;
  layout.chain_end = span + others;
  layout.boot_block_offset = boot_block_offset;
  layout.boot_block_length = file_size - boot_block_offset;
  return layout;
}

TEST(MODULE_FITS, EveryKindAtItsExactBound) {
  struct fit_case {
    const char* what;
    image_layout_record layout;
    std::uint32_t longest;  // the longest archive that fits; one byte more does not
  };
  for (const auto& c : std::vector<fit_case>{
           // Kind 1: the chain (archive, checksum byte, 0x300 bytes of others) up to the boot block.
           {"kind 1", layout_of(1, false, 0, 0x8000, 0x300, 0x1E000, 0x20000), 0x1E000 - 0x300 - 1},
           // Kind 2 without the flag: module and checksum byte within the upper half, the
           // boot block after them.
           {"kind 2 no flag", layout_of(2, false, 0x20000, 0x8000, 0, 0x3E000, 0x40000), 0x20000 - 0x2000 - 1},
           // ... with other modules behind it: they move along and must fit too.
           {"kind 2 no flag, others", layout_of(2, false, 0x20000, 0x8000, 0x100, 0x3E000, 0x40000),
            0x20000 - 0x2000 - 1 - 0x100},
           // Kind 2 with the flag: the 128 KB rule with a boot block high up...
           {"kind 2 flag", layout_of(2, true, 0, 0x8000, 0x100, 0x3E000, 0x40000), 0x20000 - 0x2000 - 1},
           // ... and the front part with its 0xFF byte before the boot block, which binds
           // when the other modules take more than the lower half.
           {"kind 2 flag, long others", layout_of(2, true, 0, 0x1000, 0x21000, 0x3E000, 0x40000),
            0x3E000 - 0x21000 - 2},
           // Kind 4: the old bytes before the module, the front part and its 0xFF byte.
           {"kind 4", layout_of(4, true, 0x60000, 0x8000, 0x200, 0x7E000, 0x80000), 0x1E000 - 0x200 - 2},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(module_fits(c.layout, c.longest));
    EXPECT_FALSE(module_fits(c.layout, c.longest + 1));
    // The room left is what the archive could still grow by.
    EXPECT_EQ(module_room(c.layout, c.longest), 0);
    EXPECT_EQ(module_room(c.layout, c.longest - 7), 7);
    EXPECT_EQ(module_room(c.layout, c.longest + 1), -1);
  }
  EXPECT_FALSE(module_fits(layout_of(0, false, 0, 0x8000, 0, 0x1E000, 0x20000), 0x100));
  EXPECT_LT(module_room(layout_of(0, false, 0, 0x8000, 0, 0x1E000, 0x20000), 0x100), 0);
}

TEST_F(IMAGE_REBUILD_TEST, KindTwoArchiveOfTheLongestLengthIsWrittenAndOneByteMoreRefused) {
  // A 256 KB image without the flag and no other modules, whose boot block begins with six
  // erased bytes, so that a chain ending right at it still ends there.
  image_options options;
  options.image_size = 0x40000;
  options.boot_block_flag = false;
  options.other_modules = 0;
  options.patches.push_back({0x3E000, byte_vector(6, 0xFF)});
  const std::string image = write_image("IMAGE.BIN", build_image(sample_f000_image(), options));
  const byte_vector old_image = read_file(image);
  const image_layout_record layout = scanned(image);
  ASSERT_EQ(layout.boot_block_offset, 0x3E000u);
  const std::uint32_t longest = 0x20000 - layout.boot_block_length - 1;

  for (const std::uint32_t length : {longest, longest + 1}) {
    SCOPED_TRACE(length);
    // A stored member of exactly `length` bytes with its end mark: 36 header bytes for the
    // 9-character name, the data, the end mark.
    byte_vector data(length - 37);
    for (std::size_t k = 0; k < data.size(); ++k) data[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
    byte_vector archive = stored_member(data, "IMAGE.BIN", 0x5000);
    archive.push_back(0);
    ASSERT_EQ(archive.size(), length);
    write_file(directory + "bios.rom", archive);
    write_file(directory + "original.bin", data);

    const rebuild_outcome outcome = rebuild_image(request_for(image, layout));
    if (length == longest) {
      ASSERT_EQ(outcome.result, rebuild_result::written) << outcome.detail;
      const byte_vector written = read_file(directory + "OUT.BIN");
      EXPECT_TRUE(std::equal(old_image.begin(), old_image.begin() + 0x20000, written.begin()));
      EXPECT_TRUE(std::equal(archive.begin(), archive.end(), written.begin() + 0x20000));
      EXPECT_TRUE(std::equal(old_image.begin() + 0x3E000, old_image.end(), written.begin() + 0x3E000));
      EXPECT_EQ(outcome.new_layout.chain_end, longest + 1);
    } else {
      EXPECT_EQ(outcome.result, rebuild_result::overflow);
      EXPECT_FALSE(file_exists(directory + "OUT.BIN"));
    }
    std::filesystem::remove(directory + "OUT.BIN");
  }
}

TEST_F(IMAGE_REBUILD_TEST, AReadBackThatIsNotTheIntendedImageIsNeverRenamedOverTheOutput) {
  image_options options;
  const std::string image = write_image("IMAGE.BIN", build_image(sample_f000_image(), options));
  const image_layout_record layout = scanned(image);
  write_file(directory + "original.bin", module_original(sample_f000_image()));
  ASSERT_TRUE(compress_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom"));
  write_image("OUT.BIN", byte_vector(0x20000, 0x5A));
  const byte_vector before = read_file(directory + "OUT.BIN");
  const std::vector<std::string> known = {"IMAGE.BIN", "original.bin", "bios.rom", "OUT.BIN"};

  struct damage_case {
    const char* what;
    void (*damage)(const std::string& directory);
    const char* detail;
  };
  for (const auto& c : std::vector<damage_case>{
           // original.bin no longer what the archive holds (a changed F000 byte).
           {"module differs", [](const std::string& d) {
              byte_vector original = read_file(d + "original.bin");
              original[0x1E0C1] ^= 1;
              write_file(d + "original.bin", original);
            }, "does not decode to original.bin"},
           // An archive whose data bytes are damaged: the decoder fails or the CRC does not match.
           {"archive damaged", [](const std::string& d) {
              byte_vector archive = read_file(d + "bios.rom");
              for (std::size_t k = 200; k < 260; ++k) archive[k] = static_cast<std::uint8_t>(~archive[k]);
              write_file(d + "bios.rom", archive);
            }, "does not decode"},
       }) {
    SCOPED_TRACE(c.what);
    write_file(directory + "original.bin", module_original(sample_f000_image()));
    ASSERT_TRUE(compress_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom"));
    c.damage(directory);
    const rebuild_outcome outcome = rebuild_image(request_for(image, layout));
    EXPECT_EQ(outcome.result, rebuild_result::not_verified);
    EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << outcome.detail;
    EXPECT_EQ(read_file(directory + "OUT.BIN"), before);
    EXPECT_TRUE(other_files(known).empty());  // no temporary file left
  }
}

TEST_F(IMAGE_REBUILD_TEST, AChainEndingRightAtABootBlockThatIsNotErasedIsNotVerified) {
  // The fit test lets a kind 1 chain end at the boot block, but the loader would then walk
  // on into the boot block's bytes: the read-back check catches it.
  const std::string image = write_image("IMAGE.BIN", build_image(sample_f000_image(), image_options{}));
  image_layout_record layout = scanned(image);
  write_file(directory + "original.bin", module_original(sample_f000_image()));
  ASSERT_TRUE(compress_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom"));
  const auto length = static_cast<std::uint32_t>(file_size(directory + "bios.rom").value_or(0));
  // Pretend the other modules reach up to the boot block, as if they were that long.
  layout.boot_block_offset = length + 1 + layout.others_length;
  layout.boot_block_length = 0x20000 - layout.boot_block_offset;
  ASSERT_TRUE(module_fits(layout, length));
  const rebuild_outcome outcome = rebuild_image(request_for(image, layout));
  EXPECT_EQ(outcome.result, rebuild_result::not_verified);
  EXPECT_FALSE(file_exists(directory + "OUT.BIN"));
}

TEST_F(IMAGE_REBUILD_TEST, FailuresBeforeTheRenameLeaveTheOutputAsItWas) {
  const std::string image = write_image("IMAGE.BIN", build_image(sample_f000_image(), image_options{}));
  const image_layout_record layout = scanned(image);
  write_file(directory + "original.bin", module_original(sample_f000_image()));
  ASSERT_TRUE(compress_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom"));

  rebuild_request missing_archive = request_for(image, layout);
  missing_archive.archive_path = directory + "missing.rom";
  EXPECT_EQ(rebuild_image(missing_archive).result, rebuild_result::archive_unreadable);

  rebuild_request missing_image = request_for(directory + "MISSING.BIN", layout);
  EXPECT_EQ(rebuild_image(missing_image).result, rebuild_result::image_unreadable);
  // An image that is no longer the size it was loaded with.
  write_file(directory + "SHORT.BIN", byte_vector(0x10000, 0xFF));
  EXPECT_EQ(rebuild_image(request_for(directory + "SHORT.BIN", layout)).result, rebuild_result::image_unreadable);

  rebuild_request no_directory = request_for(image, layout);
  no_directory.output_path = directory + "no/such/dir/OUT.BIN";
  const rebuild_outcome outcome = rebuild_image(no_directory);
  EXPECT_EQ(outcome.result, rebuild_result::output_failed);
  EXPECT_FALSE(outcome.detail.empty());

  // A directory standing at the output's name is not replaced.
  std::filesystem::create_directory(directory + "OUT.BIN");
  EXPECT_EQ(rebuild_image(request_for(image, layout)).result, rebuild_result::output_failed);
  EXPECT_TRUE(std::filesystem::is_directory(directory + "OUT.BIN"));
  EXPECT_TRUE(other_files({"IMAGE.BIN", "original.bin", "bios.rom", "OUT.BIN", "SHORT.BIN"}).empty());
}

TEST_F(IMAGE_REBUILD_TEST, WrittenImageKeepsTheOutputsPermissionsAndReplacesALinksTarget) {
  const std::string image = write_image("IMAGE.BIN", build_image(sample_f000_image(), image_options{}));
  const image_layout_record layout = scanned(image);
  write_file(directory + "original.bin", module_original(sample_f000_image()));
  ASSERT_TRUE(compress_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom"));
  write_file(directory + "REAL.BIN", read_file(image));
  std::filesystem::permissions(directory + "REAL.BIN", std::filesystem::perms(0640));
  std::filesystem::create_symlink(directory + "REAL.BIN", directory + "OUT.BIN");

  const rebuild_outcome outcome = rebuild_image(request_for(image, layout));
  ASSERT_EQ(outcome.result, rebuild_result::written) << outcome.detail;
  EXPECT_TRUE(std::filesystem::is_symlink(directory + "OUT.BIN"));
  EXPECT_NE(read_file(directory + "REAL.BIN"), read_file(image));
  EXPECT_EQ(std::filesystem::status(directory + "REAL.BIN").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
}

TEST_F(IMAGE_REBUILD_TEST, WholeFileCopyIsCompleteOrNothing) {
  const byte_vector bytes = build_image(sample_f000_image(), image_options{});
  write_image("IMAGE.BIN", bytes);
  write_image("BACKUP.BIN", byte_vector(100, 1));
  ASSERT_TRUE(copy_whole_file(directory + "IMAGE.BIN", directory + "BACKUP.BIN"));
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), bytes);
  EXPECT_FALSE(copy_whole_file(directory + "MISSING.BIN", directory + "BACKUP.BIN"));
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), bytes);
  EXPECT_FALSE(copy_whole_file(directory + "IMAGE.BIN", directory + "no/dir/BACKUP.BIN"));
  EXPECT_TRUE(other_files({"IMAGE.BIN", "BACKUP.BIN"}).empty());
  // A link planted at the target's name is replaced by the copy; the file it pointed at
  // is never written.
  write_image("VICTIM.BIN", byte_vector(100, 7));
  std::filesystem::remove(directory + "BACKUP.BIN");
  std::filesystem::create_symlink(directory + "VICTIM.BIN", directory + "BACKUP.BIN");
  ASSERT_TRUE(copy_whole_file(directory + "IMAGE.BIN", directory + "BACKUP.BIN"));
  EXPECT_FALSE(std::filesystem::is_symlink(directory + "BACKUP.BIN"));
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), bytes);
  EXPECT_EQ(read_file(directory + "VICTIM.BIN"), byte_vector(100, 7));
}

TEST_F(IMAGE_REBUILD_TEST, PackingAnswersFitTighterFitOverflowOrNoInputAndNeverUsesAnOlderArchive) {
  const std::string image = write_image("IMAGE.BIN", build_image(sample_f000_image(), image_options{}));
  image_layout_record layout = scanned(image);
  const byte_vector original = module_original(sample_f000_image());
  write_file(directory + "original.bin", original);

  // The module's input cannot be opened: no archive, and the one of an earlier save stays
  // as it was (the save stops there rather than rebuild from it).
  write_file(directory + "bios.rom", byte_vector{1, 2, 3});
  std::filesystem::remove(directory + "original.bin");
  const packed_module missing = pack_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom", layout);
  EXPECT_EQ(missing.result, pack_result::no_input);
  EXPECT_EQ(read_file(directory + "bios.rom"), (byte_vector{1, 2, 3}));

  // The archive made by the standard encoder, its length answered, and the fit decided by
  // the layout.
  write_file(directory + "original.bin", original);
  const packed_module packed = pack_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom", layout);
  ASSERT_EQ(packed.result, pack_result::fits);
  EXPECT_FALSE(packed.tighter);
  EXPECT_EQ(packed.length, file_size(directory + "bios.rom").value_or(0));
  const byte_vector standard = read_file(directory + "bios.rom");
  // The tighter packing of the same module, as korvax6-lzh c --best writes it.
  ASSERT_TRUE(compress_module_tighter(directory + "original.bin", "IMAGE.BIN", directory + "tighter.rom"));
  const byte_vector tighter = read_file(directory + "tighter.rom");
  ASSERT_LT(tighter.size(), standard.size());
  const auto s = static_cast<std::uint32_t>(standard.size());
  const auto t = static_cast<std::uint32_t>(tighter.size());

  // Boot blocks that leave room for archives of these lengths: the standard archive while it
  // fits, the tighter one only when the standard one does not, an overflow when neither fits
  // (bios.rom then holds the tighter archive, the shorter of the two).
  struct room_case {
    std::uint32_t room;  // the longest archive that fits
    pack_result result;
    bool tighter;
    const byte_vector* archive;
    std::uint32_t free_bytes;
  };
  for (const auto& c : std::vector<room_case>{{s + 5, pack_result::fits, false, &standard, 5},
                                              {s, pack_result::fits, false, &standard, 0},
                                              {s - 1, pack_result::fits, true, &tighter, s - 1 - t},
                                              {t, pack_result::fits, true, &tighter, 0},
                                              {t - 1, pack_result::overflow, true, &tighter, 0}}) {
    SCOPED_TRACE(c.room);
    layout.boot_block_offset = c.room + 1 + layout.others_length;
    layout.boot_block_length = 0x20000 - layout.boot_block_offset;
    const packed_module again = pack_module(directory + "original.bin", "IMAGE.BIN", directory + "bios.rom", layout);
    EXPECT_EQ(again.result, c.result);
    EXPECT_EQ(again.tighter, c.tighter);
    EXPECT_EQ(again.length, c.archive->size());
    EXPECT_EQ(again.free_bytes, c.free_bytes);
    EXPECT_EQ(read_file(directory + "bios.rom"), *c.archive);
  }
}

}  // namespace

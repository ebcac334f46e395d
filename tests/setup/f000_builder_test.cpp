// Tests of the F000 fixture builder: what the loader checks (version, table words), the
// directory pointer and entry layout, and the demo images' size and shape.
#include "image/f000_texts.h"
#include "image/image_loader.h"
#include "tests/setup/setup_test_support.h"

namespace {

using F000_BUILDER_TEST = SETUP_STORE_TEST;

TEST_F(F000_BUILDER_TEST, DemoPassesTheLoadersChecks) {
  f000_image = make_demo_f000();
  std::string refusal;
  EXPECT_TRUE(check_bios_version(refusal)) << refusal;
  EXPECT_EQ(f000_image[0xE075], '6');
  EXPECT_EQ(f000_image[0xE076], '.');
  // Works on the global f000_image, so the demo image must be in place before this call; the
  // indexes checked next are its results.
  compute_derived_values();
  EXPECT_EQ(pm_table_index, 0);  // one table offset in each list
  EXPECT_EQ(auto_table_index, 0);
  EXPECT_EQ(image_word_0018, 9);
  EXPECT_EQ(f000_image[0xF85C], 0xBB);
  EXPECT_EQ((f000_word(0xF861) - f000_word(0xF85F)) % 7, 0);
  EXPECT_EQ(f000_text(message_text_offset), demo_layout().message);
  // The length byte is twice the last character's index: a message of 11 characters gives 20.
  EXPECT_EQ(f000_image[message_length_offset], static_cast<std::uint8_t>(2 * (demo_layout().message.size() - 1)));
  EXPECT_EQ(f000_text(bios_id_text_offset), demo_layout().bios_id);
}

// With one item and one menu entry, each directory range is a single entry long: the item's end
// pointer lies 25 bytes after its start, the menu's 3 bytes.
TEST_F(F000_BUILDER_TEST, EntriesLieWhereTheDirectorySays) {
  fixture_item item = item_in(3, 2, "Name", 4);
  item.text_end = "\x90";
  item.value_names = value_strings({"A", "B"}, {0, 1});
  item.max_value = 1;
  const built_f000 built = build_f000(layout_with({item}, {menu_entry(4, "Menu")}));
  const f000_array& im = built.image;
  // Reads a little-endian word, so bytes 43 20 give 0x2043. The masks wrap an address past 0xFFFF
  // to the image's start instead of reading outside the array.
  auto word = [&](unsigned at) { return static_cast<unsigned>(im[at & 0xFFFF] | (im[(at + 1) & 0xFFFF] << 8)); };
  const unsigned directory = word(0xF85D);
  const unsigned entry = built.entry_offsets[0][0];
  EXPECT_EQ(word(directory), entry);
  EXPECT_EQ(word(directory + 2), entry + 25);
  EXPECT_EQ(word(directory + 6), 0xFFFFu);
  EXPECT_EQ(word(directory + 8), built.menu_offsets[0]);
  EXPECT_EQ(word(directory + 10), built.menu_offsets[0] + 3u);
  EXPECT_EQ(word(entry + 17), tree_word(3, 2, 4));
  // Spells out the packing that tree_word must agree with: 4 x 2048 + 2 x 32 + 3 = 8259, or
  // 0x2043.
  EXPECT_EQ(word(entry + 17), (4u << 11) | (2u << 5) | 3u);
  const unsigned text = word(entry + 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&im[text]), 5), "Name\x90");
  // Each value name is followed by its own ending byte, 0 for A and 1 for B. The explicit length 4
  // keeps the comparison from stopping at the zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&im[word(entry + 11)]), 4), std::string("A\0B\1", 4));
  EXPECT_EQ(im[built.menu_offsets[0]], 4);
}

TEST_F(F000_BUILDER_TEST, DemoSizes) {
  auto count = [](const f000_layout& layout) {
    std::size_t items = 0;
    for (const auto& run : layout.runs) items += run.size();
    return items;
  };
  const std::size_t demo = count(demo_layout()), large = count(large_demo_layout());
  EXPECT_GE(demo, 40u);
  EXPECT_LE(demo, 150u);
  EXPECT_GT(large, 150u);
  load(make_large_demo_f000());
  // Menu entries are records too, and the count is one above their sum because a reset store
  // already counts 1.
  EXPECT_EQ(record_count, static_cast<int>(large + large_demo_layout().menu.size()) + 1);
  expect_each_record_placed_once();
}

TEST(F000_BUILDER_LIMIT_TEST, OverflowingRegionsAreRefused) {
  f000_layout layout;
  // Leaves 8 bytes for texts, while the item's name alone has 30, so the builder must throw rather
  // than write past the region.
  layout.texts_end = static_cast<std::uint16_t>(layout.texts_at + 8);
  layout.runs = {{item_in(1, 0, "A text longer than eight bytes")}};
  EXPECT_THROW(build_f000(layout), std::length_error);
}

}  // namespace

// korvax6-dump on whole images of every size and flag state and on damaged ones: exit
// codes, messages, well-formed JSON with the loaded values, and its work files removed;
// FIFO images and disks that fill up end with a message and a failure code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "fixtures/f000_builder.h"
#include "setup/item_store.h"
#include "tests/image/image_test_support.h"
#include "tests/image/json_check.h"
#include "tests/hostile_files_support.h"

namespace {
// Drives the dump tool as a child process through the shell and compares its exit code and
// standard output with values worked out from the options each image was built with. An image is
// built in memory and written under the test's directory, the fixture's run starts the tool on it,
// and the text it collects goes through parse_json when the code is 0. All runs of one test share
// a single temporary directory, so the check for leftovers follows each run before the next can
// hide whose files they are. The last checks but one turn to the JSON parser itself, since the
// other tests rest on its verdict.
struct tool_run {
  int exit_code = -1;  // -1: ended by a signal
  std::string output;
};

class DUMP_TEST : public IMAGE_TEST_BASE {
 protected:
  void SetUp() override {
    IMAGE_TEST_BASE::SetUp();
    // TMPDIR in run names this directory, which has to exist before the first run.
    std::filesystem::create_directories(dir / "tmp");
  }

  // Runs the tool with its temporary directory under this test's directory; stderr is
  // kept apart from the output and must hold no sanitizer report (in the sanitizer
  // build an AddressSanitizer report would otherwise pass for the codec's exit code 1).
  // `shell_prefix` runs before the tool (a file-size limit); a run that has not ended after
  // 60 seconds is stopped (exit code 124), so a tool that waits for ever fails the test.
  tool_run run(const std::string& image_path, const std::string& shell_prefix = "") {
    // The prefix stands in front of the assignments, so it must end with its own separator, as
    // file_size_limit_prefix does with "; ". Paths are put between single quotes and so must not
    // contain one. Exit code 86 keeps an AddressSanitizer stop apart from the tool's own codes 0
    // to 3, and timeout hands on the tool's code when it ends in time.
    const std::string command = shell_prefix + "TMPDIR='" + directory + "tmp' ASAN_OPTIONS=exitcode=86 timeout 60 '"
                                KORVAX_DUMP_TOOL "' '" + image_path + "' 2>'" + directory + "stderr.txt'";
    tool_run result;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    // The pipe is read to its end before pclose: a tool with more output than the pipe holds would
    // otherwise wait for a reader, or be ended by SIGPIPE when the pipe is closed.
    std::array<char, 4096> chunk{};
    while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) result.output.append(chunk.data(), n);
    const int status = pclose(pipe);
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    const byte_vector errors = read_file(directory + "stderr.txt");
    const std::string error_text(errors.begin(), errors.end());
    // UndefinedBehaviorSanitizer prints "runtime error" and by default lets the program go on, so
    // the exit code alone would not show it.
    if (error_text.find("Sanitizer") != std::string::npos || error_text.find("runtime error") != std::string::npos)
      ADD_FAILURE() << image_path << ": " << error_text;
    return result;
  }

  // The images, stderr.txt and dump.json lie one level above tmp, so whatever is found in here was
  // left by the tool.
  bool work_files_left() const { return !std::filesystem::is_empty(dir / "tmp"); }
};

// Gives the first item with that name, or nullptr. The pointer leads into doc, so doc must be kept
// in a variable for as long as the item is used.
const json_value* item_named(const json_value& doc, const std::string& name) {
  for (const auto& item : doc["items"].items)
    if (item["name"].text == name) return &item;
  return nullptr;
}
}  // namespace

TEST_F(DUMP_TEST, EverySizeAndFlagState) {
  struct row { std::uint32_t size; bool flag; std::uint32_t module; };
  // Each of the three sizes comes once with the boot block flag and once without.
  const row rows[] = {{0x20000, true, 0},       {0x20000, false, 0},       {0x40000, true, 0},
                      {0x40000, false, 0x20000}, {0x80000, true, 0x40000}, {0x80000, false, 0x70000}};
  for (const auto& r : rows) {
    image_options o;
    o.image_size = r.size;
    o.boot_block_flag = r.flag;
    o.module_offset = r.module;
    // True for the last row alone: 0x80000 with the module at 0x70000. The other 0x80000 row has
    // it at 0x40000 and a flag that is set.
    o.decoy = r.size == 0x80000 && r.module > 0x30000;
    const std::string path = write_image("DUMP.BIN", build_image(sample_f000_image(), o));
    const tool_run result = run(path);
    ASSERT_EQ(result.exit_code, 0) << r.size << " " << result.output;
    const auto doc = parse_json(result.output);
    ASSERT_TRUE(doc) << result.output;
    // A second, independent JSON parser looks at the same text where python3 is installed; without
    // it the test goes on with parse_json alone.
    if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
      write_file(directory + "dump.json", byte_vector(result.output.begin(), result.output.end()));
      EXPECT_EQ(std::system(("python3 -m json.tool '" + directory + "dump.json' >/dev/null").c_str()), 0);
    }
    const json_value& layout = (*doc)["image_layout"];
    EXPECT_EQ((*doc)["file"].text, "DUMP.BIN");
    EXPECT_EQ((*doc)["file_size"].integer(), r.size);
    // The shift counts blocks of 128 KB: 0x20000 gives 1, 0x40000 gives 2 and 0x80000 gives 4.
    EXPECT_EQ(layout["size_kind"].integer(), r.size >> 17 == 4 ? 4 : r.size >> 17);
    EXPECT_EQ(layout["size_label"].text, r.size == 0x20000 ? "1M" : r.size == 0x40000 ? "2M" : "4M");
    EXPECT_EQ(layout["boot_block_flag"].flag, r.flag);
    EXPECT_EQ(layout["module_offset"].integer(), r.module);
    // The boot block is the last 0x2000 bytes of the image, so it moves with the size: 0x1E000 in
    // the smallest, 0x7E000 in the largest.
    EXPECT_EQ(layout["boot_block_offset"].integer(), r.size - 0x2000);
    EXPECT_EQ(layout["boot_block_length"].integer(), 0x2000);
    EXPECT_EQ(layout["chain_end"].integer(), layout["module_span"].integer() + layout["others_length"].integer());
    // 76 + 100 = 176 bytes in every row, because the options that vary here do not touch the other
    // modules.
    EXPECT_EQ(layout["others_length"].integer(), (33 + 3 + 40) + (33 + 3 + 64));
    EXPECT_EQ((*doc)["pm_table_index"].integer(), 44);
    EXPECT_EQ((*doc)["auto_table_index"].integer(), 3);
    EXPECT_EQ((*doc)["image_word_0018"].integer(), 0xC0DE);
    EXPECT_EQ((*doc)["version"].text, "ZarelBIOS firmware v6.0 fixture");
    EXPECT_EQ((*doc)["message"].text, "KorVax6 fixture BIOS 1.0");
    EXPECT_EQ((*doc)["information"].text, "Fixture board, rev. 1");
    EXPECT_EQ((*doc)["bios_id"].text, "KX6-FIXTURE-ID");
    EXPECT_FALSE(work_files_left());
  }
}

TEST_F(DUMP_TEST, ItemsValueNamesAndTree) {
  const std::string path = write_image("ITEMS.BIN", build_image(sample_f000_image()));
  const tool_run result = run(path);
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const auto doc = parse_json(result.output);
  ASSERT_TRUE(doc) << result.output;
  EXPECT_EQ((*doc)["record_count"].integer(), 4);
  EXPECT_EQ((*doc)["menu_entry_count"].integer(), 1);
  // One less than record_count: record 0 is counted but is not listed as an item.
  ASSERT_EQ((*doc)["items"].items.size(), 3u);
  // Each item: its index, then every field of the record in the record's order but the
  // reserved text, so a field added to the record reaches the document too.
  std::vector<std::string> keys = {"index"};
  for (const auto& field : record_fields)
    if (field.offset != record_field::reserved_text) keys.push_back(field.name);
  for (const auto& item : (*doc)["items"].items) EXPECT_EQ(item.keys, keys);

  const json_value* order = item_named(*doc, "Start Order");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ((*order)["name_end"].integer(), ':');
  // The length of "Start Order" without the ':' that ends it, 5 + 1 + 5 = 11.
  EXPECT_EQ((*order)["name_length"].integer(), 11);
  EXPECT_EQ((*order)["flags"].integer(), 4);
  EXPECT_EQ((*order)["entry_offset"].integer(), 0x9100 + 25);
  EXPECT_EQ((*order)["name_offset"].integer(), 0x9320);
  EXPECT_EQ((*order)["value_names_offset"].integer(), 0x9360);
  EXPECT_EQ((*order)["max_value"].integer(), 2);
  EXPECT_EQ((*order)["bios_default"].integer(), 2);
  EXPECT_EQ((*order)["setup_default"].integer(), 1);
  const auto& names = (*order)["value_names"].items;
  // Values run from 0 to max_value, so a max_value of 2 needs three names.
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0]["name"].text, "A,C");
  EXPECT_EQ(names[0]["separator"].integer(), 1);
  // The literal is split because a hex escape takes every hex digit that follows: in "\x82CD" the
  // C and D would become part of the number.
  EXPECT_EQ(names[2]["name"].text, "\x82" "CD");  // a CP437 byte, written as \u0082
  EXPECT_EQ(names[2]["separator"].integer(), 2);
  // parse_json gives back the decoded byte, so the escape itself has to be looked for in the raw
  // output.
  EXPECT_NE(result.output.find("\"\\u0082CD\""), std::string::npos);

  const json_value* menu = item_named(*doc, "BASIC SETTINGS");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ((*menu)["group"].integer(), 0xFE);
  EXPECT_EQ((*menu)["opened_group"].integer(), 1);
  EXPECT_EQ((*menu)["child_count"].integer(), 2);
  // Compared with the menu's own index, not with a fixed number, so the link between the two
  // records is what is tested.
  EXPECT_EQ((*order)["parent"].integer(), (*menu)["index"].integer());

  const auto& used = (*doc)["group_used"].items;
  ASSERT_EQ(used.size(), 32u);
  EXPECT_NE(used[1].integer(), 0);
  EXPECT_EQ(used[2].integer(), 0);
  // The menu-bar heading in column 0 with its first child beside it, the second below.
  std::vector<std::array<long long, 4>> cells;
  for (const auto& cell : (*doc)["tree_grid"].items)
    cells.push_back({cell["row"].integer(), cell["column"].integer(), cell["item"].integer(), cell["status"].integer()});
  const std::vector<std::array<long long, 4>> expected = {{0, 0, 3, 0}, {0, 1, 1, 0}, {1, 1, 2, 4}};
  // Comparing whole vectors also fails on an extra cell, a missing one or another order. Each cell
  // is row, column, item, status: {1, 1, 2, 4} is record 2 in row 1, column 1, with status 4.
  EXPECT_EQ(cells, expected);
  EXPECT_EQ((*doc)["tree_rows"].integer(), 2);
  EXPECT_EQ((*doc)["tree_levels"].integer(), 2);
  EXPECT_EQ((*doc)["column_width"].integer(), 35);
}

TEST_F(DUMP_TEST, RefusedAndFatalImages) {
  struct row {
    const char* what;
    std::uint32_t size;  // the file is cut or padded to this size when non-zero
    image_options options;
    int exit_code;
    const char* output;  // exact standard output
  };
  std::vector<row> rows;
  // Each case starts from fresh default options and changes only what it is about, so no case
  // inherits another's damage.
  auto add = [&](const char* what, int code, const char* output, auto change, std::uint32_t size = 0) {
    image_options o;
    change(o);
    rows.push_back({what, size, o, code, output});
  };
  add("no marker", 3, "Boot Block not found !\n", [](image_options& o) { o.marker = false; });
  add("other method", 2, "!! Not compressed Zarel binary code !!\n", [](image_options& o) { o.method = "-zz5-"; });
  add("no 5000 member", 2, "!! Not compressed Zarel binary code !!\n", [](image_options& o) {
    o.image_size = 0x80000;
    o.load_segment = 0x4000;
  });
  add("header sum", 1, "Header sum error\n", [](image_options& o) { o.bad_header_sum = true; });
  // "-lh7-" gets past the test for compressed code that "-zz5-" fails above, and is refused later
  // with another message but the same code 2.
  add("unknown method", 2, "!! BIOS version not 6.0 !!\n", [](image_options& o) { o.method = "-lh7-"; });
  // The largest 32-bit size: adding even a small header length to it wraps round, as 0xFFFFFFFF +
  // 37 gives 36. The run must end in the message, not follow the wrapped position.
  add("span wraps", 3, "Boot Block not found !\n", [](image_options& o) { o.compressed_size = 0xFFFFFFFFu; });
  add("zero-span entry", 3, "Boot Block not found !\n", [](image_options& o) {
    o.other_modules = 0;
    // Stored data keeps its 200 bytes, so the patch below, at 37 + 4 + 200 = 241, falls directly
    // behind it. A change of this length needs the same change in the patch offset.
    o.original_length = 200;
    o.stored = true;
    // In little-endian order the last four bytes are 0xFFFFFFFD, which plus 3 wraps to 0 in 32
    // bits. A walk that steps by the entry's span would stay on this entry for ever, so the run
    // must notice it and end with code 3.
    o.patches.push_back({37 + 4 + 200, {0x00, 0x00, '-', 'l', 'h', '0', '-', 0xFD, 0xFF, 0xFF, 0xFF}});
  });
  add("odd size", 2, "!! Not a 128, 256 or 512 KB image !!\n", [](image_options&) {}, 200000);
  add("tiny file", 2, "!! Not a 128, 256 or 512 KB image !!\n", [](image_options&) {}, 10);  // its member test passes
  // With no bytes at all the member test fails before the size is looked at, hence another message
  // than for the 10-byte file.
  add("empty file", 2, "!! Not compressed Zarel binary code !!\n", [](image_options&) {}, 1);
  for (const auto& r : rows) {
    byte_vector bytes = build_image(sample_f000_image(), r.options);
    // Size 1 stands for an empty file, because 0 already means that the image is left as built.
    // Added bytes are 0xFF.
    if (r.size) bytes.resize(r.size == 1 ? 0 : r.size, 0xFF);
    const tool_run result = run(write_image("BAD.BIN", bytes));
    EXPECT_EQ(result.exit_code, r.exit_code) << r.what;
    EXPECT_EQ(result.output, r.output) << r.what;
    EXPECT_FALSE(work_files_left()) << r.what;
  }
  const tool_run missing = run(directory + "MISSING.BIN");
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_EQ(missing.output, "File " + directory + "MISSING.BIN open error !\n");
  EXPECT_FALSE(work_files_left());
}

TEST_F(DUMP_TEST, GarbageNeverCrashesTheLoader) {
  // Pseudo-random and patterned files of the three sizes, and a module whose compressed
  // data is damaged: every run ends with an exit code of its own, never a signal.
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the byte is taken from bits
    // 16 to 23.
    return static_cast<std::uint8_t>(seed >> 16);
  };
  std::vector<byte_vector> files;
  // Four files for each size, in the order random, 0xFF, 0x00, "-lh" headers. With the damaged
  // image last there are 13, so a failure at file 6 means 0x40000 bytes of zeros (6 / 4 = 1, 6 % 4
  // = 2) and file 12 is the damaged one.
  for (const std::uint32_t size : {0x20000u, 0x40000u, 0x80000u}) {
    byte_vector random(size);
    for (auto& b : random) b = next();
    files.push_back(random);
    files.push_back(byte_vector(size, 0xFF));
    files.push_back(byte_vector(size, 0x00));
    // "-lh" everywhere with segment 5000: members whose sizes point anywhere.
    byte_vector lh(size, 0);
    // One header in each 64 KB, two in the smallest file and eight in the largest. The bound keeps
    // the write at k + 18 inside the file.
    for (std::size_t k = 0; k + 19 < size; k += 0x10000) {
      const std::uint8_t head[] = {0x80, 0x00, '-', 'l', 'h', '5', '-', 0xF0, 0xFF, 0x00, 0x00};
      std::copy(std::begin(head), std::end(head), lh.begin() + k);
      // Byte k + 17 stays 0, so the two bytes together read 0x5000 in little-endian order.
      lh[k + 18] = 0x50;
    }
    files.push_back(lh);
  }
  byte_vector damaged = build_image(sample_f000_image());
  // Changes 49 bytes, at 60, 67 and so on up to 396, and leaves those before 60 as built. The
  // values continue the sequence used above, so adding or removing a random file there changes
  // this damage too.
  for (std::size_t k = 60; k < 400; k += 7) damaged[k] = next();
  files.push_back(damaged);
  for (std::size_t f = 0; f < files.size(); ++f) {
    const tool_run result = run(write_image("G.BIN", files[f]));
    EXPECT_GE(result.exit_code, 0) << "file " << f << " ended by a signal";
    // The upper bound also catches the 86 of a sanitizer stop, the 124 of timeout, and the 128
    // plus signal number with which a shell reports a child ended by a signal.
    EXPECT_LE(result.exit_code, 3) << "file " << f;
    // Damaged input may still load; then the JSON must be whole.
    if (result.exit_code == 0) {
      EXPECT_TRUE(parse_json(result.output)) << "file " << f;
    }
    EXPECT_FALSE(work_files_left()) << "file " << f;
  }
}

TEST_F(DUMP_TEST, DemoSetupScreenInEverySize) {
  // The believable setup screen of the fixtures, with a power-on message too long for
  // the program's 79-character copy.
  f000_layout layout = demo_layout();
  layout.message = std::string(100, 'M');
  const f000_array f000 = build_f000(layout).image;
  // Works out the index from the two 16-bit words in the image: high minus low minus 3, halved as
  // a signed number and cut to a byte. Words 91 apart give 88 / 2 = 44. The sign matters when the
  // words are equal: -3 / 2 is -1, byte 0xFF, while an unsigned division of 0xFFFD would give
  // 0x7FFE, byte 0xFE.
  const auto expected_index = [&](std::uint16_t low, std::uint16_t high) {
    const auto difference = static_cast<std::uint16_t>((f000[high] | f000[high + 1] << 8) - (f000[low] | f000[low + 1] << 8) - 3);
    return static_cast<std::uint8_t>(static_cast<std::int16_t>(difference) / 2);
  };
  // Negative until the first size has been read; from then on each size is compared with the one
  // before.
  long long records = -1;
  for (const std::uint32_t size : {0x20000u, 0x40000u, 0x80000u}) {
    image_options o;
    o.image_size = size;
    const tool_run result = run(write_image("DEMO.BIN", build_image(f000, o)));
    ASSERT_EQ(result.exit_code, 0) << size << " " << result.output;
    const auto doc = parse_json(result.output);
    ASSERT_TRUE(doc) << result.output;
    EXPECT_EQ((*doc)["message"].text, std::string(79, 'M'));
    EXPECT_EQ((*doc)["version"].text, layout.version);
    EXPECT_EQ((*doc)["information"].text, layout.information);
    EXPECT_EQ((*doc)["bios_id"].text, layout.bios_id);
    EXPECT_EQ((*doc)["image_word_0018"].integer(), layout.word_0018);
    EXPECT_EQ((*doc)["pm_table_index"].integer(), expected_index(0xFE74, 0xFE76));
    EXPECT_EQ((*doc)["auto_table_index"].integer(), expected_index(0xF863, 0xF865));
    const long long count = (*doc)["record_count"].integer();
    EXPECT_GT(count, 50);
    EXPECT_EQ(static_cast<long long>((*doc)["items"].items.size()), count - 1);
    EXPECT_EQ((*doc)["menu_entry_count"].integer(), static_cast<long long>(layout.menu.size()));
    // The same setup screen whatever the image size.
    if (records >= 0) {
      EXPECT_EQ(count, records);
    }
    records = count;
    for (const auto& cell : (*doc)["tree_grid"].items) {
      EXPECT_GE(cell["item"].integer(), 1);
      EXPECT_LT(cell["item"].integer(), count);
      EXPECT_LT(cell["row"].integer(), (*doc)["tree_rows"].integer());
    }
    EXPECT_FALSE(work_files_left());
  }
}

// The hostile setup screens of the reader's tests, each wrapped into a whole image: the
// tool loads every one (exit 0), the JSON stays whole and the tree stays inside its grid.
TEST_F(DUMP_TEST, HostileSetupScreens) {
  const auto item = [](unsigned group, unsigned order, const std::string& text, unsigned opened = 0) {
    fixture_item i;
    i.group = static_cast<std::uint8_t>(group);
    i.order = static_cast<std::uint8_t>(order);
    i.opened_group = static_cast<std::uint8_t>(opened);
    i.text = text;
    return i;
  };
  const auto layout_of = [](std::vector<fixture_item> items, std::vector<fixture_menu_entry> menu) {
    f000_layout l;
    l.runs.push_back(std::move(items));
    l.menu = std::move(menu);
    return l;
  };
  struct hostile {
    const char* what;
    f000_layout layout;
    std::uint32_t image_size;
    long long record_count;
    long long tree_levels;
  };
  std::vector<hostile> cases;
  std::vector<fixture_item> many;
  for (unsigned k = 0; k < 400; ++k) many.push_back(item(1, k % 64, "Item " + std::to_string(k)));
  // Of the 360 records, record 0 is no item, which leaves 359 for "Item 0" to "Item 358". The menu
  // entry finds no room, so the tree has one level.
  cases.push_back({"400 entries", layout_of(many, {menu_entry(1, "Main")}), 0x20000, 360, 1});
  // A and B open each other's groups and Self opens its own. The three must end at the top with C
  // and D below them, which makes two levels; five items and record 0 make 6 records.
  cases.push_back({"group cycles",
                   layout_of({item(3, 0, "A", 4), item(4, 0, "B", 3), item(4, 1, "C"), item(6, 0, "Self", 6),
                              item(6, 1, "D")},
                             {}),
                   0x40000, 6, 2});
  std::vector<fixture_item> chain;
  // Each item opens the group of the next, eleven deep, while the grid has seven columns. The loop
  // over seen below requires that the items beyond the seventh level still get a cell.
  for (unsigned k = 1; k <= 10; ++k) chain.push_back(item(k, 0, "Level " + std::to_string(k), k + 1));
  chain.push_back(item(11, 0, "Deepest"));
  cases.push_back({"eleven levels", layout_of(chain, {}), 0x80000, 12, 7});
  // Both menu groups lie outside the 32 slots of group_used. One item, two menu entries and record
  // 0 make 4.
  cases.push_back({"menu groups 40 and 0xFE", layout_of({item(2, 0, "Item")}, {menu_entry(40, "Forty"), menu_entry(0xFE, "Odd")}),
                   0x20000, 4, 1});
  // Three texts go in but only two items come out: bytes from 0x80 up are dropped, which turns the
  // first menu text into "Main" and leaves nothing of the second, so it makes no record.
  cases.push_back({"menu text with high bytes",
                   layout_of({item(1, 0, "Item")}, {menu_entry(1, "Ma\x81\xFFin"), menu_entry(2, "\x80\x81\x82")}),
                   0x40000, 3, 2});
  cases.push_back({"empty menu text opening group 0", layout_of({item(1, 0, "Item")}, {menu_entry(1, "Main"), menu_entry(0xFF, "")}),
                   0x80000, 3, 2});
  // back() is the case just added, so this line must stay directly behind its push_back. The
  // message is checked through dump_of(5).
  cases.back().layout.message = std::string(120, 'L');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    image_options o;
    o.image_size = c.image_size;
    const tool_run result = run(write_image("HOSTILE.BIN", build_image(build_f000(c.layout).image, o)));
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const auto doc = parse_json(result.output);
    ASSERT_TRUE(doc) << result.output;
    const json_value& d = *doc;
    EXPECT_EQ(d["record_count"].integer(), c.record_count);
    EXPECT_EQ(static_cast<long long>(d["items"].items.size()), c.record_count - 1);
    EXPECT_EQ(d["tree_levels"].integer(), c.tree_levels);
    EXPECT_LE(d["tree_rows"].integer(), 360);
    std::vector<int> seen(static_cast<std::size_t>(c.record_count), 0);
    for (const auto& cell : d["tree_grid"].items) {
      EXPECT_LT(cell["row"].integer(), d["tree_rows"].integer());
      EXPECT_LT(cell["column"].integer(), 7);
      const long long i = cell["item"].integer();
      // These two stop the test before seen is indexed with a number outside it.
      ASSERT_GE(i, 1);
      ASSERT_LT(i, c.record_count);
      ++seen[static_cast<std::size_t>(i)];
    }
    // Starts at 1, as record 0 has no cell. Exactly one cell is required: 0 would be an item lost
    // from the tree, 2 an item shown twice.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "record " << i;
    EXPECT_FALSE(work_files_left());
  }
  // The outcomes that the mends promise, as the JSON shows them.
  const auto dump_of = [&](std::size_t k) {
    image_options o;
    o.image_size = cases[k].image_size;
    // The result is dereferenced without a test because the loop above has already asserted that
    // every case loads and parses. The argument is the position in cases, so a case inserted in
    // the middle shifts the numbers used below.
    return *parse_json(run(write_image("HOSTILE.BIN", build_image(build_f000(cases[k].layout).image, o))).output);
  };
  const json_value many_doc = dump_of(0);
  EXPECT_EQ(many_doc["items"].items.back()["name"].text, "Item 358");
  const json_value cycles = dump_of(1);
  for (const char* top : {"A", "B", "Self"}) {
    ASSERT_NE(item_named(cycles, top), nullptr) << top;
    EXPECT_EQ((*item_named(cycles, top))["parent"].integer(), 0) << top;
    EXPECT_EQ((*item_named(cycles, top))["level"].integer(), 7) << top;
  }
  const json_value menu_groups = dump_of(3);
  // Only slot 2, the group of the one item, may be set. A menu group cut to five bits would show
  // up here: 40 would land in slot 8 and 0xFE in slot 30.
  for (std::size_t g = 0; g < 32; ++g) EXPECT_EQ(menu_groups["group_used"].items[g].integer(), g == 2 ? 1 : 0) << g;
  const json_value high = dump_of(4);
  ASSERT_NE(item_named(high, "Main"), nullptr);
  // Four of the six bytes of the menu text remain.
  EXPECT_EQ((*item_named(high, "Main"))["name_length"].integer(), 4);
  const json_value empty_menu = dump_of(5);
  EXPECT_NE(item_named(empty_menu, "Main"), nullptr);
  EXPECT_EQ(item_named(empty_menu, " DUMMY MENU BAR "), nullptr);
  EXPECT_EQ(empty_menu["message"].text, std::string(79, 'L'));
}

TEST(JSON_CHECK_TEST, AcceptsOnlyWellFormedDocuments) {
  EXPECT_TRUE(parse_json(R"({"a": [1, -2, 3.5e1], "b": {"c": "x\u0082\"y"}, "d": true, "e": null})"));
  const auto doc = parse_json(R"({"s": "\u0041\u00ff", "n": 65535})");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["s"].text, "A\xff");
  EXPECT_EQ((*doc)["n"].integer(), 65535);
  for (const char* bad : {"", "{", "{\"a\": }", "[1,]", "{\"a\": 1} x", "\"\x01\"", "[01]", "{a: 1}", "[\"\\u12\"]"})
    EXPECT_FALSE(parse_json(bad)) << bad;
}
TEST_F(DUMP_TEST, FifoImagesAndFullDisksEndWithAFailure) {
  // A setup screen of 359 items: the store that holds them is the largest work file.
  f000_layout many;
  std::vector<fixture_item> items;
  for (unsigned k = 0; k < 400; ++k) {
    fixture_item i;
    i.group = 1;
    i.order = static_cast<std::uint8_t>(k % 64);
    i.text = "Item " + std::to_string(k);
    items.push_back(i);
  }
  many.runs.push_back(items);
  many.menu = {menu_entry(1, "Main")};
  image_options kind1;
  image_options kind2;
  kind2.image_size = 0x40000;
  write_image("ONE.BIN", build_image(sample_f000_image(), kind1));
  write_image("TWO.BIN", build_image(sample_f000_image(), kind2));
  write_image("MANY.BIN", build_image(build_f000(many).image, kind1));
  ASSERT_EQ(mkfifo((directory + "FIFO.BIN").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "ONE.BIN", dir / "LINK.BIN");

  struct failing_run {
    const char* what;
    std::string image;
    unsigned long file_limit;  // bytes a file may reach; 0 for no limit
    int exit_code;
    std::string output_start, output_end;
  };
  // The store is made whole (224,640 bytes) before the image is read, so a limit that cuts
  // 2MBIOS.BIN or original.bin stops at korvax.tmp first; the load's own tests cut those.
  const failing_run runs[] = {
      {"FIFO image", "FIFO.BIN", 0, 3, "File " + directory + "FIFO.BIN open error !\n", ""},
      {"korvax.tmp cut at 150,016 bytes", "MANY.BIN", 150016, 3, "Can't open file korvax.tmp !\n", ""},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    // 150,016 is 293 blocks of 512, so the prefix loses nothing in its division. The store has
    // 224,640 / 360 = 624 bytes a record, so the limit falls after 240 whole records.
    const tool_run result = run(directory + r.image, r.file_limit ? file_size_limit_prefix(r.file_limit) : "");
    EXPECT_EQ(result.exit_code, r.exit_code) << result.output;
    // substr stops at the end of a shorter output, so that shows as a difference and does not
    // throw.
    EXPECT_EQ(result.output.substr(0, r.output_start.size()), r.output_start);
    // The sizes are compared first: with a shorter output the unsigned subtraction would wrap, and
    // compare would throw on the position.
    EXPECT_TRUE(result.output.size() >= r.output_end.size() &&
                result.output.compare(result.output.size() - r.output_end.size(), r.output_end.size(), r.output_end) == 0)
        << result.output;
    // With no expected end, the start is the whole output and nothing may follow it.
    if (r.output_end.empty()) {
      EXPECT_EQ(result.output, r.output_start);
    }
    EXPECT_FALSE(work_files_left());
  }

  // Without the limit the same images load, all 359 items of the large one; an image named
  // through a link is the user's own choice and is followed.
  const tool_run whole = run(directory + "MANY.BIN");
  ASSERT_EQ(whole.exit_code, 0) << whole.output;
  const auto doc = parse_json(whole.output);
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["record_count"].integer(), 360);
  EXPECT_EQ((*doc)["items"].items.size(), 359u);
  EXPECT_EQ(run(directory + "LINK.BIN").exit_code, 0);
  // The limit equals the image's size, 0x40000 or 512 blocks. A file may reach the limit and only
  // a write past it fails, so a work file as long as the image still fits, as does the store with
  // its 224,640 bytes.
  EXPECT_EQ(run(directory + "TWO.BIN", file_size_limit_prefix(262144)).exit_code, 0);
}

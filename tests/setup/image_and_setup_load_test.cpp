// The whole load as the editor and the dump tool run it: the image steps, the hook between
// them and the setup-screen reader, and the state that a refused image leaves behind.
#include <gtest/gtest.h>

#include "fixtures/image_builder.h"
#include "setup/image_and_setup_load.h"
#include "tests/setup/setup_test_support.h"

namespace {
class WHOLE_LOAD_TEST : public SETUP_STORE_TEST {
 protected:
  std::string work() const { return directory.string() + "/"; }
  std::string write_image(const std::string& name, const byte_vector& bytes) const {
    write_file(work() + name, bytes);
    return work() + name;
  }
};

int hook_calls = 0;
int records_at_hook = -1;
void note_hook() {
  ++hook_calls;
  records_at_hook = record_count;
}

bool same_grid(const decltype(tree_grid)& a, const decltype(tree_grid)& b) {
  for (std::size_t r = 0; r < a.size(); ++r)
    for (std::size_t c = 0; c < a[r].size(); ++c)
      if (a[r][c].item != b[r][c].item || a[r][c].status != b[r][c].status || a[r][c].mark != b[r][c].mark)
        return false;
  return true;
}

bool tree_grid_empty() {
  for (const auto& row : tree_grid)
    for (const auto& cell : row)
      if (cell.item != 0 || cell.status != 0 || cell.mark != 0) return false;
  return true;
}
}  // namespace

TEST_F(WHOLE_LOAD_TEST, AcceptedImageIsReadAsItsF000ImageIsAfterTheHook) {
  // What the reader makes of the F000 image on its own, to compare the whole load with.
  const f000_array f000 = make_demo_f000();
  load(f000);
  const int expected_records = record_count;
  const auto expected_grid = tree_grid;
  const auto expected_rows = tree_rows;
  ASSERT_GT(expected_records, 1);

  const std::string path = write_image("DEMO.BIN", build_image(f000));
  placement_row = 0;  // placed from row 0 again, as for the first load of a run
  hook_calls = 0;
  records_at_hook = -1;
  const load_result result = load_image_and_setup_screen(path, work(), note_hook);
  ASSERT_EQ(result.stop, load_stop::accepted) << result.refusal;
  EXPECT_EQ(result.refusal, "");
  EXPECT_EQ(image_file_name, "DEMO.BIN");
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(records_at_hook, 1);  // reset, not yet read, when the hook runs
  EXPECT_EQ(record_count, expected_records);
  EXPECT_EQ(tree_rows, expected_rows);
  EXPECT_TRUE(same_grid(tree_grid, expected_grid));
  // No hook is needed.
  EXPECT_EQ(load_image_and_setup_screen(path, work(), nullptr).stop, load_stop::accepted);
  EXPECT_EQ(record_count, expected_records);
}

TEST_F(WHOLE_LOAD_TEST, RefusalsNameTheirStepAndLeaveTheSetupStateReset) {
  f000_bytes old_version = make_demo_f000();
  old_version[0xE075] = '5';
  old_version[0xE076] = '0';
  byte_vector odd = build_image(make_demo_f000());
  odd.resize(200000, 0xFF);
  struct refusal_case {
    std::string name;
    byte_vector bytes;
    load_stop stop;
    const char* text;
  };
  const refusal_case cases[] = {
      {"ZERO.BIN", byte_vector(0x20000, 0), load_stop::scan, "!! Not compressed Zarel binary code !!"},
      {"ODD.BIN", odd, load_stop::size, "!! Not a 128, 256 or 512 KB image !!"},
      {"original.bin", build_image(make_demo_f000()), load_stop::before_extraction, "!! Work file can't be loaded !!"},
      {"OLD.BIN", build_image(old_version), load_stop::version, "!! BIOS version not 6.0 !!"},
  };
  const std::string good = write_image("GOOD.BIN", build_image(make_demo_f000()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(load_image_and_setup_screen(good, work(), nullptr).stop, load_stop::accepted);
    ASSERT_GT(record_count, 1);
    const std::string path = write_image(c.name, c.bytes);
    hook_calls = 0;
    const load_result result = load_image_and_setup_screen(path, work(), note_hook);
    EXPECT_EQ(result.stop, c.stop);
    EXPECT_EQ(result.refusal, c.text);
    EXPECT_EQ(hook_calls, 0);
    EXPECT_EQ(record_count, 1);
    EXPECT_EQ(tree_rows, 0);
    EXPECT_TRUE(tree_grid_empty());
  }
}

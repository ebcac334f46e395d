// The structure tree on the cell array: connectors, cut names, colours, cursor and scroll bars;
// movement keys and their edge cases, locate ring, key loop, TOOL box and sub-item list.
#include "tests/setup/tree_test_support.h"
#include "tests/ui/ui_test_support.h"

namespace {

using TREE_VIEW_TEST = TREE_TEST;

int foreground(int x, int y) { return attr_at(x, y) & 0x0F; }
int background(int x, int y) { return (attr_at(x, y) >> 4) & 0x07; }

// Depth 3: three columns of width 24; column 1's connector at 27, column 2's at 52.
//   0  Main      Date
//   1            Drive   Type
//   2                    Mode
//   3            A name longer than twenty-two characters
//   4  Advanced  Cache
f000_layout depth_three_layout() {
  return layout_with({item_in(1, 0, "Date"), item_in(1, 1, "Drive", 10), item_in(1, 2, "A name longer than twenty-two characters"),
                      item_in(10, 0, "Type"), item_in(10, 1, "Mode"), item_in(2, 0, "Cache")},
                     {menu_entry(1, "Main"), menu_entry(2, "Advanced")});
}

// A tree of `rows` rows: pages of ten items under menu-bar entries.
f000_layout tall_layout(int rows) {
  std::vector<fixture_item> items;
  std::vector<fixture_menu_entry> menu;
  for (int k = 0; k < rows; ++k) {
    const auto page = static_cast<unsigned>(1 + k / 10);
    if (k % 10 == 0) menu.push_back(menu_entry(static_cast<std::uint8_t>(page), "Page " + std::to_string(page)));
    items.push_back(item_in(page, static_cast<unsigned>(k % 10), "Row " + std::to_string(k)));
  }
  return layout_with(items, menu);
}

void press(int code) { handle_tree_key(code); }
std::pair<int, int> cursor_cell() { return {window_top + cursor_row, cursor_column}; }

TEST_F(TREE_VIEW_TEST, ConnectorsOfADepthThreeTreeStandAtTheirColumns) {
  load(depth_three_layout());
  draw_tree_screen();
  ASSERT_EQ(tree_levels, 3);
  ASSERT_EQ(column_width, 24);
  EXPECT_EQ(text_at(4, 5, 4), "Main");
  // Main's line runs to its cell's last position, then Date's first-child connector.
  for (int x = 8; x <= 26; ++x) EXPECT_EQ(char_at(x, 5), 0xC4) << x;
  EXPECT_EQ(char_at(27, 5), 0xC2);  // ┬: Date has later siblings
  EXPECT_EQ(char_at(28, 5), 0xC4);
  EXPECT_EQ(text_at(29, 5, 4), "Date");
  EXPECT_EQ(char_at(27, 6), 0xC3);  // ├ Drive
  EXPECT_EQ(text_at(29, 6, 5), "Drive");
  EXPECT_EQ(char_at(51, 6), 0xC4);
  EXPECT_EQ(char_at(52, 6), 0xC2);  // ┬ Type, first child with a sibling
  EXPECT_EQ(text_at(54, 6, 4), "Type");
  EXPECT_EQ(char_at(27, 7), 0xB3);  // │ down to the long item
  EXPECT_EQ(char_at(52, 7), 0xC0);  // └ Mode
  EXPECT_EQ(text_at(54, 7, 4), "Mode");
  EXPECT_EQ(char_at(27, 8), 0xC0);  // └ the last item of Main
  EXPECT_EQ(char_at(52, 8), ' ');
  EXPECT_EQ(text_at(4, 9, 8), "Advanced");
  EXPECT_EQ(char_at(27, 9), 0xC4);  // ─ an only child
  EXPECT_EQ(char_at(26, 7), ' ');   // no line where nothing continues
  EXPECT_EQ(char_at(27, 10), ' ');
  // Lines in colour 7 on the tree background.
  EXPECT_EQ(foreground(27, 6), 7);
  EXPECT_EQ(background(27, 6), 1);
  EXPECT_EQ(background(60, 12), 1);
}

TEST_F(TREE_VIEW_TEST, NamesAreCutAtTheColumnWidthLessTwo) {
  load(depth_three_layout());
  draw_tree_screen();
  const std::string full = "A name longer than twenty-two characters";
  EXPECT_EQ(text_at(29, 8, 22), full.substr(0, 22));
  EXPECT_EQ(text_at(51, 8, 5), "     ");
  EXPECT_EQ(name(find(full)), full);
}

TEST_F(TREE_VIEW_TEST, ColoursOfMarkedShowOnlyAndDisabledItems) {
  load(depth_three_layout());
  draw_tree_screen();
  ASSERT_TRUE(mark("Date"));
  ASSERT_TRUE(toggle_show_only(at("Drive").first, at("Drive").second));  // Drive, Type and Mode
  ASSERT_TRUE(toggle_disabled(at("Cache").first, at("Cache").second));
  redraw_tree(0);
  struct colour_case {
    const char* item;
    int x, y;
    int colour, mono;
  };
  const std::vector<colour_case> cases = {{"Date", 29, 5, 15, 15}, {"Drive", 29, 6, 8, 7}, {"Mode", 54, 7, 8, 7},
                                          {"Cache", 29, 9, 0, 7},   {"Main", 4, 5, 7, 7}};
  press(scan::home);
  press(scan::right);  // the cursor on Date: its bar keeps the text colour
  for (const auto& k : cases) {
    SCOPED_TRACE(k.item);
    EXPECT_EQ(foreground(k.x, k.y), k.colour);
  }
  EXPECT_EQ(background(29, 5), 6);
  EXPECT_EQ(foreground(33, 5), 6);  // the rest of the bar in the bar's colour
  EXPECT_EQ(background(29, 6), 1);
  use_monochrome();
  redraw_tree(0);
  press(scan::home);
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string("monochrome ") + k.item);
    if (std::string(k.item) == "Main") continue;  // under the bar
    EXPECT_EQ(foreground(k.x, k.y), k.mono);
    EXPECT_EQ(background(k.x, k.y), 0);
  }
  EXPECT_EQ(background(4, 5), 7);  // the bar on Main: text 0 on 7
  EXPECT_EQ(foreground(4, 5), 0);
  EXPECT_EQ(foreground(20, 5), 0);
}

TEST_F(TREE_VIEW_TEST, CursorBarAndScrollBarFollowTheCursor) {
  load(tall_layout(40));  // 40 rows: four pages of ten items, the first on its page's row
  draw_tree_screen();
  EXPECT_EQ(char_at(77, 5), 30);
  EXPECT_EQ(char_at(77, 21), 31);
  EXPECT_EQ(char_at(77, 6), 8);
  EXPECT_EQ(foreground(77, 6), 15);
  EXPECT_EQ(background(77, 6), 0);
  // The bar covers the text columns of the cell: 35-wide columns give 33 cells.
  ASSERT_EQ(column_width, 35);
  EXPECT_EQ(background(4, 5), 6);
  EXPECT_EQ(background(36, 5), 6);
  EXPECT_EQ(background(37, 5), 1);
  press(scan::end);
  EXPECT_EQ(window_top, tree_rows - 17);
  EXPECT_EQ(cursor_row, 16);
  EXPECT_EQ(char_at(77, 20), 8);  // the thumb on the last track cell
  EXPECT_EQ(char_at(77, 6), ' ');
  EXPECT_EQ(background(4, 5), 1);  // the bar left the first line
  EXPECT_EQ(background(40, 21), 6);  // on "Row 39" in column 1
  press(scan::page_up);
  EXPECT_EQ(window_top, 6);
  const int p = static_cast<int>(static_cast<double>(window_top + cursor_row) / tree_rows * 14.0);
  EXPECT_EQ(char_at(77, 6 + p), 8);
}

TEST_F(TREE_VIEW_TEST, VerticalMovesStayInTheirColumnOrFallBack) {
  load(small_tree_layout());
  draw_tree_screen();
  struct move_case {
    const char* from;
    int key;
    const char* to;
  };
  const std::vector<move_case> cases = {
      {"Time", scan::up, "Date"},     {"Date", scan::up, "Main"},        // a first child: up to its parent
      {"Date", scan::down, "Time"},   {"Floppy", scan::down, "Cache"},   // the next item of the same depth
      {"Main", scan::down, "Advanced"}, {"Size", scan::down, "Rate"},
      {"Exit", scan::down, "Exit"},   {"Main", scan::up, "Main"},        // nothing further: stays
      {"Fast", scan::right, "Slow"},  {"Delay", scan::right, "Exit"},  {"Exit", scan::right, "Exit"},
      {"Slow", scan::left, "Mode"},   {"Type", scan::left, "Drive"},     {"Size", scan::left, "Drive"},
      {"Advanced", scan::left, "Main"}, {"Main", scan::left, "Main"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.from) + " key " + std::to_string(k.key));
    const auto [r, c] = at(k.from);
    window_top = 0;
    cursor_row = static_cast<std::int16_t>(r);
    cursor_column = static_cast<std::int16_t>(c);
    press(k.key);
    EXPECT_EQ(cursor_cell(), at(k.to));
  }
}

TEST_F(TREE_VIEW_TEST, DownFromTheLastTopLevelItemGoesToItsFirstChild) {
  load(layout_with({item_in(1, 0, "Date"), item_in(2, 0, "Cache"), item_in(2, 1, "Boot")},
                   {menu_entry(1, "Main"), menu_entry(2, "Advanced")}));
  draw_tree_screen();
  press(scan::down);
  EXPECT_EQ(cursor_cell(), at("Advanced"));
  press(scan::down);
  EXPECT_EQ(cursor_cell(), at("Cache"));
  press(scan::down);
  EXPECT_EQ(cursor_cell(), at("Boot"));
}

TEST_F(TREE_VIEW_TEST, MovesAtTheTopAddNoRingEntry) {
  load(small_tree_layout());
  draw_tree_screen();
  press(scan::up);
  press(scan::left);
  press(scan::home);
  EXPECT_EQ(cursor_cell(), std::make_pair(0, 0));
  EXPECT_EQ(locate_index, 0);
  EXPECT_EQ(locate_full, 0);
}

TEST_F(TREE_VIEW_TEST, PrevLocateWalksBackThroughTheRing) {
  load(small_tree_layout());
  draw_tree_screen();
  // A (Main) -> B (Date) -> C (Time).
  press(scan::right);
  press(scan::down);
  ASSERT_EQ(cursor_cell(), at("Time"));
  press(tree_key::locate);
  EXPECT_EQ(cursor_cell(), at("Date"));
  press(tree_key::locate);
  EXPECT_EQ(cursor_cell(), at("Main"));
  press(tree_key::locate);
  EXPECT_EQ(cursor_cell(), at("Main"));  // the oldest entry stays
}

TEST_F(TREE_VIEW_TEST, PrevLocateAfterTenMovesStartsWithTheMostRecent) {
  load(tall_layout(40));
  draw_tree_screen();
  std::vector<std::pair<int, int>> visited{cursor_cell()};
  for (int k = 0; k < 12; ++k) {
    press(scan::down);
    visited.push_back(cursor_cell());
  }
  EXPECT_EQ(locate_full, 1);
  // The cursor stands at visited[12]; the ring holds visited[2] to visited[11].
  press(tree_key::locate);
  EXPECT_EQ(cursor_cell(), visited[11]);
  press(tree_key::locate);
  EXPECT_EQ(cursor_cell(), visited[10]);
  for (int k = 0; k < 9; ++k) press(tree_key::locate);
  EXPECT_EQ(cursor_cell(), visited[2]);
}

TEST_F(TREE_VIEW_TEST, EndPgUpPgDnAndHome) {
  load(small_tree_layout());  // 12 rows
  draw_tree_screen();
  press(scan::end);
  EXPECT_EQ(window_top, 0);
  EXPECT_EQ(cursor_cell(), at("Exit"));
  press(scan::page_down);  // nothing below the window
  EXPECT_EQ(cursor_cell(), at("Exit"));
  reload(tall_layout(40));
  reset_cursor();
  draw_tree_screen();
  ASSERT_EQ(tree_rows, 40);
  press(scan::page_down);
  EXPECT_EQ(window_top, 17);
  EXPECT_EQ(cursor_cell(), std::make_pair(17, 1));  // the first item of the line's row
  press(scan::page_down);  // 17 + 34 is past the end: as End
  EXPECT_EQ(window_top, 23);
  EXPECT_EQ(cursor_row, 16);
  press(scan::page_up);
  EXPECT_EQ(window_top, 6);
  EXPECT_EQ(cursor_cell(), std::make_pair(22, 1));
  press(scan::page_up);  // window_top 6: as Home
  EXPECT_EQ(cursor_cell(), std::make_pair(0, 0));
  EXPECT_EQ(window_top, 0);
  // Scrolling redraws the lines from the new window top.
  press(scan::end);
  EXPECT_EQ(text_at(40, 21, 6), "Row 39");
}

TEST_F(TREE_VIEW_TEST, EndKeepsTheWindowTopAtZeroUpToSeventeenRows) {
  struct end_case {
    int rows, window_top, cursor_row;
  };
  for (const end_case& k : std::vector<end_case>{{16, 0, 15}, {17, 0, 16}, {18, 1, 16}}) {
    SCOPED_TRACE(k.rows);
    reload(tall_layout(k.rows));
    reset_cursor();
    draw_tree_screen();
    ASSERT_EQ(tree_rows, k.rows);
    press(scan::end);
    EXPECT_EQ(window_top, k.window_top);
    EXPECT_EQ(cursor_row, k.cursor_row);
    EXPECT_EQ(cursor_cell(), at("Row " + std::to_string(k.rows - 1)));
  }
}

TEST_F(TREE_VIEW_TEST, FirstKeyAfterALoadPutsTheCursorBackAtTheTop) {
  load(small_tree_layout());
  window_top = 3;
  cursor_row = 4;
  cursor_column = 2;
  reload_stage = 1;
  draw_tree_screen();
  press(scan::down);
  EXPECT_EQ(reload_stage, 0);
  EXPECT_EQ(cursor_cell(), at("Advanced"));
}

TEST_F(TREE_VIEW_TEST, SpaceAndInsMoveMarkedItemsOnScreen) {
  load(small_tree_layout());
  draw_tree_screen();
  window_top = 0;
  cursor_row = 1;
  cursor_column = 1;  // Time
  press(tree_key::space);
  EXPECT_EQ(foreground(23, 6), 15);  // marked, under the bar (columns of width 18)
  press(scan::down);
  press(scan::down);  // Floppy
  ASSERT_EQ(cursor_cell(), at("Floppy"));
  press(tree_key::space);
  press(scan::down);  // Cache
  press(scan::down);  // Boot
  ASSERT_EQ(cursor_cell(), at("Boot"));
  press(scan::insert);
  EXPECT_EQ(text_at(23, 11, 4), "Time");
  EXPECT_EQ(text_at(23, 12, 6), "Floppy");
  EXPECT_EQ(foreground(23, 11), 7);  // no longer marked
  EXPECT_EQ(cursor_cell(), at("Boot"));
  check_invariants();
  // Del disables the item under the cursor and its colour follows.
  press(scan::up);
  press(scan::del);
  EXPECT_EQ(cell("Floppy").status, 8);
  press(scan::down);
  EXPECT_EQ(foreground(23, 12), 0);
}

TEST_F(TREE_VIEW_TEST, ToolBoxPlacementAndEntries) {
  load(small_tree_layout());
  draw_tree_screen();
  window_top = 0;
  cursor_row = 1;
  cursor_column = 1;  // Time; w = 18: column 1 starts at 19
  key_feed::start("d");  // Item Disable
  press(scan::alt_b);
  ASSERT_TRUE(key_feed::snapshot_taken);
  EXPECT_EQ(key_feed::char_in_snapshot(23, 7), 218);  // x = 19 + 4, y = 1 + 6
  EXPECT_EQ(key_feed::char_in_snapshot(49, 13), 217);
  std::string title;
  for (int x = 25; x < 31; ++x) title += static_cast<char>(key_feed::char_in_snapshot(x, 7));
  EXPECT_EQ(title, "\xC4TOOL\xC4");
  key_feed::stop();
  EXPECT_EQ(cell("Time").status, 8);
  // Placed left of the cursor and above it near the right and bottom edges.
  cursor_column = 3;  // w = 18: 3 * 19 + 48 > 79
  cursor_row = 13;
  key_feed::start(std::string(1, 27));
  press(scan::alt_b);
  EXPECT_EQ(key_feed::char_in_snapshot(51, 11), 218);  // x = 57 - 6, y = 13 - 2
  key_feed::stop();
  // Esc answers 255; an unknown letter too.
  push_key_byte(27);
  EXPECT_EQ(tool_box(10, 5), 255);
  push_key_bytes("q");
  EXPECT_EQ(tool_box(10, 5), 255);
  push_extended_key(scan::down);
  push_extended_key(scan::down);
  push_key_byte(13);
  EXPECT_EQ(tool_box(10, 5), 2);
}

TEST_F(TREE_VIEW_TEST, SubItemListShowsTenLinesAndScrolls) {
  std::vector<fixture_item> items;
  for (unsigned k = 0; k < 25; ++k) items.push_back(item_in(1, k, "Child " + std::to_string(k)));
  load(layout_with(items, {menu_entry(1, "Main"), menu_entry(9, "Empty")}));
  const int main_item = find("Main");
  ASSERT_EQ(store->get_child_count(main_item), 25);
  std::string keys;
  for (int k = 0; k < 12; ++k) keys += std::string("\0P", 2);
  keys += '\r';
  key_feed::start(keys);
  EXPECT_EQ(choose_sub_item(main_item, 4, 5, 4, "Main"), find("Child 12"));
  ASSERT_TRUE(key_feed::snapshot_taken);
  EXPECT_EQ(key_feed::char_in_snapshot(4, 5), 218);
  EXPECT_EQ(key_feed::char_in_snapshot(4, 15), 192);  // y + 10
  EXPECT_EQ(key_feed::char_in_snapshot(34, 15), 217);
  key_feed::stop();
  // No children: nothing shown, no key read.
  EXPECT_EQ(choose_sub_item(find("Empty"), 4, 5, 4, "Empty"), -1);
  push_key_byte(27);
  EXPECT_EQ(choose_sub_item(main_item, 4, 5, 4, "Main"), -1);
  // Alt+Right moves the cursor to the chosen child, on the window's first line.
  draw_tree_screen();
  push_extended_key(scan::end);
  push_key_byte(13);
  press(scan::alt_right);
  EXPECT_EQ(cursor_cell(), at("Child 24"));
  EXPECT_EQ(cursor_row, 0);
}

// The list's title is cut so that it stays inside the frame: a longer one would be drawn
// beside the box and stay there when it closes.
TEST_F(TREE_VIEW_TEST, SubItemListTitleStaysInsideTheFrame) {
  const std::string long_name = "A heading whose name runs on past the box";
  load(layout_with({item_in(1, 0, long_name, 5), item_in(5, 0, "Child")}, {menu_entry(1, "Main")}));
  const int heading = find(long_name);
  ASSERT_NE(heading, 0);
  colour_screen.fill(0);
  key_feed::start("\r");
  EXPECT_EQ(choose_sub_item(heading, 4, 5, 4, long_name.c_str()), find("Child"));
  ASSERT_TRUE(key_feed::snapshot_taken);
  std::string top_row;
  for (int x = 4; x <= 34; ++x) top_row += static_cast<char>(key_feed::char_in_snapshot(x, 5));
  EXPECT_NE(top_row.find(long_name.substr(0, 20)), std::string::npos) << top_row;
  EXPECT_EQ(key_feed::char_in_snapshot(34, 5), 191);  // the frame's corner
  for (int x = 35; x <= 50; ++x) EXPECT_EQ(key_feed::char_in_snapshot(x, 5), 0) << x;
  key_feed::stop();
  for (int x = 4; x <= 50; ++x) EXPECT_EQ(char_at(x, 5), 0) << x;  // nothing left behind
}

TEST_F(TREE_VIEW_TEST, KeyLoopAnswers) {
  load(small_tree_layout());
  draw_tree_screen();
  static int menu_answer = 0;
  static bool quit_answer = false;
  tree_editor_app.pull_down_menu = [](std::uint8_t) { return menu_answer; };
  tree_editor_app.confirm_quit = [] { return quit_answer; };
  struct loop_case {
    std::string keys;
    int menu, result;
    bool quit;
  };
  const std::string alt_f("\0\x21", 2), alt_x("\0\x2D", 2), f3("\0\x3D", 2), esc("\x1B");
  const std::vector<loop_case> cases = {
      {esc, 0, -1, false},           {f3, 0, 3, false},          {alt_f, 2, 2, false}, {alt_f, 3, 3, false},
      {alt_f + esc, 0, -1, false},   {alt_x, 0, 0, true},        {alt_x + esc, 0, -1, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.keys.size());
    clear_key_bytes();
    push_key_bytes(k.keys);
    menu_answer = k.menu;
    quit_answer = k.quit;
    EXPECT_EQ(run_tree_editor(), k.result);
  }
  // Enter and the other keys go to handle_tree_key; "-" is a key, not Alt+X.
  clear_key_bytes();
  push_extended_key(scan::right);
  push_key_bytes("-");
  push_key_byte(27);
  EXPECT_EQ(run_tree_editor(), -1);
  EXPECT_EQ(cell("Date").status, 8);
  tree_editor_app = {};
}

TEST_F(TREE_VIEW_TEST, FindAndCountColumns) {
  load(small_tree_layout());
  EXPECT_EQ(count_columns(), 4);
  EXPECT_EQ(find_grid_row(find("Slow")), 4);
  EXPECT_EQ(find_grid_column(find("Slow")), 3);
  EXPECT_EQ(find_grid_row(999), -1);
  EXPECT_EQ(find_grid_column(0), -1);
  reload(layout_with({}));
  EXPECT_EQ(count_columns(), 1);
}

}  // namespace

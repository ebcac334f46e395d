// Marking, moving and grouping items of the setup-screen tree: the grid after each kind
// of move, the tree fields written, marking rules, refusals, status table, group numbers.
#include "tests/setup/tree_test_support.h"

namespace {

using TREE_EDIT_TEST = TREE_TEST;

const std::vector<std::string> small_tree_grid = {
    "0:Main 1:Date", "1:Time",        "1:Drive 2:Type", "2:Mode 3:Fast", "3:Slow", "2:Size",
    "1:Floppy",      "0:Advanced 1:Cache", "1:Boot", "1:Keys 2:Rate", "2:Delay", "0:Exit"};

TEST_F(TREE_EDIT_TEST, FixtureTreeIsLaidOutAsDrawn) {
  load(small_tree_layout());
  EXPECT_EQ(grid_text(), small_tree_grid);
  EXPECT_EQ(tree_levels, 4);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, SingleItemsWithinTheirGroupGoBeforeTheTarget) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Date"));
  ASSERT_TRUE(mark("Floppy"));
  EXPECT_EQ(marked_count, 2);
  EXPECT_EQ(marked_group, 1);
  EXPECT_TRUE(insert_before("Time"));
  EXPECT_EQ(grid_text(), (std::vector<std::string>{"0:Main 1:Date", "1:Floppy", "1:Time", "1:Drive 2:Type",
                                                    "2:Mode 3:Fast", "3:Slow", "2:Size", "0:Advanced 1:Cache",
                                                    "1:Boot", "1:Keys 2:Rate", "2:Delay", "0:Exit"}));
  EXPECT_EQ(children_of("Main"), (std::vector<std::string>{"Date=0", "Floppy=1", "Time=2", "Drive=3"}));
  EXPECT_EQ(marked_count, 0);
  EXPECT_EQ(cell("Floppy").mark, 0);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, ItemsOfOnePageMoveToAnotherPageInScreenOrder) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Floppy"));  // marked out of screen order: the move keeps screen order
  ASSERT_TRUE(mark("Time"));
  EXPECT_TRUE(insert_before("Boot"));
  EXPECT_EQ(grid_text(), (std::vector<std::string>{"0:Main 1:Date", "1:Drive 2:Type", "2:Mode 3:Fast", "3:Slow",
                                                    "2:Size", "0:Advanced 1:Cache", "1:Time", "1:Floppy", "1:Boot",
                                                    "1:Keys 2:Rate", "2:Delay", "0:Exit"}));
  EXPECT_EQ(tree_rows, 12);
  EXPECT_EQ(children_of("Main"), (std::vector<std::string>{"Date=0", "Drive=1"}));
  EXPECT_EQ(children_of("Advanced"),
            (std::vector<std::string>{"Cache=0", "Time=1", "Floppy=2", "Boot=3", "Keys=4"}));
  for (const char* moved : {"Time", "Floppy"}) {
    EXPECT_EQ(store->get_group(find(moved)), 2) << moved;
    EXPECT_EQ(store->get_level(find(moved)), 6) << moved;
  }
  EXPECT_EQ(store->get_child_count(find("Main")), 2);
  EXPECT_EQ(store->get_child_count(find("Advanced")), 5);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, ItemMovedUpTheTreeTakesTheTargetsLevel) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Fast"));
  EXPECT_TRUE(insert_before("Date"));
  EXPECT_EQ(store->get_group(find("Fast")), 1);
  EXPECT_EQ(store->get_level(find("Fast")), 6);
  EXPECT_EQ(store->get_parent(find("Fast")), find("Main"));
  EXPECT_EQ(children_of("Mode"), (std::vector<std::string>{"Slow=0"}));
  // Slow moves up into Mode's row; Fast takes the row of its own before Date.
  EXPECT_EQ(grid_text()[0], "0:Main 1:Fast");
  EXPECT_EQ(grid_text()[1], "1:Date");
  EXPECT_EQ(grid_text()[4], "2:Mode 3:Slow");
  EXPECT_EQ(tree_rows, 12);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, FirstChildMovedOutLetsItsSiblingUpAndRowsCloseUp) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Rate"));
  ASSERT_TRUE(mark("Delay"));
  EXPECT_TRUE(insert_before("Type"));
  EXPECT_EQ(grid_text(), (std::vector<std::string>{"0:Main 1:Date", "1:Time", "1:Drive 2:Rate", "2:Delay",
                                                    "2:Type", "2:Mode 3:Fast", "3:Slow", "2:Size", "1:Floppy",
                                                    "0:Advanced 1:Cache", "1:Boot", "1:Keys", "0:Exit"}));
  EXPECT_EQ(tree_rows, 13);
  EXPECT_EQ(store->get_child_count(find("Keys")), 0);
  EXPECT_EQ(store->get_opened_group(find("Keys")), 12);  // it keeps its (now empty) group
  EXPECT_EQ(store->get_level(find("Rate")), 5);
  EXPECT_EQ(children_of("Drive"), (std::vector<std::string>{"Rate=0", "Delay=1", "Type=2", "Mode=3", "Size=4"}));
  check_invariants();
  // The first child of a heading moved away: the next one takes the heading's row.
  ASSERT_TRUE(mark("Rate"));
  EXPECT_TRUE(insert_before("Cache"));
  EXPECT_EQ(grid_text()[2], "1:Drive 2:Delay");
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, MarkingAHeadingMarksItsSubtreeAndItMovesWhole) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Drive"));
  EXPECT_EQ(group_marked, 1);
  EXPECT_EQ(mark_span, 2);
  for (const char* part : {"Drive", "Type", "Mode", "Fast", "Slow", "Size"}) EXPECT_EQ(cell(part).mark, 1) << part;
  for (const char* other : {"Time", "Floppy", "Main"}) EXPECT_EQ(cell(other).mark, 0) << other;
  // A part of the marked group cannot be marked or unmarked alone; no message.
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(mark("Mode")); }), "");
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(mark("Size")); }), "");
  EXPECT_EQ(cell("Mode").mark, 1);

  EXPECT_TRUE(insert_before("Boot"));
  EXPECT_EQ(grid_text(), (std::vector<std::string>{"0:Main 1:Date", "1:Time", "1:Floppy", "0:Advanced 1:Cache",
                                                    "1:Drive 2:Type", "2:Mode 3:Fast", "3:Slow", "2:Size", "1:Boot",
                                                    "1:Keys 2:Rate", "2:Delay", "0:Exit"}));
  const int drive = find("Drive");
  EXPECT_EQ(store->get_group(drive), 2);
  EXPECT_EQ(store->get_parent(drive), find("Advanced"));
  EXPECT_EQ(store->get_opened_group(drive), 10);
  EXPECT_EQ(store->get_parent(find("Type")), drive);
  EXPECT_EQ(store->get_group(find("Type")), 10);
  // The page it left keeps its order numbers, with a gap; the new one is renumbered.
  EXPECT_EQ(children_of("Main"), (std::vector<std::string>{"Date=0", "Time=1", "Floppy=3"}));
  EXPECT_EQ(children_of("Advanced"), (std::vector<std::string>{"Cache=0", "Drive=1", "Boot=2", "Keys=3"}));
  EXPECT_EQ(group_marked, 0);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, GroupMovedDeeperWidensTheColumnsUpToSeven) {
  // Main > A > B > C > D > E fills columns 0-5; G > H > I (span 2) hangs under Main.
  load(layout_with({item_in(1, 0, "A", 3), item_in(3, 0, "B", 4), item_in(4, 0, "C", 5), item_in(5, 0, "D", 6),
                    item_in(6, 0, "E"), item_in(1, 1, "G", 7), item_in(7, 0, "H", 8), item_in(8, 0, "I")},
                   {menu_entry(1, "Main")}));
  ASSERT_EQ(tree_levels, 6);
  ASSERT_TRUE(mark("G"));
  EXPECT_EQ(mark_span, 2);
  // Before E (column 5) its deepest item would stand in column 8: refused, marks cleared.
  const std::vector<std::string> before = grid_text();
  EXPECT_EQ(message_during([&] { EXPECT_TRUE(insert_before("E")); }), "!! Group class overflow !!");
  EXPECT_EQ(grid_text(), before);
  EXPECT_EQ(cell("G").mark, 0);
  EXPECT_EQ(group_marked, 0);
  // Before D (column 4) it reaches column 6, the last one.
  ASSERT_TRUE(mark("G"));
  EXPECT_TRUE(insert_before("D"));
  EXPECT_EQ(at("I"), std::make_pair(0, 6));
  EXPECT_EQ(store->get_level(find("I")), 1);
  EXPECT_EQ(count_columns(), 7);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, AltCOnAPlainItemWithNothingMarkedOnlyGivesItAGroup) {
  load(small_tree_layout());
  const std::vector<std::string> before = grid_text();
  const auto [r, c] = at("Cache");
  EXPECT_FALSE(create_group_heading(r, c));
  // Groups 0, 1, 2, 10, 11 and 12 are in use: the first free number is 3.
  EXPECT_EQ(store->get_opened_group(find("Cache")), 3);
  EXPECT_EQ(group_used[3], 1);
  EXPECT_EQ(grid_text(), before);
  // It keeps that group: a second Alt+C takes no new number.
  EXPECT_FALSE(create_group_heading(r, c));
  EXPECT_EQ(store->get_opened_group(find("Cache")), 3);
  EXPECT_EQ(group_used[4], 0);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, AltCMovesMarkedSiblingsUnderTheItemFirstOnItsRow) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Time"));
  ASSERT_TRUE(mark("Floppy"));
  const auto [r, c] = at("Date");
  EXPECT_TRUE(create_group_heading(r, c));
  EXPECT_EQ(store->get_opened_group(find("Date")), 3);
  EXPECT_EQ(grid_text(), (std::vector<std::string>{"0:Main 1:Date 2:Time", "2:Floppy", "1:Drive 2:Type",
                                                    "2:Mode 3:Fast", "3:Slow", "2:Size", "0:Advanced 1:Cache",
                                                    "1:Boot", "1:Keys 2:Rate", "2:Delay", "0:Exit"}));
  EXPECT_EQ(children_of("Date"), (std::vector<std::string>{"Time=0", "Floppy=1"}));
  EXPECT_EQ(store->get_group(find("Time")), 3);
  EXPECT_EQ(store->get_level(find("Floppy")), 5);
  EXPECT_EQ(children_of("Main"), (std::vector<std::string>{"Date=0", "Drive=1"}));
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, AltCMovesAMarkedGroupUnderThePlainItem) {
  load(small_tree_layout());
  ASSERT_TRUE(mark("Keys"));
  const auto [r, c] = at("Cache");
  EXPECT_TRUE(create_group_heading(r, c));
  EXPECT_EQ(grid_text()[7], "0:Advanced 1:Cache 2:Keys 3:Rate");
  EXPECT_EQ(grid_text()[8], "3:Delay");
  EXPECT_EQ(grid_text()[9], "1:Boot");
  EXPECT_EQ(store->get_group(find("Keys")), 3);
  EXPECT_EQ(store->get_level(find("Rate")), 4);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, AltCRefusals) {
  load(small_tree_layout());
  const std::vector<std::string> before = grid_text();
  // A heading with a child on its row.
  auto [r, c] = at("Drive");
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), "!! Can't create new group here !!");
  // A marked item (also one inside a marked group) cannot become a heading.
  ASSERT_TRUE(mark("Date"));
  std::tie(r, c) = at("Date");
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), marked_heading_text);
  EXPECT_EQ(store->get_opened_group(find("Date")), 0);
  mark_item(0, 0, true);
  ASSERT_TRUE(mark("Drive"));
  std::tie(r, c) = at("Size");
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), marked_heading_text);
  EXPECT_EQ(store->get_opened_group(find("Size")), 0);
  EXPECT_EQ(cell("Drive").mark, 1);  // the marks stay
  EXPECT_EQ(grid_text(), before);
  // A menu-bar entry that opens no group: the save cannot give it one.
  reload(layout_with({item_in(1, 0, "Date")}, {menu_entry(1, "Main"), menu_entry(0xFF, "Exit")}));
  const int dummy = find(" DUMMY MENU BAR ");
  ASSERT_EQ(cell_of(dummy), std::make_pair(1, 0));
  ASSERT_TRUE(mark("Date"));
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(1, 0)); }), "!! Can't create new group here !!");
  EXPECT_EQ(store->get_opened_group(dummy), 0);
  EXPECT_EQ(cell("Date").mark, 1);
}

// Alt+C whose move is refused leaves the heading without the group it was to get.
TEST_F(TREE_EDIT_TEST, AltCWithARefusedMoveGivesNoGroup) {
  struct refused_case {
    const char* what;
    f000_layout layout;
    const char* marked;
    const char* heading;
    std::string text;
  };
  const std::vector<refused_case> cases = {
      {"a menu-bar entry marked", small_tree_layout(), "Exit", "Time", menu_bar_entry_text},
      {"a group that would reach beyond the seventh column",
       layout_with({item_in(1, 0, "A", 3), item_in(3, 0, "B", 4), item_in(4, 0, "C", 5), item_in(5, 0, "D", 6),
                    item_in(6, 0, "E"), item_in(1, 1, "G", 7), item_in(7, 0, "H", 8), item_in(8, 0, "I")},
                   {menu_entry(1, "Main")}),
       "G", "E", "!! Group class overflow !!"},
      {"single items under a heading in the seventh column",
       layout_with({item_in(1, 0, "A", 3), item_in(3, 0, "B", 4), item_in(4, 0, "C", 5), item_in(5, 0, "D", 6),
                    item_in(6, 0, "E", 7), item_in(7, 0, "F"), item_in(1, 1, "X")},
                   {menu_entry(1, "Main")}),
       "X", "F", "!! Group class overflow !!"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    reload(k.layout);
    ASSERT_TRUE(mark(k.marked));
    const std::vector<std::string> before = grid_text();
    const auto [r, c] = at(k.heading);
    EXPECT_EQ(message_during([&] { create_group_heading(r, c); }), k.text);
    EXPECT_EQ(store->get_opened_group(find(k.heading)), 0);
    EXPECT_EQ(grid_text(), before);
    check_invariants();
  }
}

TEST_F(TREE_EDIT_TEST, FreeGroupNumbersAndNoneLeft) {
  load(small_tree_layout());
  // A record's opened group counts as taken even when the reader did not mark it.
  store->set_opened_group(find("Boot"), 3);
  EXPECT_EQ(free_group_number(), 4);
  EXPECT_EQ(free_group_number(), 5);  // numbers handed out stay taken
  for (int g = 6; g <= 31; ++g)
    if (g < 9 || g > 12) {
      ASSERT_EQ(free_group_number(), g);  // 9 to 12 are taken
    }
  EXPECT_EQ(free_group_number(), 0);
  const auto [r, c] = at("Cache");
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), "!! Free Group not found !!");
  EXPECT_EQ(store->get_opened_group(find("Cache")), 0);
  // An item that already opens a group still takes marked items.
  const auto [br, bc] = at("Boot");
  ASSERT_TRUE(mark("Cache"));
  EXPECT_TRUE(create_group_heading(br, bc));
  EXPECT_EQ(store->get_group(find("Cache")), 3);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, MarkingRulesAndTheirRefusal) {
  const std::string refusal = "!! You can only mark a group or multiple items within a group !!";
  load(small_tree_layout());
  struct mark_case {
    const char* what;
    std::vector<const char*> first;
    const char* refused;
  };
  const std::vector<mark_case> cases = {
      {"items of two groups", {"Date"}, "Cache"},
      {"a second group", {"Drive"}, "Keys"},
      {"a group after single items", {"Date"}, "Drive"},
      {"a single item after a group", {"Keys"}, "Date"},
      {"an item of a deeper group", {"Date", "Time"}, "Type"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    mark_item(0, 0, true);
    for (const char* m : k.first) ASSERT_TRUE(mark(m));
    const std::uint8_t count = marked_count, group = group_marked;
    EXPECT_EQ(message_during([&] { EXPECT_FALSE(mark(k.refused)); }), refusal);
    EXPECT_EQ(cell(k.refused).mark, 0);
    for (const char* m : k.first) EXPECT_EQ(cell(m).mark, 1);
    EXPECT_EQ(marked_count, count);
    EXPECT_EQ(group_marked, group);
  }
  // Space again unmarks; the clearing call clears everything.
  mark_item(0, 0, true);
  ASSERT_TRUE(mark("Date"));
  ASSERT_TRUE(mark("Time"));
  ASSERT_TRUE(mark("Date"));
  EXPECT_EQ(cell("Date").mark, 0);
  EXPECT_EQ(marked_count, 1);
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(mark("Drive")); }), refusal);  // Time is still marked
  EXPECT_TRUE(mark_item(0, 0, true));
  EXPECT_EQ(marked_count, 0);
  EXPECT_EQ(cell("Time").mark, 0);
  EXPECT_TRUE(mark("Drive"));
  EXPECT_TRUE(mark("Drive"));
  EXPECT_EQ(group_marked, 0);
  EXPECT_EQ(cell("Type").mark, 0);
}

TEST_F(TREE_EDIT_TEST, TopLevelSingleItemsAreMarkedOneAtATime) {
  load(layout_with({item_in(1, 0, "Date")}, {menu_entry(1, "Main"), menu_entry(7, "Empty"), menu_entry(8, "Spare")}));
  ASSERT_TRUE(mark("Empty"));
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(mark("Spare")); }),
            "!! You can only mark a group or multiple items within a group !!");
  // The save writes no menu-bar entry: a move among them would be lost, and is refused.
  const std::vector<std::string> before = grid_text();
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(insert_before("Main")); }), menu_bar_entry_text);
  EXPECT_EQ(grid_text(), before);
  EXPECT_EQ(store->get_order(find("Empty")), 1);
  EXPECT_EQ(cell("Empty").mark, 1);
  check_invariants();
}

TEST_F(TREE_EDIT_TEST, InsertRefusalsChangeNothing) {
  struct refusal_case {
    const char* what;
    std::vector<const char*> marked;
    const char* target;
    const char* text;
  };
  const std::vector<refusal_case> cases = {
      {"the target is marked", {"Date", "Time"}, "Time", marked_target_text},
      {"the target lies in the marked group", {"Drive"}, "Mode", marked_target_text},
      {"the target is the marked group's head", {"Drive"}, "Drive", marked_target_text},
      {"an item among the menu-bar entries", {"Date"}, "Advanced", menu_bar_target_text},
      {"a group among the menu-bar entries", {"Keys"}, "Exit", menu_bar_target_text},
      {"a menu-bar entry into a page", {"Exit"}, "Date", menu_bar_entry_text},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    reload(small_tree_layout());
    mark_item(0, 0, true);
    for (const char* m : k.marked) ASSERT_TRUE(mark(m));
    const std::vector<std::string> before = grid_text();
    const std::uint8_t group_before = store->get_group(find(k.marked[0]));
    EXPECT_EQ(message_during([&] { EXPECT_FALSE(insert_before(k.target)); }), k.text);
    EXPECT_EQ(grid_text(), before);
    EXPECT_EQ(store->get_group(find(k.marked[0])), group_before);
    for (const char* m : k.marked) EXPECT_EQ(cell(m).mark, 1) << m;
    check_invariants();
  }
  // Nothing marked: nothing to insert, no message.
  mark_item(0, 0, true);
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(insert_before("Date")); }), "");
}

TEST_F(TREE_EDIT_TEST, GroupOfMoreThan64ItemsIsRefused) {
  std::vector<fixture_item> items;
  for (unsigned k = 0; k < 64; ++k) items.push_back(item_in(1, k, "Full " + std::to_string(k)));
  items.push_back(item_in(2, 0, "Lone"));
  items.push_back(item_in(2, 1, "Other"));
  load(layout_with(items, {menu_entry(1, "Main"), menu_entry(2, "Advanced")}));
  ASSERT_EQ(store->get_child_count(find("Main")), 64);
  ASSERT_TRUE(mark("Lone"));
  const std::vector<std::string> before = grid_text();
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(insert_before("Full 10")); }), group_full_text);
  EXPECT_EQ(grid_text(), before);
  EXPECT_EQ(store->get_group(find("Lone")), 2);
  // Within the full group an item can still change its place.
  mark_item(0, 0, true);
  ASSERT_TRUE(mark("Full 63"));
  EXPECT_TRUE(insert_before("Full 0"));
  EXPECT_EQ(store->get_order(find("Full 63")), 0);
  EXPECT_EQ(store->get_order(find("Full 62")), 63);
  check_invariants();
}

// The status keys on a heading: every cell of its subtree and every record's flag bits.
TEST_F(TREE_EDIT_TEST, StatusTableOnAHeadingWithItsSubtree) {
  struct status_case {
    const char* key;
    int from;
    bool (*press)(int, int);
    int to;  // -1: no change (false)
  };
  const std::vector<status_case> cases = {
      {"Del", 0, toggle_disabled, 8},
      {"Del", 4, toggle_disabled, -1},
      {"Del", 8, toggle_disabled, 0},
      {"show only", 0, toggle_show_only, 4},
      {"show only", 4, toggle_show_only, 0},
      {"show only", 8, toggle_show_only, -1},
      {"+", 0, [](int r, int c) { return step_status(r, c, true); }, 4},
      {"+", 4, [](int r, int c) { return step_status(r, c, true); }, 8},
      {"+", 8, [](int r, int c) { return step_status(r, c, true); }, 0},
      {"-", 0, [](int r, int c) { return step_status(r, c, false); }, 8},
      {"-", 4, [](int r, int c) { return step_status(r, c, false); }, 0},
      {"-", 8, [](int r, int c) { return step_status(r, c, false); }, 4},
  };
  load(small_tree_layout());
  const auto [r, c] = at("Drive");
  const std::vector<const char*> subtree = {"Drive", "Type", "Mode", "Fast", "Slow", "Size"};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.key) + " from " + std::to_string(k.from));
    ASSERT_TRUE(set_status(r, c, 0));
    ASSERT_TRUE(set_status(r, c, k.from));
    const std::uint16_t flags_before = store->get_flags(find("Mode"));
    EXPECT_EQ(k.press(r, c), k.to >= 0);
    const int expected = k.to >= 0 ? k.to : k.from;
    for (const char* part : subtree) {
      EXPECT_EQ(cell(part).status, expected) << part;
      const std::uint16_t flags = store->get_flags(find(part));
      if (k.to < 0) {
        EXPECT_EQ(store->get_flags(find("Mode")), flags_before);
      } else if (expected == 0) {
        EXPECT_EQ(flags & 0x000C, 0) << part;
      } else if (expected == 4) {
        EXPECT_EQ(flags & 0x000C, 0x0004) << part;
      } else {
        // Disabled keeps a show-only bit: "+" from show only gives both bits.
        EXPECT_EQ(flags & 0x000C, k.from == 4 ? 0x000C : 0x0008) << part;
      }
    }
    EXPECT_EQ(cell("Floppy").status, 0);
    EXPECT_EQ(cell("Time").status, 0);
  }
  // Other flag bits are carried; a marked cell refuses every status key.
  store->set_flags(find("Time"), 0x0211);
  const auto [tr, tc] = at("Time");
  EXPECT_TRUE(toggle_disabled(tr, tc));
  EXPECT_EQ(store->get_flags(find("Time")), 0x0219);
  ASSERT_TRUE(mark("Time"));
  EXPECT_FALSE(toggle_disabled(tr, tc));
  EXPECT_FALSE(toggle_show_only(tr, tc));
  EXPECT_FALSE(step_status(tr, tc, true));
  EXPECT_FALSE(step_status(tr, tc, false));
  EXPECT_EQ(cell("Time").status, 8);
  EXPECT_FALSE(set_status(tree_rows, 0, 8));  // an empty cell
}

// The save writes no menu-bar entry's flags: a status key on one is refused, and the page
// below it keeps its statuses.
TEST_F(TREE_EDIT_TEST, StatusKeysOnAMenuBarEntryAreRefused) {
  load(small_tree_layout());
  const auto [r, c] = at("Main");
  const std::vector<std::string> before = grid_with_statuses();
  const std::uint16_t main_flags = store->get_flags(find("Main")), date_flags = store->get_flags(find("Date"));
  struct key_case {
    const char* key;
    bool (*press)(int, int);
  };
  for (const key_case& k : std::vector<key_case>{{"Del", toggle_disabled},
                                                 {"show only", toggle_show_only},
                                                 {"+", [](int row, int column) { return step_status(row, column, true); }},
                                                 {"-", [](int row, int column) { return step_status(row, column, false); }}}) {
    SCOPED_TRACE(k.key);
    EXPECT_EQ(message_during([&] { EXPECT_FALSE(k.press(r, c)); }), menu_bar_status_text);
    EXPECT_EQ(grid_with_statuses(), before);
    EXPECT_EQ(store->get_flags(find("Main")), main_flags);
    EXPECT_EQ(store->get_flags(find("Date")), date_flags);
  }
}

TEST_F(TREE_EDIT_TEST, StatusAndMarksTravelWithAMovedItem) {
  load(small_tree_layout());
  const auto [r, c] = at("Keys");
  ASSERT_TRUE(toggle_show_only(r, c));
  ASSERT_TRUE(mark("Keys"));
  EXPECT_TRUE(insert_before("Date"));
  EXPECT_EQ(cell("Keys").status, 4);
  EXPECT_EQ(cell("Delay").status, 4);
  EXPECT_EQ(cell("Keys").mark, 0);
  EXPECT_EQ(cell("Delay").mark, 0);
  check_invariants();
}

// The reader's two quirks: items cut out of a group cycle stand at the top level yet keep
// their group and count in their heading; group-0 items hang under a record that opens
// no group. Moves of them, and moves that would hang items under themselves, stay sound.
TEST_F(TREE_EDIT_TEST, CutItemsAndGroupZeroItemsMoveSoundly) {
  // Zero, the first record that opens no group, is the parent sought for group 0: its own
  // (a loop, so it is cut) and Zero too's.
  load(layout_with({item_in(0, 1, "Zero"), item_in(0, 2, "Zero too"), item_in(1, 0, "P1"), item_in(1, 1, "P2"),
                    item_in(3, 0, "A", 4), item_in(4, 0, "B", 3), item_in(4, 1, "C")},
                   {menu_entry(1, "Main")}));
  ASSERT_EQ(store->get_parent(find("B")), 0);
  ASSERT_EQ(store->get_parent(find("Zero too")), find("Zero"));
  ASSERT_EQ(store->get_child_count(find("A")), 2);  // B and C, though only C hangs under it
  check_invariants(false, "load");
  struct move_case {
    const char* marked;
    const char* target;
  };
  // Nothing goes to the top level, where B and Zero stand, nor into group 0.
  for (const move_case& k : std::vector<move_case>{{"P2", "Zero"}, {"P2", "B"}, {"P2", "Zero too"}}) {
    SCOPED_TRACE(std::string(k.marked) + " before " + k.target);
    ASSERT_TRUE(mark(k.marked));
    const std::vector<std::string> before = grid_text();
    EXPECT_EQ(message_during([&] { EXPECT_FALSE(insert_before(k.target)); }),
              std::string(k.target) == "Zero too" ? group_zero_text : menu_bar_target_text);
    EXPECT_EQ(grid_text(), before);
    EXPECT_EQ(store->get_group(find(k.marked)), 1);
    mark_item(0, 0, true);
  }
  for (const move_case& k : std::vector<move_case>{{"B", "P2"}, {"C", "P1"}, {"Zero too", "P1"}}) {
    SCOPED_TRACE(std::string(k.marked) + " before " + k.target);
    ASSERT_TRUE(mark(k.marked));
    EXPECT_TRUE(insert_before(k.target));
    // The item has the group fields of where it now stands.
    const int moved = find(k.marked);
    const int parent = store->get_parent(moved);
    if (parent != 0) {
      EXPECT_EQ(store->get_group(moved), store->get_opened_group(parent));
    }
    check_invariants(true, k.marked);
  }
  // B left the cycle it formed with A: A, in the group B opens, hangs under B again, as
  // the next load puts it, and keeps its own group.
  EXPECT_EQ(store->get_group(find("B")), 1);
  EXPECT_EQ(store->get_parent(find("A")), find("B"));
  EXPECT_EQ(store->get_group(find("A")), 3);
  EXPECT_EQ(store->get_child_count(find("A")), 0);
  EXPECT_EQ(store->get_child_count(find("B")), 1);
  EXPECT_EQ(grid_text(),
            (std::vector<std::string>{"0:Zero", "0:Main 1:C", "1:Zero too", "1:P1", "1:B 2:A", "1:P2"}));
  check_invariants(true, "all moves");
  expect_reload_shows_the_same_tree("all moves");
}

// A group that two records open: the load hangs its items under the last of them, so a
// move under the first one would not last, and is refused.
TEST_F(TREE_EDIT_TEST, MoveUnderAHeadingWhoseGroupAnotherOpensIsRefused) {
  load(layout_with({item_in(1, 0, "First", 5), item_in(1, 1, "Second", 5), item_in(5, 0, "Child"), item_in(1, 2, "Free")},
                   {menu_entry(1, "Main")}));
  ASSERT_EQ(store->get_parent(find("Child")), find("Second"));
  ASSERT_TRUE(mark("Free"));
  const auto [r, c] = at("First");
  const std::vector<std::string> before = grid_text();
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), load_differs_text);
  EXPECT_EQ(grid_text(), before);
  EXPECT_EQ(store->get_group(find("Free")), 1);
  // Under the second one it stays.
  EXPECT_EQ(cell("Free").mark, 1);
  EXPECT_TRUE(insert_before("Child"));
  EXPECT_EQ(store->get_parent(find("Free")), find("Second"));
  check_invariants();
  expect_reload_shows_the_same_tree("the move under the second heading");
}

// A group-0 item that is the first record opening no group hangs under itself at the load
// and stands at the top level; a group it opened would send it under the next record that
// opens none at the next load. Alt+C on it is refused, with or without marks.
TEST_F(TREE_EDIT_TEST, HeadingThatWouldMoveACutGroupZeroItemIsRefused) {
  load(layout_with({item_in(0, 1, "Zero"), item_in(1, 0, "P1"), item_in(1, 1, "P2")}, {menu_entry(1, "Main")}));
  ASSERT_EQ(at("Zero"), std::make_pair(0, 0));
  const std::vector<std::string> before = grid_text();
  const auto [r, c] = at("Zero");
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), load_differs_text);
  EXPECT_EQ(store->get_opened_group(find("Zero")), 0);
  ASSERT_TRUE(mark("P2"));
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(create_group_heading(r, c)); }), load_differs_text);
  EXPECT_EQ(store->get_opened_group(find("Zero")), 0);
  EXPECT_EQ(store->get_group(find("P2")), 1);
  EXPECT_EQ(cell("P2").mark, 1);
  EXPECT_EQ(grid_text(), before);
  mark_item(0, 0, true);
  check_invariants(true, "the refusals");
  expect_reload_shows_the_same_tree("the refusals");
  // A plain item of a page still becomes a heading.
  const auto [pr, pc] = at("P1");
  ASSERT_TRUE(mark("P2"));
  EXPECT_TRUE(create_group_heading(pr, pc));
  EXPECT_EQ(store->get_parent(find("P2")), find("P1"));
  check_invariants(true, "P2 under P1");
  expect_reload_shows_the_same_tree("P2 under P1");
}

TEST_F(TREE_EDIT_TEST, MovesInATreeDeeperThanTheGridMakeNoLoop) {
  std::vector<fixture_item> chain;
  for (unsigned k = 1; k <= 10; ++k) chain.push_back(item_in(k, 0, "Level " + std::to_string(k), k + 1));
  chain.push_back(item_in(11, 0, "Deepest"));
  load(layout_with(chain));
  // Level 7 stands in the last column with Level 8 below it in the same column.
  ASSERT_EQ(at("Level 7"), std::make_pair(0, 6));
  ASSERT_EQ(at("Level 9"), std::make_pair(2, 6));
  ASSERT_TRUE(mark("Level 7"));
  EXPECT_EQ(message_during([&] { EXPECT_FALSE(insert_before("Level 9")); }), marked_target_text);
  mark_item(0, 0, true);
  // Level 9 with what hangs below it moves up before Level 5.
  ASSERT_TRUE(mark("Level 9"));
  EXPECT_TRUE(insert_before("Level 5"));
  for (int i = 1; i < record_count; ++i) {
    int cells = 0;
    cell_of(i, &cells);
    EXPECT_EQ(cells, 1) << name(i);
    int x = i, steps = 0;
    while (x != 0 && steps++ <= record_count) x = store->get_parent(x);
    EXPECT_EQ(x, 0) << name(i);
  }
  EXPECT_EQ(store->get_parent(find("Level 9")), find("Level 4"));
  EXPECT_EQ(store->get_parent(find("Level 10")), find("Level 9"));
  EXPECT_EQ(at("Level 9").second, 4);
  EXPECT_EQ(at("Level 10").second, 5);
  EXPECT_EQ(at("Deepest").second, 6);
}

}  // namespace

// The ncurses terminal backend: full-screen start and restore, the cell renderer, key and
// mouse input, and the error stream kept aside while the full screen is up.
#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/cell_style.h"
#include "platform/files.h"
#include "platform/key_translation.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/signal_cleanup.h"

// The terminal library comes last: its headers define many short macros.
#include <curses.h>
#include <term.h>

namespace {
constexpr int escape_delay_ms = 25;     // how long a lone Esc waits for a sequence
constexpr int follower_wait_ms = 25;    // how long an Esc waits for the characters after it
constexpr const char* too_small_text = "KorVax6 needs a terminal of at least 80 x 25 characters.";
constexpr const char* shrunk_text = "Enlarge the terminal to at least 80 x 25 characters.";
constexpr wint_t repaint_key = 0x0C;  // Ctrl+L: the whole screen drawn anew, as in other full-screen programs

// Signals after which the terminal is given back before the process ends: the requests to
// stop (interrupt, terminate, hang-up, quit) and the crashes.
constexpr std::array<int, 9> fatal_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                              SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr bool is_crash(int signal_number) {
  return signal_number == SIGSEGV || signal_number == SIGABRT || signal_number == SIGBUS ||
         signal_number == SIGFPE || signal_number == SIGILL;
}
// Signals whose handling is put back as it was when the terminal is given back (the terminal
// library installs its own for some of them).
constexpr std::array<int, 11> managed_signals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT,
                                                 SIGBUS,  SIGFPE,  SIGILL, SIGTSTP, SIGWINCH};

std::string failure_reason;
SCREEN* terminal_screen = nullptr;
volatile sig_atomic_t screen_up = 0;
bool monochrome_mode = false;
colour_depth depth = colour_depth::monochrome;
bool unicode_output = true;

screen_array shown{};       // the cells as the terminal shows them
bool shown_valid = false;
cursor_look applied_look = cursor_look::underline;
bool look_valid = false;
cursor_look style_written = cursor_look::underline;  // the cursor-style sequence last sent
bool style_written_valid = false;

termios shell_modes{};
bool shell_modes_saved = false;
std::array<struct sigaction, managed_signals.size()> previous_actions{};

// The error stream goes to a scratch file while the screen is up.
FILE_HANDLE error_file;
int error_file_fd = -1;
int saved_error_fd = -1;

bool shrunk = false;  // the terminal is smaller than the screen: only the notice shows

bool mouse_supported = false;
bool mouse_reporting = false;
constexpr mmask_t mouse_events = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED | BUTTON2_PRESSED |
                                 BUTTON2_RELEASED | BUTTON2_CLICKED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                                 BUTTON3_CLICKED;

// Terminal strings prepared at start: cursor styles, and what the signal handler writes to
// give the terminal back without calling into the terminal library.
std::string underline_style, block_style, style_reset;
std::string emergency_reset;

// --- terminal capabilities -------------------------------------------------------------

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// The current terminal description lacks usable colours (fewer than 8, too few pairs, or no
// way to set them).
bool terminfo_lacks_colours() {
  const int colours = tigetnum("colors");
  const int pairs = tigetnum("pairs");
  if (colours < 8 || pairs < colour_pairs_needed(colour_depth::eight)) return true;
  const bool foreground = !capability("setaf").empty() || !capability("setf").empty();
  const bool background = !capability("setab").empty() || !capability("setb").empty();
  return !(foreground && background);
}

bool no_color_requested() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && value[0] != '\0';
}

// The very-visible cursor (cvvis) shows no cursor at all under tmux and GNU screen, and some
// descriptions lack it: there the insert cursor is the normal one (its shape still set by
// the cursor-style sequence where the terminal has one).
bool very_visible_cursor_usable = false;

bool multiplexer_terminal() {
  const char* name = std::getenv("TERM");
  return name != nullptr && (std::strncmp(name, "tmux", 4) == 0 || std::strncmp(name, "screen", 6) == 0);
}

bool xterm_like() {
  const char* name = std::getenv("TERM");
  return name != nullptr && (std::strncmp(name, "xterm", 5) == 0 || std::strstr(name, "-256color") != nullptr);
}

void prepare_cursor_styles() {
  underline_style.clear();
  block_style.clear();
  style_reset.clear();
  const std::string set_style = capability("Ss");
  if (!set_style.empty()) {
    underline_style = tiparm(set_style.c_str(), 4);
    block_style = tiparm(set_style.c_str(), 2);
    style_reset = capability("Se");
    if (style_reset.empty()) style_reset = "\033[0 q";
  } else if (xterm_like()) {
    underline_style = "\033[4 q";
    block_style = "\033[2 q";
    style_reset = "\033[0 q";
  }
}

std::string mouse_off_sequence() {
  const std::string xm = capability("XM");
  if (!xm.empty()) return tiparm(xm.c_str(), 0);
  return "\033[?1000l";
}

// --- writing without the terminal library (safe in a signal handler) -------------------

void write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Standard error back on its own descriptor, and what was written meanwhile copied there.
void put_error_stream_back() {
  if (saved_error_fd < 0) return;
  ::dup2(saved_error_fd, STDERR_FILENO);
  ::close(saved_error_fd);
  saved_error_fd = -1;
  if (error_file_fd >= 0 && ::lseek(error_file_fd, 0, SEEK_SET) == 0) {
    std::array<char, 512> chunk;
    for (;;) {
      const ssize_t n = ::read(error_file_fd, chunk.data(), chunk.size());
      if (n <= 0) break;
      write_all(STDERR_FILENO, chunk.data(), static_cast<std::size_t>(n));
    }
  }
  error_file_fd = -1;
}

void keep_error_stream_aside() {
  std::fflush(stderr);
  error_file.reset(std::tmpfile());
  if (!error_file) return;
  saved_error_fd = ::dup(STDERR_FILENO);
  if (saved_error_fd < 0 || ::dup2(::fileno(error_file.get()), STDERR_FILENO) < 0) {
    if (saved_error_fd >= 0) ::close(saved_error_fd);
    saved_error_fd = -1;
    error_file.reset();
    return;
  }
  error_file_fd = ::fileno(error_file.get());
}

// Gives the terminal back from a signal handler: only async-signal-safe calls.
void emergency_restore() {
  if (!screen_up) return;
  screen_up = 0;
  write_all(STDOUT_FILENO, emergency_reset.data(), emergency_reset.size());
  if (shell_modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
  put_error_stream_back();
}

bool is_handler(const struct sigaction& action) {
  if ((action.sa_flags & SA_SIGINFO) != 0) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

const struct sigaction* previous_action(int signal_number) {
  for (std::size_t i = 0; i < managed_signals.size(); ++i)
    if (managed_signals[i] == signal_number) return &previous_actions[i];
  return nullptr;
}

// The terminal first, and on a request to stop the work files registered for it; then the signal again, delivered once the handler returns: with the
// default action, or for a crash with the handler that was there before (a sanitizer's
// report then reaches the restored terminal).
extern "C" void on_fatal_signal(int signal_number) {
  emergency_restore();
  if (is_stop_signal(signal_number)) remove_registered_paths();
  struct sigaction next {};
  next.sa_handler = SIG_DFL;
  sigemptyset(&next.sa_mask);
  const struct sigaction* previous = previous_action(signal_number);
  if (is_crash(signal_number) && previous != nullptr && is_handler(*previous)) next = *previous;
  ::sigaction(signal_number, &next, nullptr);
  ::raise(signal_number);
}

void save_signal_actions() {
  for (std::size_t i = 0; i < managed_signals.size(); ++i)
    ::sigaction(managed_signals[i], nullptr, &previous_actions[i]);
}

void put_signal_actions_back() {
  for (std::size_t i = 0; i < managed_signals.size(); ++i)
    ::sigaction(managed_signals[i], &previous_actions[i], nullptr);
}

bool was_ignored(int signal_number) {
  const struct sigaction* previous = previous_action(signal_number);
  return previous != nullptr && (previous->sa_flags & SA_SIGINFO) == 0 && previous->sa_handler == SIG_IGN;
}

// A signal that the program was started with ignored (nohup, a shell's background job)
// stays ignored: catching it would end the program where it would have run on.
void install_fatal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int s : fatal_signals) sigaddset(&action.sa_mask, s);
  for (int s : fatal_signals)
    if (!was_ignored(s)) ::sigaction(s, &action, nullptr);
}

// --- rendering ----------------------------------------------------------------------------

void draw_cell(int row, int column, std::uint8_t ch, std::uint8_t attribute) {
  const cell_style style = style_for_attribute(attribute, depth);
  attr_t attrs = A_NORMAL;
  if (style.bold) attrs |= A_BOLD;
  if (style.blink) attrs |= A_BLINK;
  if (style.reverse) attrs |= A_REVERSE;
  const std::array<wchar_t, 2> text = {
      unicode_output ? static_cast<wchar_t>(cp437_to_unicode(ch)) : static_cast<wchar_t>(cp437_to_ascii(ch)), L'\0'};
  cchar_t cell;
  setcchar(&cell, text.data(), attrs, static_cast<short>(style.pair), nullptr);
  mvwadd_wch(stdscr, row, column, &cell);  // the bottom-right cell reports ERR; it is drawn
}

void apply_cursor() {
  const int x = std::clamp(console_x(), 1, screen_columns);
  const int y = std::clamp(console_y(), 1, screen_rows);
  wmove(stdscr, y - 1, x - 1);
  const cursor_shape_lines lines_of_shape = current_cursor_shape();
  const cursor_look look = cursor_look_for(lines_of_shape.start_line, lines_of_shape.end_line);
  if (look_valid && look == applied_look) return;
  applied_look = look;
  look_valid = true;
  switch (look) {
    case cursor_look::hidden: curs_set(0); break;
    case cursor_look::underline: curs_set(1); break;
    case cursor_look::block:
      if (!very_visible_cursor_usable || curs_set(2) == ERR) curs_set(1);
      break;
  }
}

void write_cursor_style() {
  if (applied_look == cursor_look::hidden || (style_written_valid && style_written == applied_look)) return;
  const std::string& sequence = applied_look == cursor_look::block ? block_style : underline_style;
  write_all(STDOUT_FILENO, sequence.data(), sequence.size());
  style_written = applied_look;
  style_written_valid = true;
}

void render() {
  if (!screen_up || shrunk) return;
  const std::uint8_t* cells = video_memory;
  for (int row = 0; row < screen_rows; ++row)
    for (int column = 0; column < screen_columns; ++column) {
      const std::size_t at = static_cast<std::size_t>((row * screen_columns + column) * 2);
      if (shown_valid && shown[at] == cells[at] && shown[at + 1] == cells[at + 1]) continue;
      draw_cell(row, column, cells[at], cells[at + 1]);
      shown[at] = cells[at];
      shown[at + 1] = cells[at + 1];
    }
  shown_valid = true;
  apply_cursor();
  wnoutrefresh(stdscr);
  doupdate();  // flushes the library's output before the cursor style is written
  write_cursor_style();
}

void repaint_everything() {
  shown_valid = false;
  clearok(curscr, TRUE);
  render();
}

bool smaller_than_screen(int height, int width) { return height < screen_rows || width < screen_columns; }

// A terminal made smaller than the screen shows one line asking for more room instead of
// a cut-off screen; grown again, it gets the whole screen back.
void terminal_resized() {
  shrunk = smaller_than_screen(LINES, COLS);
  if (!shrunk) {
    repaint_everything();
    return;
  }
  shown_valid = false;
  werase(stdscr);
  wattrset(stdscr, A_NORMAL);
  mvwaddnstr(stdscr, 0, 0, shrunk_text, COLS);
  curs_set(0);
  look_valid = false;
  wnoutrefresh(stdscr);
  doupdate();
}

// --- input ------------------------------------------------------------------------------

struct input_event {
  enum { none, character, function_key } kind = none;
  wint_t value = 0;
};

input_event read_event(int wait_ms) {
  wtimeout(stdscr, wait_ms);
  wint_t value = 0;
  const int result = wget_wch(stdscr, &value);
  if (result == ERR) return {};
  return {result == KEY_CODE_YES ? input_event::function_key : input_event::character, value};
}

std::string_view name_of_key(wint_t code) {
  const char* name = keyname(static_cast<int>(code));
  return name != nullptr ? std::string_view(name) : std::string_view();
}

bool queue(const std::string& bytes) {
  push_key_bytes(bytes);
  return !bytes.empty();
}

void mouse_event() {
  MEVENT event{};
  if (getmouse(&event) != OK) return;
  const int column = event.x + 1;
  const int row = event.y + 1;
  struct button_masks { int button; mmask_t pressed, released, clicked; };
  static constexpr std::array<button_masks, 3> masks = {{
      {1, BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED | BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED},
      {2, BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED | BUTTON2_DOUBLE_CLICKED | BUTTON2_TRIPLE_CLICKED},
      {3, BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED | BUTTON3_DOUBLE_CLICKED | BUTTON3_TRIPLE_CLICKED},
  }};
  for (const auto& m : masks) {
    const mouse_report report{(event.bstate & m.pressed) != 0, (event.bstate & m.released) != 0,
                              (event.bstate & m.clicked) != 0};
    feed_mouse_report(m.button, column, row, report);
  }
}

bool handle_event(const input_event& event);

// An Esc came: read the characters that follow it in time and translate the whole.
bool handle_escape() {
  std::u32string followers;
  while (!escape_sequence_complete(followers)) {
    const input_event next = read_event(follower_wait_ms);
    if (next.kind == input_event::none) break;
    if (next.kind == input_event::function_key) {
      const bool event_only = next.value == KEY_RESIZE || next.value == KEY_MOUSE;
      if (followers.empty() && !event_only) return queue(escaped_function_key_bytes(name_of_key(next.value)));
      bool got = queue(escape_sequence_bytes(followers));
      got = handle_event(next) || got;
      return got;
    }
    followers.push_back(static_cast<char32_t>(next.value));
  }
  return queue(escape_sequence_bytes(followers));
}

bool handle_event(const input_event& event) {
  if (event.kind == input_event::function_key) {
    if (event.value == KEY_RESIZE) {
      terminal_resized();
      return false;
    }
    if (event.value == KEY_MOUSE) {
      mouse_event();
      return false;
    }
    return queue(function_key_bytes(name_of_key(event.value)));
  }
  if (event.value == 0x1B) return handle_escape();
  if (event.value == repaint_key) {
    if (!shrunk) repaint_everything();
    return false;
  }
  return queue(character_bytes(static_cast<char32_t>(event.value)));
}

// The terminal has hung up (its window closed while hang-ups are ignored): reads come back
// at once and empty, for ever.
bool terminal_gone() {
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool fill_keys(bool wait) {
  if (!screen_up) return false;
  bool got = false;
  int wait_ms = wait ? -1 : 0;
  for (;;) {
    const input_event event = read_event(wait_ms);
    if (event.kind == input_event::none) {
      // No key can ever come: end as a hang-up would, rather than wait for one for ever.
      if (terminal_gone()) exit_program(1);
      break;
    }
    got = handle_event(event) || got;
    wait_ms = 0;  // then take what has already arrived, without waiting
  }
  return got;
}

void switch_terminal_mouse_reports(bool on) {
  if (!screen_up || !mouse_supported || on == mouse_reporting) return;
  mousemask(on ? mouse_events : 0, nullptr);
  mouse_reporting = on;
}

bool answer_monochrome() { return monochrome_mode; }

// --- start and restore ------------------------------------------------------------------

void setup_colours() {
  monochrome_mode = no_color_requested() || terminfo_lacks_colours() || start_color() == ERR;
  if (monochrome_mode) {
    depth = colour_depth::monochrome;
    return;
  }
  depth = (COLORS >= 16 && COLOR_PAIRS >= colour_pairs_needed(colour_depth::sixteen)) ? colour_depth::sixteen
                                                                                        : colour_depth::eight;
  if (depth == colour_depth::eight) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int pair = 1; pair < colour_pairs_needed(depth); ++pair) {
    const pair_colours colours = colours_of_pair(pair, depth);
    init_pair(static_cast<short>(pair), static_cast<short>(colours.foreground), static_cast<short>(colours.background));
  }
}

void setup_mouse() {
  mouseinterval(0);  // presses and releases come as they happen
  mouse_supported = mousemask(mouse_events, nullptr) != 0;
  mousemask(0, nullptr);  // reporting stays off until a box captures the shown pointer
  mouse_reporting = false;
  mouse_driver_set_available(mouse_supported);
}

void prepare_emergency_reset() {
  emergency_reset.clear();
  if (mouse_supported) emergency_reset += mouse_off_sequence();
  emergency_reset += style_reset;
  emergency_reset += capability("sgr0");
  emergency_reset += capability("cnorm");
  emergency_reset += capability("rmkx");
  emergency_reset += capability("rmcup");
}

void restore_screen() {
  if (!screen_up) return;
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  for (int s : fatal_signals) sigaddset(&blocked, s);
  ::sigprocmask(SIG_BLOCK, &blocked, &previous);
  if (screen_up) {
    if (mouse_reporting) mousemask(0, nullptr);
    mouse_reporting = false;
    curs_set(1);
    endwin();
    write_all(STDOUT_FILENO, style_reset.data(), style_reset.size());
    if (shell_modes_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    screen_up = 0;
    delscreen(terminal_screen);
    terminal_screen = nullptr;
    put_error_stream_back();
  }
  error_file.reset();
  put_signal_actions_back();
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  // Headless from here on; the display kind stays as it was.
  active_backend.render = nullptr;
  active_backend.fill_keys = nullptr;
  active_backend.cursor_changed = nullptr;
  active_backend.switch_mouse_reports = nullptr;
  mouse_driver_set_available(false);
  shown_valid = false;
  look_valid = false;
  style_written_valid = false;
}

// Runs `use` with the description of $TERM read on a scratch basis, then puts the current
// description back; false (and `use` not run) when the terminal type is not known.
template <typename Use>
bool with_scratch_description(Use use) {
  TERMINAL* const previous = cur_term;
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  use();
  TERMINAL* const scratch = set_curterm(previous);
  if (scratch != nullptr && scratch != previous) del_curterm(scratch);
  return true;
}

// Known, and able to put the cursor anywhere: without cursor addressing (TERM=dumb, for
// one) the full screen would come out as one garbled line.
bool terminal_type_known() {
  bool addressable = false;
  const bool known = with_scratch_description([&addressable] {
    const char* const move = tigetstr("cup");
    addressable = move != nullptr && move != reinterpret_cast<const char*>(-1);
  });
  return known && addressable;
}

void restore_at_exit() { restore_terminal(); }
}  // namespace

bool start_terminal() {
  if (screen_up) return true;
  failure_reason.clear();
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    failure_reason = "KorVax6 needs a terminal: standard input and output must both be one.";
    return false;
  }
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0 &&
      smaller_than_screen(size.ws_row, size.ws_col)) {
    failure_reason = too_small_text;
    return false;
  }
  std::setlocale(LC_CTYPE, "");
  unicode_output = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  shell_modes_saved = ::tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  save_signal_actions();

  // An unknown terminal type is found out on a scratch basis first: the library does not
  // free everything when it fails to start a screen.
  terminal_screen = terminal_type_known() ? newterm(nullptr, stdout, stdin) : nullptr;
  if (terminal_screen == nullptr) {
    const char* name = std::getenv("TERM");
    failure_reason = std::string("KorVax6 cannot drive this terminal (TERM=\"") + (name ? name : "") + "\").";
    put_signal_actions_back();
    return false;
  }
  set_term(terminal_screen);
  if (smaller_than_screen(LINES, COLS)) {
    endwin();
    delscreen(terminal_screen);
    terminal_screen = nullptr;
    put_signal_actions_back();
    failure_reason = too_small_text;
    return false;
  }
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(escape_delay_ms);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  setup_colours();
  setup_mouse();
  prepare_cursor_styles();
  very_visible_cursor_usable = !capability("cvvis").empty() && !multiplexer_terminal();
  prepare_emergency_reset();
  keep_error_stream_aside();

  screen_up = 1;
  shrunk = false;
  shown_valid = false;
  look_valid = false;
  install_fatal_handlers();
  active_backend.render = render;
  active_backend.fill_keys = fill_keys;
  active_backend.cursor_changed = nullptr;  // the renderer places the cursor at every flush
  active_backend.switch_mouse_reports = switch_terminal_mouse_reports;
  active_backend.monochrome = answer_monochrome;
  terminal_restore_hook = restore_screen;
  werase(stdscr);
  return true;
}

const char* terminal_failure_reason() { return failure_reason.c_str(); }

bool terminal_running() { return screen_up != 0; }

bool terminal_prefers_monochrome() {
  if (no_color_requested()) return true;
  if (screen_up) return monochrome_mode;
  if (!::isatty(STDOUT_FILENO)) return true;
  bool lacks = true;
  with_scratch_description([&lacks] { lacks = terminfo_lacks_colours(); });
  return lacks;
}

namespace {
// Registered while the static objects are built, so it runs after every exit function that
// main registers; it gives the terminal back on the exits that skip the clean-up.
[[maybe_unused]] const bool exit_hook_registered = (std::atexit(restore_at_exit) == 0);
}  // namespace

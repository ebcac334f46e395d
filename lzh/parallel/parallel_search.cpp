// The tool's parallel match search: chunks of a large input searched on several threads,
// each chunk's codes checked against the search from the start before they are written.
#include "lzh/parallel/parallel_search.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "lzh/encoder_search.h"
#include "platform/files.h"

namespace {
// Regular files of this size and up to the largest are encoded in parallel.
constexpr std::uint64_t large_input = 4u << 20;
constexpr std::uint64_t largest_parallel_input = 1u << 30;
constexpr unsigned most_threads = 8;
// A chunk's codes run on this far past the chunk's end, to meet the next chunk's codes.
constexpr std::size_t overlap = 4096;
constexpr int nil = 0;

std::mutex statistics_lock;
parallel_search_counts statistics;

// The leaf in the tree that stands for `leaf`: itself when it has a parent, else (a later
// equal string replaced it) the one its successors lead to; nil when they lead elsewhere.
// `known` keeps the answers found (0: not yet), so that a run of equal strings, each
// replaced by the next, is followed once.
int standing_leaf(const match_tree& t, int leaf, std::array<std::uint16_t, lz_dictionary_size>& known) {
  int r = leaf;
  for (int steps = 0; t.parent[r] == nil && known[r - lz_dictionary_size] == 0; ++steps) {
    if (steps > lz_dictionary_size) return nil;
    r = t.next[r];
    if (r < lz_dictionary_size || r >= 2 * lz_dictionary_size) return nil;
  }
  const int found = t.parent[r] != nil ? r : known[r - lz_dictionary_size];
  for (int s = leaf; s != r; s = t.next[s]) known[s - lz_dictionary_size] = static_cast<std::uint16_t>(found);
  return found;
}

// True when the two trees answer every later insertion alike: the same window, position
// and last answer, and the same tree up to the numbering of inner nodes. Only meaningful
// for trees taken at the last position before a window shift, when every leaf lies in
// the dictionary.
bool same_search_state(const match_tree& a, const match_tree& b) {
  if (a.window != b.window || a.current_position != b.current_position || a.match_length != b.match_length ||
      a.match_position != b.match_position)
    return false;
  // Inner node numbers differ between the two trees; pair them up through the leaves.
  std::array<std::uint16_t, lz_dictionary_size> partner{};
  std::array<std::uint16_t, lz_dictionary_size> standing_a{};
  std::array<std::uint16_t, lz_dictionary_size> standing_b{};
  for (int leaf = lz_dictionary_size; leaf < 2 * lz_dictionary_size; ++leaf) {
    int na = a.parent[leaf];
    int nb = b.parent[leaf];
    if ((na == nil) != (nb == nil)) return false;
    if (na == nil) {
      // A leaf that a later equal string replaced: both must lead to the same leaf.
      const int ra = standing_leaf(a, leaf, standing_a);
      if (ra == nil || ra != standing_leaf(b, leaf, standing_b)) return false;
      continue;
    }
    // Up to the root: the same levels, positions (with their flags) and child counts.
    for (int depth = 0;; ++depth) {
      if (depth > lz_max_match) return false;
      const bool root_a = na >= lz_dictionary_size;
      const bool root_b = nb >= lz_dictionary_size;
      if (root_a || root_b) {
        if (na != nb) return false;
        break;
      }
      if (partner[na] != 0) {
        if (partner[na] != nb) return false;
        break;  // the rest of the way up was compared from another leaf
      }
      partner[na] = static_cast<std::uint16_t>(nb);
      if (a.inner[na].level != b.inner[nb].level || a.inner[na].position != b.inner[nb].position || a.inner[na].child_count != b.inner[nb].child_count)
        return false;
      na = a.parent[na];
      nb = b.parent[nb];
    }
  }
  return true;
}

// A chunk's checkpoints: the state on reaching it is checked there and at up to six points
// further in, each twice as far from the warm-up's start as the one before, so that a
// chunk whose codes meet the true ones only past a long run of one byte (where the two
// parses keep apart) is searched again only that far.
constexpr std::size_t check_levels = 7;

// The input as this thread reads it while the others search: the bytes before `available`
// are there; a search that needs more waits.
struct input_feed {
  std::FILE* file = nullptr;
  std::span<std::uint8_t> buffer;  // where it goes: the data the searches see
  std::atomic<std::size_t> available{0};
  std::mutex lock;
  std::condition_variable more;
  bool abandoned = false;  // the input ended early: every search that waits gets no more bytes
};

// Waits until the bytes before `wanted` are there; false when the input ended before them.
bool wait_for_input(input_feed& feed, std::size_t wanted) {
  std::unique_lock<std::mutex> held(feed.lock);
  feed.more.wait(held, [&] { return feed.abandoned || feed.available.load(std::memory_order_acquire) >= wanted; });
  return !feed.abandoned;
}

// A thread's search over the input in memory, saving its tree as it is about to move past
// offset checkpoint[i] - 1 (always the last position before a window shift: chunks and
// warm-ups are multiples of 8,192).
struct memory_search {
  match_search search;
  std::span<const std::uint8_t> data;
  std::size_t next = 0;  // absolute offset of the next byte to read from `data`
  input_feed* feed = nullptr;  // set while the input is still being read
  std::array<std::size_t, check_levels + 1> checkpoint{};
  std::array<match_tree*, check_levels + 1> saved{};
};

std::size_t read_memory(void* context, std::uint8_t* to, std::size_t length) {
  auto& from = *static_cast<memory_search*>(context);
  std::size_t n = std::min(length, from.data.size() - from.next);
  if (from.feed && from.feed->available.load(std::memory_order_acquire) < from.next + n &&
      !wait_for_input(*from.feed, from.next + n))
    n = 0;
  if (n != 0) std::memcpy(to, from.data.data() + from.next, n);
  from.next += n;
  return n;
}

void save_at_checkpoints(void* context, const match_search& search) {
  auto& from = *static_cast<memory_search*>(context);
  for (std::size_t i = 0; i < from.checkpoint.size(); ++i)
    if (search.absolute + 1 == from.checkpoint[i] && from.saved[i]) *from.saved[i] = search.tree;
}

// Codes in the order they cover the input, each code | distance << 16, the first starting
// at `first_at`: each one covers one byte (a literal) or its match length.
struct code_list {
  std::size_t first_at = 0;
  std::vector<std::uint32_t> codes;
};

inline std::size_t code_length(std::uint32_t entry) {
  const unsigned code = entry & 0xFFFFu;
  return code < 256 ? 1 : code - (256 - lz_threshold);
}

// Where the codes of `a` and `b` first start at one offset.
struct meeting {
  std::size_t in_a = 0;  // the index of that code in `a`
  std::size_t in_b = 0;  // and in `b`
  std::size_t at = 0;    // the offset
};
// The first meeting of the codes of `a` and `b`, or none.
std::optional<meeting> meeting_point(const code_list& a, const code_list& b) {
  std::size_t i = 0;
  std::size_t j = 0;
  std::size_t at_a = a.first_at;
  std::size_t at_b = b.first_at;
  while (i < a.codes.size() && j < b.codes.size()) {
    if (at_a == at_b) return meeting{i, j, at_a};
    if (at_a < at_b)
      at_a += code_length(a.codes[i++]);
    else
      at_b += code_length(b.codes[j++]);
  }
  return std::nullopt;
}

// Trees, code lists and block buffers handed back for the next chunk or block, so that
// their pages are touched once.
struct spare_store {
  std::mutex lock;
  std::vector<std::unique_ptr<match_tree>> trees;
  std::vector<std::vector<std::uint32_t>> code_lists;   // a chunk's codes
  std::vector<std::vector<std::uint32_t>> block_codes;  // a block's codes
  std::vector<std::vector<std::uint8_t>> block_bytes;   // a coded block
};

std::unique_ptr<match_tree> take_tree(spare_store& spares) {
  {
    std::lock_guard<std::mutex> held(spares.lock);
    if (!spares.trees.empty()) {
      std::unique_ptr<match_tree> tree = std::move(spares.trees.back());
      spares.trees.pop_back();
      return tree;
    }
  }
  return std::make_unique_for_overwrite<match_tree>();
}

void give_tree(spare_store& spares, std::unique_ptr<match_tree> tree) {
  if (!tree) return;
  std::lock_guard<std::mutex> held(spares.lock);
  spares.trees.push_back(std::move(tree));
}

// An empty buffer from `pool` (of `spares`), with the room it had.
template <class Buffer>
Buffer take_spare(spare_store& spares, std::vector<Buffer>& pool) {
  std::lock_guard<std::mutex> held(spares.lock);
  if (pool.empty()) return {};
  Buffer buffer = std::move(pool.back());
  pool.pop_back();
  buffer.clear();
  return buffer;
}

template <class Buffer>
void give_spare(spare_store& spares, std::vector<Buffer>& pool, Buffer&& buffer) {
  if (buffer.capacity() == 0) return;
  std::lock_guard<std::mutex> held(spares.lock);
  pool.push_back(std::move(buffer));
}

// One chunk's share of the search.
struct chunk_search {
  std::size_t begin = 0;  // first offset of the chunk (a multiple of 8,192)
  std::size_t end = 0;
  code_list codes;
  // The offsets where the chunk's state is checked (begin first) and the chunk's own
  // (warmed-up) states on reaching them.
  std::array<std::size_t, check_levels> check{};
  std::size_t check_count = 0;
  bool exact = false;  // searched from the input's start: its codes are the true ones
  std::array<std::unique_ptr<match_tree>, check_levels> at_check;
  std::unique_ptr<match_tree> at_end;  // the state on reaching `end`
};

// Runs the lazy code selection of `from` until `stop_at`, keeping the codes from `take_from` on.
void select_into(memory_search& from, code_list& list, std::size_t take_from, std::size_t stop_at) {
  match_search& search = from.search;
  std::vector<std::uint32_t>& codes = list.codes;
  select_codes(
      search,
      [&](std::size_t at, unsigned code, unsigned distance) {
        if (at >= take_from) {
          if (codes.empty()) list.first_at = at;
          codes.push_back(static_cast<std::uint32_t>(code) | static_cast<std::uint32_t>(distance) << 16);
        }
      },
      [&] { return search.absolute >= stop_at; });
}

// The chunk's own search of [chunk.begin, chunk.end + overlap): it warms up from `warm_up`
// bytes back, takes the codes from chunk.begin on and saves its state at the checkpoints.
void search_chunk(memory_search& from, std::span<const std::uint8_t> data, input_feed* feed, chunk_search& chunk,
                  std::size_t warm_up, spare_store& spares) {
  match_search& search = from.search;
  from.data = data;
  from.feed = feed;
  search.input = window_input{read_memory, save_at_checkpoints, &from};
  chunk.codes.codes = take_spare(spares, spares.code_lists);
  chunk.codes.codes.reserve(chunk.end - chunk.begin + overlap);
  from.checkpoint.fill(SIZE_MAX);
  from.saved.fill(nullptr);
  if (chunk.end < data.size()) {
    if (!chunk.at_end) chunk.at_end = take_tree(spares);
    from.checkpoint[check_levels] = chunk.end;
    from.saved[check_levels] = chunk.at_end.get();
  }
  const std::size_t start = chunk.begin > warm_up ? chunk.begin - warm_up : 0;
  chunk.check_count = 0;
  chunk.exact = start == 0;
  if (start != 0) {
    // Checked at begin, begin + warm_up, begin + 3 warm_up...: warmed up 1, 2, 4... times as long.
    for (std::size_t level = 0, at = chunk.begin; level < check_levels && at < chunk.end; ++level) {
      if (!chunk.at_check[level]) chunk.at_check[level] = take_tree(spares);
      chunk.check[level] = at;
      from.checkpoint[level] = at;
      from.saved[level] = chunk.at_check[level].get();
      ++chunk.check_count;
      at += warm_up << level;
    }
  }
  from.next = start;
  start_search(search, start);
  select_into(from, chunk.codes, chunk.begin, std::min(data.size(), chunk.end + overlap));
}

// The search from `known`, the true state on reaching `from_offset`: the codes from
// `first_code` (the true first code boundary there or after) until `to` + overlap, and the
// state on reaching `to` in `at_to` (when `to` lies inside the input). With `meet`, the
// codes of a search whose state is true from `from_offset` on, it stops where its codes
// first meet those and answers the meeting (the codes before it in `codes`).
std::optional<meeting> search_from(memory_search& from, std::span<const std::uint8_t> data, const match_tree& known,
                                   std::size_t from_offset, std::size_t first_code, std::size_t to, code_list& codes,
                                   match_tree* at_to, const code_list* meet = nullptr) {
  match_search& search = from.search;
  from.data = data;
  search.input = window_input{read_memory, save_at_checkpoints, &from};
  codes.codes.clear();
  codes.codes.reserve(to - from_offset + overlap);
  from.checkpoint.fill(SIZE_MAX);
  from.saved.fill(nullptr);
  if (to < data.size()) {
    from.checkpoint[check_levels] = to;
    from.saved[check_levels] = at_to;
  }
  search.tree = known;
  from.next = std::min(data.size(), from_offset + lz_max_match);
  search.absolute = from_offset - 1;
  search.remaining = static_cast<int>(from.next - search.absolute);
  while (search.absolute < first_code) advance(search);
  clip_match(search);
  const std::size_t stop_at = std::min(data.size(), to + overlap);
  if (!meet) {
    select_into(from, codes, first_code, stop_at);
    return std::nullopt;
  }
  std::optional<meeting> met;
  std::size_t other = 0;  // meet's first code at or after the last code, and its offset
  std::size_t other_at = meet->first_at;
  codes.first_at = first_code;
  select_codes(
      search,
      [&](std::size_t at, unsigned code, unsigned distance) {
        if (met) return;
        while (other < meet->codes.size() && other_at < at) other_at += code_length(meet->codes[other++]);
        if (other < meet->codes.size() && other_at == at) {
          met = meeting{0, other, at};
          return;
        }
        codes.codes.push_back(static_cast<std::uint32_t>(code) | static_cast<std::uint32_t>(distance) << 16);
      },
      [&] { return met || search.absolute >= stop_at; });
  if (met) met->in_a = codes.codes.size();
  return met;
}

// One block of the true codes, coded on a worker thread into bits of its own and then
// appended to the member in order.
struct block_job {
  std::vector<std::uint32_t> codes;  // code | distance << 16
  // The input the one-pass encoder has read when it sends this block: its bytes are
  // checked against that size.
  std::uint32_t original_size = 0;
  std::vector<std::uint8_t> bytes;  // the block's bits, whole bytes first
  std::uint32_t tail = 0;           // then its last bits that do not fill a byte
  int tail_bits = 0;
  bool coded = false;
};

// The input the one-pass encoder has read by the time it emits the code starting at `at`.
std::uint32_t read_by(std::size_t input_size, std::size_t at) {
  const std::size_t read = (at + 1) / lz_dictionary_size * lz_dictionary_size + lz_dictionary_size + lz_max_match;
  return static_cast<std::uint32_t>(std::min(input_size, read));
}

void code_block(block_job& job, spare_store& spares) {
  block_coder coder;
  for (const std::uint32_t entry : job.codes) {
    const unsigned code = entry & 0xFFFFu;
    ++coder.literal_frequency[code];
    if (code >= 256) ++coder.distance_frequency[static_cast<std::size_t>(std::bit_width(entry >> 16))];
  }
  bit_writer out;
  job.bytes = take_spare(spares, spares.block_bytes);
  job.bytes.reserve(job.codes.size() * 2 + 256);
  start_bits(out, [&job](const std::uint8_t* bytes, std::size_t n) { job.bytes.insert(job.bytes.end(), bytes, bytes + n); });
  out.original_size = UINT32_MAX;
  send_block(out, coder, job.codes.data());
  flush_bits(out);
  job.tail_bits = out.bit_count;
  job.tail = static_cast<std::uint32_t>(out.bits) & ((1u << out.bit_count) - 1u);
}

// Appends a coded block to the member, its bytes checked as the one-pass encoder checks them.
void append_block(const block_job& job) {
  encoder_bits.original_size = job.original_size;
  put_bytes(encoder_bits, job.bytes.data(), job.bytes.size());
  put_bits(encoder_bits, job.tail_bits, job.tail);
  take_bytes(encoder_bits);
}

// Cuts the true codes, as they become known, into blocks where the one-pass encoder would.
struct block_splitter {
  spare_store* spares = nullptr;
  std::size_t input_size = 0;
  std::size_t block_size = 0;
  block_fill fill;
  std::vector<std::uint32_t> codes;
  std::vector<std::unique_ptr<block_job>> cut;  // the blocks completed
};

// Cuts in the codes of `list` from index `first` (starting at offset `at`) that start
// before `until`; answers the index and offset of the first code left.
std::pair<std::size_t, std::size_t> split_codes(block_splitter& splitter, const code_list& list, std::size_t first,
                                                std::size_t at, std::size_t until) {
  const std::uint32_t* const codes = list.codes.data();
  const std::size_t count = list.codes.size();
  const std::size_t block_size = splitter.block_size;
  std::size_t i = first;
  while (i < count && at < until) {
    const std::size_t from = i;
    bool full = false;
    block_fill fill = splitter.fill;  // counted here, where it stays in registers
    for (;;) {
      if (fill.codes % 8 == 0 && count - i >= 8 && until - at > 8 * lz_max_match) {
        // A group of eight codes that all start before `until`, counted as fill_block
        // counts them: its flag byte (when the block has room for the group), then a byte
        // a literal and three a match.
        if (fill.bytes >= block_size - 24) {
          full = true;
          break;
        }
        std::size_t matches = 0;
        std::size_t length = 0;
        for (std::size_t g = 0; g < 8; ++g) {
          const std::uint32_t entry = codes[i + g];
          matches += (entry & 0xFFFFu) >= 256 ? 1 : 0;
          length += code_length(entry);
        }
        fill.codes += 8;
        fill.bytes += 1 + 8 + 2 * matches;
        at += length;
        i += 8;
        continue;
      }
      if (i == count || at >= until) break;
      const std::uint32_t entry = codes[i];
      if (!fill_block(fill, block_size, entry & 0xFFFFu)) {
        full = true;
        break;
      }
      at += code_length(entry);
      ++i;
    }
    splitter.fill = fill;
    splitter.codes.insert(splitter.codes.end(), codes + from, codes + i);
    if (full) {
      auto done = std::make_unique<block_job>();
      done->codes = std::move(splitter.codes);
      done->original_size = read_by(splitter.input_size, at);
      splitter.codes = take_spare(*splitter.spares, splitter.spares->block_codes);
      splitter.codes.reserve(splitter.block_size);
      splitter.fill = block_fill{};
      splitter.cut.push_back(std::move(done));
    }
  }
  return {i, at};
}

// The chunks of an input of `size` bytes: chunk_size long while more than 2 * threads
// chunks remain, then each a 2 * threads-th of the rest down to an eighth of chunk_size,
// so that the threads run out of work together; the last one takes what is left.
std::vector<std::pair<std::size_t, std::size_t>> chunk_bounds(std::size_t size, unsigned threads,
                                                              std::size_t chunk_size) {
  const std::size_t shortest = std::max<std::size_t>(chunk_size / 8 / lz_dictionary_size * lz_dictionary_size,
                                                     8 * lz_dictionary_size);
  std::vector<std::pair<std::size_t, std::size_t>> bounds;
  std::size_t begin = 0;
  while (begin < size) {
    const std::size_t rest = size - begin;
    std::size_t length = std::clamp(rest / (2 * threads) / lz_dictionary_size * lz_dictionary_size, shortest, chunk_size);
    if (rest < length + shortest) length = rest;
    bounds.emplace_back(begin, begin + length);
    begin += length;
  }
  return bounds;
}

}  // namespace

unsigned search_thread_count() {
  unsigned cpus = 0;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cpus = static_cast<unsigned>(CPU_COUNT(&allowed));
  if (cpus == 0) cpus = std::thread::hardware_concurrency();
  return std::clamp(cpus, 1u, most_threads);
}

parallel_search_counts parallel_search_statistics() {
  std::lock_guard<std::mutex> held(statistics_lock);
  return statistics;
}

namespace {
// Reads the whole input into `data`; false when it ends early.
bool read_all(input_feed& feed) {
  const std::span<std::uint8_t> data = feed.buffer;
  std::size_t got = 0;
  while (got < data.size()) {
    const std::size_t n = std::fread(data.data() + got, 1, data.size() - got, feed.file);
    if (n == 0) break;
    got += n;
  }
  feed.available.store(got, std::memory_order_release);
  return got == data.size();
}

// Reads the input into `data` a piece at a time, counting it into the input's CRC and
// letting the waiting searches on; false, the searches let go, when it ends early.
bool feed_input(input_feed& feed) {
  const std::span<std::uint8_t> data = feed.buffer;
  constexpr std::size_t piece = 256 * 1024;
  std::size_t got = 0;
  while (got < data.size()) {
    const std::size_t n = std::fread(data.data() + got, 1, std::min(piece, data.size() - got), feed.file);
    if (n == 0) break;
    encoder_input_crc = update_crc(encoder_input_crc, data.data() + got, n);
    got += n;
    {
      std::lock_guard<std::mutex> held(feed.lock);
      feed.available.store(got, std::memory_order_release);
    }
    feed.more.notify_all();
  }
  if (got == data.size()) return true;
  {
    std::lock_guard<std::mutex> held(feed.lock);
    feed.abandoned = true;
  }
  feed.more.notify_all();
  return false;
}

// encode_parallel; with `feed`, `data` is read from its file on this thread as the search
// threads start, and false (nothing sent to the sink) when the file ends before `data` is full.
bool encode_in_chunks(std::span<const std::uint8_t> data, const encoder_sink& sink, encode_result& result,
                      unsigned threads, std::size_t chunk_size, std::size_t warm_up, input_feed* feed) {
  {
    std::lock_guard<std::mutex> held(statistics_lock);
    ++statistics.calls;
    statistics.last_threads = 0;
  }
  chunk_size = std::max<std::size_t>(chunk_size / lz_dictionary_size * lz_dictionary_size, 8 * lz_dictionary_size);
  warm_up = std::max<std::size_t>(warm_up / lz_dictionary_size * lz_dictionary_size, 2 * lz_dictionary_size);
  if (threads < 2 || data.size() < 2 * chunk_size) {
    if (feed && !read_all(*feed)) return false;
    encode_buffer_into(data, sink, result);
    return true;
  }
  const std::vector<std::pair<std::size_t, std::size_t>> bounds = chunk_bounds(data.size(), threads, chunk_size);
  std::vector<chunk_search> chunks(bounds.size());
  for (std::size_t k = 0; k < chunks.size(); ++k) std::tie(chunks[k].begin, chunks[k].end) = bounds[k];
  start_writing(sink);
  if (!feed) encoder_input_crc = update_crc(0, data.data(), data.size());

  // The threads search the chunks in order, at most `threads` + 1 ahead of the writing,
  // and code the blocks as soon as they are cut, before any further search. This thread
  // checks each chunk's codes against the true ones before it, cuts the true codes into
  // blocks and appends the coded blocks to the member in order.
  std::mutex lock;
  std::condition_variable work_changed;   // new blocks to code or chunks to search, or the stop
  std::condition_variable write_changed;  // a block coded or a chunk searched
  std::size_t next_chunk = 0;  // the next chunk to be searched
  std::size_t written = 0;     // chunks whose codes have been cut into blocks
  bool stop = false;
  std::vector<char> searched(chunks.size(), 0);
  std::vector<std::unique_ptr<block_job>> blocks;
  std::size_t next_block = 0;  // the next block to be coded
  std::size_t appended = 0;    // blocks appended to the member
  std::size_t coded_count = 0;  // blocks coded
  spare_store spares;
  auto work = [&] {
    const auto own = std::make_unique<memory_search>();
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      work_changed.wait(held, [&] {
        return stop || next_block < blocks.size() || (next_chunk < chunks.size() && next_chunk <= written + threads);
      });
      if (stop) return;
      if (next_block < blocks.size()) {
        block_job* job = blocks[next_block++].get();
        held.unlock();
        code_block(*job, spares);
        held.lock();
        job->coded = true;
        // Only the block that leaves none to code wakes the writer.
        if (++coded_count < blocks.size()) continue;
      } else {
        const std::size_t k = next_chunk++;
        held.unlock();
        search_chunk(*own, data, feed, chunks[k], warm_up, spares);
        held.lock();
        searched[k] = 1;
      }
      write_changed.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  {
    std::lock_guard<std::mutex> held(statistics_lock);
    statistics.last_threads = static_cast<unsigned>(pool.size());
  }
  if (feed && !feed_input(*feed)) {
    {
      std::lock_guard<std::mutex> held(lock);
      stop = true;
    }
    work_changed.notify_all();
    for (auto& t : pool) t.join();
    return false;
  }

  // Waits until `ready` holds, then appends the blocks coded by then (waking for each
  // block would take a CPU from a search every time).
  const auto append_until = [&](auto ready) {
    std::unique_lock<std::mutex> held(lock);
    write_changed.wait(held, ready);
    while (appended < blocks.size() && blocks[appended]->coded && !encoder_bits.unpackable) {
      std::unique_ptr<block_job> job = std::move(blocks[appended]);
      held.unlock();
      append_block(*job);
      give_spare(spares, spares.block_codes, std::move(job->codes));
      give_spare(spares, spares.block_bytes, std::move(job->bytes));
      job.reset();
      held.lock();
      ++appended;
    }
  };
  block_splitter splitter;
  splitter.spares = &spares;
  splitter.input_size = data.size();
  splitter.block_size = encoder_block_size();
  splitter.codes.reserve(splitter.block_size);

  std::unique_ptr<match_tree> truth;  // the true state on reaching the next chunk
  code_list carried;                  // the true codes past the previous chunk's end
  code_list again;                    // the codes of a search from the true state
  std::unique_ptr<memory_search> writer_search;
  std::size_t searched_again = 0;
  std::size_t searched_to_end = 0;
  for (std::size_t k = 0; k < chunks.size() && !encoder_bits.unpackable; ++k) {
    append_until([&] { return searched[k] != 0; });
    if (encoder_bits.unpackable) break;
    chunk_search& chunk = chunks[k];
    std::size_t own_first = 0;  // the chunk's first code that is true, and its offset
    std::size_t own_at = chunk.codes.first_at;
    for (std::size_t level = 0; k > 0; ++level) {
      // The true codes run on into this chunk from the checkpoint `level` (its start
      // first). When the chunk's own state there is the true one, its codes are true from
      // where they first meet the true ones; else the true search runs on from there to
      // the next checkpoint (or the chunk's end) and the chunk is checked again.
      const std::size_t from = level == 0 ? chunk.begin : chunk.check[level];
      if (chunk.exact || (level < chunk.check_count && same_search_state(*truth, *chunk.at_check[level]))) {
        auto met = meeting_point(carried, chunk.codes);
        if (met) {
          split_codes(splitter, carried, 0, carried.first_at, met->at);
        } else {
          // The two parses keep apart (through a long run of one byte): the true search
          // runs on until they meet.
          if (level == 0) ++searched_again;
          if (!writer_search) writer_search = std::make_unique<memory_search>();
          met = search_from(*writer_search, data, *truth, from, carried.first_at, chunk.end, again,
                            chunk.at_end.get(), &chunk.codes);
          if (!met) {
            ++searched_to_end;
            std::swap(chunk.codes, again);
            own_at = chunk.codes.first_at;
            break;
          }
          split_codes(splitter, again, 0, again.first_at, met->at);
        }
        own_first = met->in_b;
        own_at = met->at;
        break;
      }
      if (level == 0) ++searched_again;
      if (!writer_search) writer_search = std::make_unique<memory_search>();
      if (level + 1 >= chunk.check_count) {
        // No checkpoint left: the rest of the chunk from the true state.
        ++searched_to_end;
        search_from(*writer_search, data, *truth, from, carried.first_at, chunk.end, again, chunk.at_end.get());
        std::swap(chunk.codes, again);
        own_at = chunk.codes.first_at;
        break;
      }
      const std::size_t to = chunk.check[level + 1];
      std::unique_ptr<match_tree> at_to = take_tree(spares);
      search_from(*writer_search, data, *truth, from, carried.first_at, to, again, at_to.get());
      const auto [rest, rest_at] = split_codes(splitter, again, 0, again.first_at, to);
      carried.first_at = rest_at;
      carried.codes.assign(again.codes.begin() + static_cast<std::ptrdiff_t>(rest), again.codes.end());
      give_tree(spares, std::move(truth));
      truth = std::move(at_to);
    }
    // This chunk's codes up to its end are true; the rest is carried to the next.
    const auto [rest, rest_at] =
        split_codes(splitter, chunk.codes, own_first, own_at, k + 1 < chunks.size() ? chunk.end : SIZE_MAX);
    carried.first_at = rest_at;
    carried.codes.assign(chunk.codes.codes.begin() + static_cast<std::ptrdiff_t>(rest), chunk.codes.codes.end());
    give_tree(spares, std::move(truth));
    truth = std::move(chunk.at_end);
    give_spare(spares, spares.code_lists, std::move(chunk.codes.codes));
    for (auto& tree : chunk.at_check) give_tree(spares, std::move(tree));
    if (k + 1 == chunks.size()) {
      // The last block goes when the input is all read.
      auto last = std::make_unique<block_job>();
      last->codes = std::move(splitter.codes);
      last->original_size = static_cast<std::uint32_t>(data.size());
      splitter.cut.push_back(std::move(last));
    }
    {
      std::lock_guard<std::mutex> held(lock);
      for (auto& job : splitter.cut) blocks.push_back(std::move(job));
      written = k + 1;
    }
    splitter.cut.clear();
    work_changed.notify_all();
  }
  append_until([&] { return coded_count == blocks.size(); });
  {
    std::lock_guard<std::mutex> held(lock);
    stop = true;
  }
  work_changed.notify_all();
  for (auto& t : pool) t.join();
  {
    std::lock_guard<std::mutex> held(statistics_lock);
    statistics.searched_again += searched_again;
    statistics.searched_to_end += searched_to_end;
  }
  end_member(result);
  return true;
}

// The member encoder of compress_archive_in_parallel: a regular file far larger than any
// firmware module is read whole and searched on several threads.
bool encode_large_member(std::FILE* input, const std::string& input_path, const encoder_sink& sink,
                         encode_result& result) {
  const std::uint64_t size = file_size(input_path).value_or(0);
  if (size < large_input || size > largest_parallel_input) return false;
  const unsigned threads = search_thread_count();
  if (threads < 2) {
    // One CPU: the one-pass encoder reads the file as it goes, with no copy of it held.
    std::lock_guard<std::mutex> held(statistics_lock);
    statistics.last_threads = 0;
    return false;
  }
  // At least four chunks per thread keep the threads busy to the end; fewer, longer chunks
  // than that spend less on warming up.
  const std::size_t chunk = std::max<std::size_t>(parallel_chunk_size, size / (4 * threads));
  return encode_input_parallel(input, static_cast<std::size_t>(size), sink, result, threads, chunk);
}
}  // namespace

void encode_parallel(std::span<const std::uint8_t> data, const encoder_sink& sink, encode_result& result,
                     unsigned threads, std::size_t chunk_size, std::size_t warm_up) {
  encode_in_chunks(data, sink, result, threads, chunk_size, warm_up, nullptr);
}

bool encode_input_parallel(std::FILE* input, std::size_t size, const encoder_sink& sink, encode_result& result,
                           unsigned threads, std::size_t chunk_size, std::size_t warm_up) {
  const std::unique_ptr<std::uint8_t[]> whole(new (std::nothrow) std::uint8_t[size]);
  if (!whole) return false;
  input_feed feed;
  feed.file = input;
  feed.buffer = std::span(whole.get(), size);
  if (!encode_in_chunks(feed.buffer, sink, result, threads, chunk_size, warm_up, &feed)) {
    // The input ended early (a file that changed since its size was taken): what was read.
    encode_parallel(feed.buffer.first(feed.available.load()), sink, result, threads, chunk_size, warm_up);
  }
  return true;
}

bool compress_archive_in_parallel(const std::string& input_path, const std::string& stored_name,
                                  const std::string& archive_path) {
  return compress_archive(input_path, stored_name, archive_path, encode_large_member);
}



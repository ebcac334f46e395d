// The tool's parallel match search: chunks of a large input searched on several threads,
// each chunk's codes checked against the search from the start before they are written.
#include "lzh/parallel/parallel_search.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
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
constexpr std::size_t overlap = 2 * lz_dictionary_size;
constexpr int nil = 0;

std::mutex statistics_lock;
parallel_search_counts statistics;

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
  for (int leaf = lz_dictionary_size; leaf < 2 * lz_dictionary_size; ++leaf) {
    int na = a.link[leaf].parent;
    int nb = b.link[leaf].parent;
    if ((na == nil) != (nb == nil)) return false;
    if (na == nil) {
      // A leaf that a later equal string replaced: both must lead to the same leaf.
      int ra = leaf;
      int rb = leaf;
      for (int steps = 0; a.link[ra].parent == nil; ++steps) {
        if (steps > lz_dictionary_size) return false;
        ra = a.link[ra].next;
        if (ra < lz_dictionary_size) return false;
      }
      for (int steps = 0; b.link[rb].parent == nil; ++steps) {
        if (steps > lz_dictionary_size) return false;
        rb = b.link[rb].next;
        if (rb < lz_dictionary_size) return false;
      }
      if (ra != rb) return false;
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
      na = a.link[na].parent;
      nb = b.link[nb].parent;
    }
  }
  return true;
}

// A thread's search over the input in memory, saving its tree as it is about to move past
// offset checkpoint[i] - 1 (always the last position before a window shift: chunks and
// warm-ups are multiples of 8,192).
struct memory_search {
  match_search search;
  std::span<const std::uint8_t> data;
  std::size_t next = 0;  // absolute offset of the next byte to read from `data`
  std::array<std::size_t, 2> checkpoint{SIZE_MAX, SIZE_MAX};
  std::array<match_tree*, 2> saved{nullptr, nullptr};
};

std::size_t read_memory(void* context, std::uint8_t* to, std::size_t length) {
  auto& from = *static_cast<memory_search*>(context);
  const std::size_t n = std::min(length, from.data.size() - from.next);
  if (n != 0) std::memcpy(to, from.data.data() + from.next, n);
  from.next += n;
  return n;
}

void save_at_checkpoints(void* context, const match_search& search) {
  auto& from = *static_cast<memory_search*>(context);
  for (std::size_t i = 0; i < from.checkpoint.size(); ++i)
    if (search.absolute + 1 == from.checkpoint[i] && from.saved[i]) *from.saved[i] = search.tree;
}

struct coded {
  std::uint32_t at;  // input offset where the code starts
  std::uint16_t code;
  std::uint16_t distance;
};

// One chunk's share of the search.
struct chunk_search {
  std::size_t begin = 0;  // first offset of the chunk (a multiple of 8,192)
  std::size_t end = 0;
  std::vector<coded> codes;
  std::unique_ptr<match_tree> at_begin;  // the state on reaching `begin` (warmed up)
  std::unique_ptr<match_tree> at_end;    // the state on reaching `end`
};

// Searches [chunk.begin, chunk.end + overlap). From `known` (the true state on reaching
// chunk.begin) the codes start at `first_code`, the true first boundary in the chunk; else
// the search warms up from `warm_up` bytes back and takes the codes from chunk.begin on.
void search_chunk(std::span<const std::uint8_t> data, chunk_search& chunk, const match_tree* known,
                  std::size_t first_code, std::size_t warm_up) {
  auto from_memory = std::make_unique<memory_search>();
  match_search& search = from_memory->search;
  from_memory->data = data;
  search.input = window_input{read_memory, save_at_checkpoints, from_memory.get()};
  chunk.codes.clear();
  chunk.codes.reserve((chunk.end - chunk.begin) / 2);
  if (!chunk.at_end && chunk.end < data.size()) chunk.at_end = std::make_unique<match_tree>();
  from_memory->checkpoint[1] = chunk.end < data.size() ? chunk.end : SIZE_MAX;
  from_memory->saved[1] = chunk.at_end.get();
  std::size_t take_from = chunk.begin;
  if (known) {
    search.tree = *known;
    from_memory->next = std::min(data.size(), chunk.begin + lz_max_match);
    search.absolute = chunk.begin - 1;
    search.remaining = static_cast<int>(from_memory->next - search.absolute);
    while (search.absolute < first_code) advance(search);
    clip_match(search);
    take_from = first_code;
  } else {
    const std::size_t start = chunk.begin > warm_up ? chunk.begin - warm_up : 0;
    if (start != chunk.begin) {
      if (!chunk.at_begin) chunk.at_begin = std::make_unique<match_tree>();
      from_memory->checkpoint[0] = chunk.begin;
      from_memory->saved[0] = chunk.at_begin.get();
    }
    from_memory->next = start;
    start_search(search, start);
  }
  const std::size_t stop_at = std::min(data.size(), chunk.end + overlap);
  select_codes(
      search,
      [&](std::size_t at, unsigned code, unsigned distance) {
        if (at >= take_from)
          chunk.codes.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(code),
                                 static_cast<std::uint16_t>(distance)});
      },
      [&] { return search.absolute >= stop_at; });
}

// The first code of `codes` that starts at or after `offset`.
std::size_t first_code_from(const std::vector<coded>& codes, std::size_t offset) {
  return static_cast<std::size_t>(
      std::lower_bound(codes.begin(), codes.end(), offset, [](const coded& c, std::size_t o) { return c.at < o; }) -
      codes.begin());
}

// Writes one code as the one-pass encoder would, with the original size counted as far as
// that encoder would have read the input by then.
void write_code(std::size_t input_size, const coded& c) {
  const std::size_t read = (c.at + 1) / lz_dictionary_size * lz_dictionary_size + lz_dictionary_size + lz_max_match;
  encoder_bits.original_size = static_cast<std::uint32_t>(std::min(input_size, read));
  output_code(c.code, c.distance);
}

// The member encoder of compress_archive_in_parallel: a regular file far larger than any
// firmware module is read whole and searched on several threads.
bool encode_large_member(std::FILE* input, const std::string& input_path, const encoder_sink& sink,
                         encode_result& result) {
  const std::uint64_t size = file_size(input_path).value_or(0);
  if (size < large_input || size > largest_parallel_input) return false;
  std::vector<std::uint8_t> whole;
  try {
    whole.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  whole.resize(std::fread(whole.data(), 1, whole.size(), input));
  encode_parallel(whole, sink, result, search_thread_count());
  return true;
}
}  // namespace

bool compress_archive_in_parallel(const std::string& input_path, const std::string& stored_name,
                                  const std::string& archive_path) {
  return compress_archive(input_path, stored_name, archive_path, encode_large_member);
}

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

void encode_parallel(std::span<const std::uint8_t> data, const encoder_sink& sink, encode_result& result,
                     unsigned threads, std::size_t chunk_size, std::size_t warm_up) {
  {
    std::lock_guard<std::mutex> held(statistics_lock);
    ++statistics.calls;
    statistics.last_threads = 0;
  }
  chunk_size = std::max<std::size_t>(chunk_size / lz_dictionary_size * lz_dictionary_size, 8 * lz_dictionary_size);
  warm_up = std::max<std::size_t>(warm_up / lz_dictionary_size * lz_dictionary_size, 2 * lz_dictionary_size);
  if (threads < 2 || data.size() < 2 * chunk_size) {
    encode_buffer_into(data, sink, result);
    return;
  }
  // Chunks of chunk_size; the last one takes the rest (at least a chunk), so the search
  // near the end of the input runs within one chunk.
  std::vector<chunk_search> chunks(data.size() / chunk_size);
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    chunks[k].begin = k * chunk_size;
    chunks[k].end = k + 1 == chunks.size() ? data.size() : (k + 1) * chunk_size;
  }
  start_writing(sink);
  encoder_input_crc = update_crc(0, data.data(), data.size());

  // Searching threads take the chunks in order, at most `threads` + 1 ahead of the writing;
  // this thread checks each chunk's codes against the true ones before it and writes them.
  std::mutex lock;
  std::condition_variable changed;
  std::size_t next_chunk = 0;  // the next chunk to be searched
  std::size_t written = 0;     // chunks written so far
  bool stop = false;
  std::vector<char> searched(chunks.size(), 0);
  auto work = [&] {
    for (;;) {
      std::size_t k;
      {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return stop || next_chunk >= chunks.size() || next_chunk <= written + threads; });
        if (stop || next_chunk >= chunks.size()) return;
        k = next_chunk++;
      }
      search_chunk(data, chunks[k], nullptr, 0, warm_up);
      {
        std::lock_guard<std::mutex> held(lock);
        searched[k] = 1;
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  {
    std::lock_guard<std::mutex> held(statistics_lock);
    statistics.last_threads = static_cast<unsigned>(pool.size());
  }

  std::unique_ptr<match_tree> truth;  // the true state on reaching the next chunk
  std::vector<coded> carried;         // the true codes past the previous chunk's end
  std::size_t searched_again = 0;
  for (std::size_t k = 0; k < chunks.size() && !encoder_bits.unpackable; ++k) {
    {
      std::unique_lock<std::mutex> held(lock);
      changed.wait(held, [&] { return searched[k] != 0; });
    }
    chunk_search& chunk = chunks[k];
    if (k > 0) {
      // The true codes run on into this chunk. Where they first meet a code of this
      // chunk's own, the chunk takes over, provided its search had the true state on
      // reaching the chunk; else the chunk is searched again from that state.
      std::size_t i = 0;
      std::size_t j = first_code_from(chunk.codes, carried.front().at);
      while (i < carried.size() && j < chunk.codes.size() && carried[i].at != chunk.codes[j].at) {
        if (carried[i].at < chunk.codes[j].at)
          ++i;
        else
          ++j;
      }
      const bool met = i < carried.size() && j < chunk.codes.size();
      const bool trusted = met && chunk.at_begin && same_search_state(*truth, *chunk.at_begin);
      if (!trusted) {
        ++searched_again;
        i = 0;
        j = 0;
        search_chunk(data, chunk, truth.get(), carried.front().at, warm_up);
      }
      for (std::size_t c = 0; c < i && !encoder_bits.unpackable; ++c) write_code(data.size(), carried[c]);
      chunk.codes.erase(chunk.codes.begin(), chunk.codes.begin() + static_cast<std::ptrdiff_t>(j));
    }
    // This chunk's codes up to its end are written; the rest is carried to the next.
    std::size_t split = chunk.codes.size();
    if (k + 1 < chunks.size()) split = first_code_from(chunk.codes, chunk.end);
    for (std::size_t c = 0; c < split && !encoder_bits.unpackable; ++c) write_code(data.size(), chunk.codes[c]);
    carried.assign(chunk.codes.begin() + static_cast<std::ptrdiff_t>(split), chunk.codes.end());
    truth = std::move(chunk.at_end);
    chunk.codes = std::vector<coded>();
    chunk.at_begin.reset();
    {
      std::lock_guard<std::mutex> held(lock);
      written = k + 1;
    }
    changed.notify_all();
  }
  {
    std::lock_guard<std::mutex> held(lock);
    stop = true;
  }
  changed.notify_all();
  for (auto& t : pool) t.join();
  {
    std::lock_guard<std::mutex> held(statistics_lock);
    statistics.searched_again += searched_again;
  }
  if (!encoder_bits.unpackable) encoder_bits.original_size = static_cast<std::uint32_t>(data.size());
  finish_writing(result);
}

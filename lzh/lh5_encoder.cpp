// The -lh5- encoder: the window and its shifts, lazy match selection, the block buffer of
// flagged codes, and the block writer with its three Huffman codes.
#include "lzh/lh5_encoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "lzh/crc16.h"
#include "lzh/huffman_builder.h"
#include "lzh/match_finder.h"
#include "platform/process.h"

std::vector<emitted_code>* encoder_trace = nullptr;

namespace {
constexpr int length_count_bits = 5;   // count field of the code-length alphabet
constexpr int literal_count_bits = 9;  // count field of the literal-and-length alphabet
constexpr int distance_count_bits = 4;

// The block buffer, allocated at the first compression and kept for the run.
std::unique_ptr<std::uint8_t[]> block_buffer;
std::size_t block_size = 0;

// Per-member state of the writing side (one thread).
bit_writer bits;
std::uint16_t running_crc = 0;

// Where the window's bytes come from: the caller's source (counted into the original size
// and the CRC), or the input in memory for a thread of the parallel search.
struct window_reader {
  const byte_source* source = nullptr;
  std::span<const std::uint8_t> data;
  std::size_t next = 0;  // absolute offset of the next byte to read from `data`
  // States saved as the search is about to move past offset checkpoint[i] - 1.
  std::array<std::size_t, 2> checkpoint{SIZE_MAX, SIZE_MAX};
  std::array<search_state*, 2> saved{nullptr, nullptr};
};

// Per-thread state of the search side.
thread_local window_reader* reader = nullptr;
thread_local int remaining = 0;       // bytes read but not yet encoded
thread_local std::size_t absolute = 0;  // input offset of the byte at the current position
std::size_t output_pos = 0;
std::size_t flag_pos = 0;
unsigned output_mask = 0;

std::array<std::uint32_t, 2 * literal_alphabet - 1> literal_frequency{};
std::array<std::uint32_t, 2 * distance_alphabet - 1> distance_frequency{};
std::array<std::uint32_t, 2 * length_alphabet - 1> length_frequency{};
std::array<std::uint8_t, literal_alphabet> literal_length{};
std::array<std::uint16_t, literal_alphabet> literal_code{};
// Shared by the code-length alphabet and then the distance alphabet of a block.
std::array<std::uint8_t, length_alphabet> small_length{};
std::array<std::uint16_t, length_alphabet> small_code{};

int bit_length(unsigned value) {
  int k = 0;
  while (value != 0) {
    value >>= 1;
    ++k;
  }
  return k;
}

// Reads up to `length` bytes (fewer only at the end of the input), counting them.
int read_input(std::uint8_t* data, std::size_t length) {
  if (!reader->source) {
    const std::size_t n = std::min(length, reader->data.size() - reader->next);
    if (n != 0) std::memcpy(data, reader->data.data() + reader->next, n);
    reader->next += n;
    return static_cast<int>(n);
  }
  std::size_t total = 0;
  while (total < length) {
    const std::size_t got = (*reader->source)(data + total, length - total);
    if (got == 0) break;
    total += got;
  }
  bits.original_size += static_cast<std::uint32_t>(total);
  running_crc = update_crc(running_crc, data, total);
  return static_cast<int>(total);
}

void allocate_block_buffer() {
  if (block_buffer) return;
  block_size = choose_block_size([](std::size_t size) {
    block_buffer.reset(new (std::nothrow) std::uint8_t[size]);
    return block_buffer != nullptr;
  });
  if (block_size == 0) codec_fatal("Out of memory.");
}

void encode_distance(bit_writer& out, unsigned distance) {
  const int k = bit_length(distance);
  put_bits(out, small_length[k], small_code[k]);
  if (k > 1) put_bits(out, k - 1, distance & (0xFFFFu >> (17 - k)));
}

void send_block(bit_writer& out) {
  const int root = make_tree(literal_alphabet, literal_frequency, literal_length, literal_code);
  const unsigned size = literal_frequency[root];
  put_bits(out, 16, size);
  if (root >= literal_alphabet) {
    count_length_frequencies(literal_length, length_frequency);
    const int length_root = make_tree(length_alphabet, length_frequency, small_length, small_code);
    if (length_root >= length_alphabet) {
      write_small_lengths(out, small_length, length_count_bits, 3);
    } else {
      put_bits(out, length_count_bits, 0);
      put_bits(out, length_count_bits, static_cast<unsigned>(length_root));
    }
    write_literal_lengths(out, literal_length, small_length, small_code);
  } else {
    put_bits(out, length_count_bits, 0);
    put_bits(out, length_count_bits, 0);
    put_bits(out, literal_count_bits, 0);
    put_bits(out, literal_count_bits, static_cast<unsigned>(root));
  }
  const auto distance_lengths = std::span(small_length).first(distance_alphabet);
  const int distance_root = make_tree(distance_alphabet, distance_frequency, distance_lengths,
                                      std::span(small_code).first(distance_alphabet));
  if (distance_root >= distance_alphabet) {
    write_small_lengths(out, distance_lengths, distance_count_bits, -1);
  } else {
    put_bits(out, distance_count_bits, 0);
    put_bits(out, distance_count_bits, static_cast<unsigned>(distance_root));
  }
  std::size_t pos = 0;
  unsigned flags = 0;
  for (unsigned i = 0; i < size; ++i) {
    if (i % 8 == 0)
      flags = block_buffer[pos++];
    else
      flags <<= 1;
    if (flags & 0x80u) {
      const unsigned code = block_buffer[pos++] + 256u;
      put_bits(out, literal_length[code], literal_code[code]);
      unsigned distance = static_cast<unsigned>(block_buffer[pos++]) << 8;
      distance += block_buffer[pos++];
      encode_distance(out, distance);
    } else {
      const unsigned code = block_buffer[pos++];
      put_bits(out, literal_length[code], literal_code[code]);
    }
    if (out.unpackable) return;
  }
  literal_frequency.fill(0);
  distance_frequency.fill(0);
}

// Adds a code to the block buffer; answers false when the buffer is due to be sent first.
bool buffer_code(unsigned code, unsigned distance) {
  if ((output_mask >>= 1) == 0) {
    output_mask = 0x80;
    if (output_pos >= block_size - 24) {
      output_mask = 0;
      return false;
    }
    flag_pos = output_pos++;
    block_buffer[flag_pos] = 0;
  }
  block_buffer[output_pos++] = static_cast<std::uint8_t>(code);
  ++literal_frequency[code];
  if (code >= 256) {
    block_buffer[flag_pos] = static_cast<std::uint8_t>(block_buffer[flag_pos] | output_mask);
    block_buffer[output_pos++] = static_cast<std::uint8_t>(distance >> 8);
    block_buffer[output_pos++] = static_cast<std::uint8_t>(distance);
    ++distance_frequency[bit_length(distance)];
  }
  return true;
}

void clear_block() {
  literal_frequency.fill(0);
  distance_frequency.fill(0);
  output_pos = 0;
  output_mask = 0;
  flag_pos = 0;
  block_buffer[0] = 0;
}

void output_code(unsigned code, unsigned distance) {
  if (encoder_trace) encoder_trace->push_back({static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(distance)});
  if (!buffer_code(code, distance)) {
    send_block(bits);
    if (bits.unpackable) return;
    output_pos = 0;
    buffer_code(code, distance);
  }
}

// One byte further: shifts the window when the position reaches 16,384, then replaces the
// string leaving the dictionary by the one at the new position.
void advance() {
  for (std::size_t i = 0; i < reader->checkpoint.size(); ++i)
    if (absolute + 1 == reader->checkpoint[i] && reader->saved[i]) save_search_state(*reader->saved[i]);
  --remaining;
  ++absolute;
  if (++lz_position == 2 * lz_dictionary_size) {
    std::memmove(&lz_window[0], &lz_window[lz_dictionary_size], lz_dictionary_size + lz_max_match);
    remaining += read_input(&lz_window[lz_dictionary_size + lz_max_match], lz_dictionary_size);
    lz_position = lz_dictionary_size;
  }
  delete_node();
  insert_node();
}
// The first insertion of a fresh search at input offset `start` (a multiple of 8,192).
void start_search(std::size_t start) {
  reset_match_finder();
  absolute = start;
  remaining = read_input(&lz_window[lz_dictionary_size], lz_dictionary_size + lz_max_match);
  lz_match_length = 0;
  lz_position = lz_dictionary_size;
  insert_node();
  if (lz_match_length > remaining) lz_match_length = remaining;
}

// The lazy match selection from the current code boundary until the input is used up or
// `stop` says so: each code goes to `emit` with the input offset where it starts.
template <class Emit, class Stop>
void select_codes(Emit&& emit, Stop&& stop) {
  while (remaining > 0 && !stop()) {
    int last_length = lz_match_length;
    const int last_position = lz_match_position;
    advance();
    if (lz_match_length > remaining) lz_match_length = remaining;
    if (lz_match_length > last_length || last_length < lz_threshold) {
      emit(absolute - 1, lz_window[lz_position - 1], 0u);
    } else {
      emit(absolute - 1, static_cast<unsigned>(last_length + 256 - lz_threshold),
           static_cast<unsigned>(lz_position - last_position - 2) & (lz_dictionary_size - 1));
      while (--last_length > 0) advance();
      if (lz_match_length > remaining) lz_match_length = remaining;
    }
  }
}

void start_writing(const byte_sink& sink) {
  make_crc_table();
  allocate_block_buffer();
  start_bits(bits, sink);
  running_crc = 0;
  clear_block();
  length_frequency.fill(0);
  literal_length.fill(0);
  literal_code.fill(0);
  small_length.fill(0);
  small_code.fill(0);
}

void finish_writing(encode_result& result) {
  if (!bits.unpackable) {
    send_block(bits);
    put_bits(bits, 7, 0);  // flushes the last partial byte
  }
  flush_bits(bits);
  result.compressed_size = bits.compressed_size;
  result.original_size = bits.original_size;
  result.crc = running_crc;
  result.unpackable = bits.unpackable;
  bits.sink = nullptr;
}
}  // namespace

std::size_t choose_block_size(const std::function<bool(std::size_t)>& can_allocate) {
  std::size_t size = 16 * 1024;
  while (!can_allocate(size)) {
    size = size / 10 * 9;
    if (size < 4 * 1024) return 0;
  }
  return size;
}

void count_length_frequencies(std::span<const std::uint8_t> literal_lengths,
                              std::span<std::uint32_t> length_frequency_out) {
  for (int i = 0; i < length_alphabet; ++i) length_frequency_out[i] = 0;
  std::size_t n = literal_lengths.size();
  while (n > 0 && literal_lengths[n - 1] == 0) --n;
  std::size_t i = 0;
  while (i < n) {
    const int k = literal_lengths[i++];
    if (k == 0) {
      int count = 1;
      while (i < n && literal_lengths[i] == 0) {
        ++i;
        ++count;
      }
      if (count <= 2) {
        length_frequency_out[0] += static_cast<std::uint32_t>(count);
      } else if (count <= 18) {
        ++length_frequency_out[1];
      } else if (count == 19) {
        ++length_frequency_out[0];
        ++length_frequency_out[1];
      } else {
        ++length_frequency_out[2];
      }
    } else {
      ++length_frequency_out[k + 2];
    }
  }
}

void write_small_lengths(bit_writer& writer, std::span<const std::uint8_t> lengths, int count_bits,
                         int special) {
  int n = static_cast<int>(lengths.size());
  while (n > 0 && lengths[n - 1] == 0) --n;
  put_bits(writer, count_bits, static_cast<unsigned>(n));
  int i = 0;
  while (i < n) {
    const int k = lengths[i++];
    if (k <= 6)
      put_bits(writer, 3, static_cast<unsigned>(k));
    else
      put_bits(writer, k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      while (i < 6 && lengths[i] == 0) ++i;
      put_bits(writer, 2, static_cast<unsigned>(i - 3) & 3u);
    }
  }
}

void write_literal_lengths(bit_writer& writer, std::span<const std::uint8_t> literal_lengths,
                           std::span<const std::uint8_t> length_lengths,
                           std::span<const std::uint16_t> length_codes) {
  std::size_t n = literal_lengths.size();
  while (n > 0 && literal_lengths[n - 1] == 0) --n;
  put_bits(writer, literal_count_bits, static_cast<unsigned>(n));
  const auto put_symbol = [&](int s) { put_bits(writer, length_lengths[s], length_codes[s]); };
  std::size_t i = 0;
  while (i < n) {
    const int k = literal_lengths[i++];
    if (k == 0) {
      unsigned count = 1;
      while (i < n && literal_lengths[i] == 0) {
        ++i;
        ++count;
      }
      if (count <= 2) {
        for (unsigned j = 0; j < count; ++j) put_symbol(0);
      } else if (count <= 18) {
        put_symbol(1);
        put_bits(writer, 4, count - 3);
      } else if (count == 19) {
        put_symbol(0);
        put_symbol(1);
        put_bits(writer, 4, 15);
      } else {
        put_symbol(2);
        put_bits(writer, literal_count_bits, count - 20);
      }
    } else {
      put_symbol(k + 2);
    }
  }
}

void encode(const byte_source& source, const byte_sink& sink, encode_result& result) {
  start_writing(sink);
  window_reader from_source;
  from_source.source = &source;
  reader = &from_source;
  start_search(0);
  select_codes([](std::size_t, unsigned code, unsigned distance) { output_code(code, distance); },
               [] { return bits.unpackable; });
  reader = nullptr;
  finish_writing(result);
}

void encode_buffer_into(std::span<const std::uint8_t> data, const byte_sink& sink, encode_result& result) {
  std::size_t offset = 0;
  const byte_source source = [&](std::uint8_t* out, std::size_t length) {
    const std::size_t n = std::min(length, data.size() - offset);
    if (n != 0) std::memcpy(out, data.data() + offset, n);
    offset += n;
    return n;
  };
  encode(source, sink, result);
}

std::vector<std::uint8_t> encode_buffer(std::span<const std::uint8_t> data, encode_result& result) {
  std::vector<std::uint8_t> output;
  output.reserve(data.size() / 2 + 64);
  encode_buffer_into(data, [&](const std::uint8_t* bytes, std::size_t length) {
    output.insert(output.end(), bytes, bytes + length);
  }, result);
  return output;
}

std::size_t write_block(bit_writer& writer, std::span<const emitted_code> codes) {
  allocate_block_buffer();
  clear_block();
  std::size_t taken = 0;
  while (taken < codes.size() && buffer_code(codes[taken].code, codes[taken].distance)) ++taken;
  send_block(writer);
  clear_block();
  return taken;
}

namespace {
// A chunk's codes run on this far past the chunk's end, to meet the next chunk's codes.
constexpr std::size_t overlap = 2 * lz_dictionary_size;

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
  std::unique_ptr<search_state> at_begin;  // the state on reaching `begin` (warmed up)
  std::unique_ptr<search_state> at_end;    // the state on reaching `end`
};

// Searches [chunk.begin, chunk.end + overlap). From `known` (the true state on reaching
// chunk.begin) the codes start at `first_code`, the true first boundary in the chunk; else
// the search warms up from `warm_up` bytes back and takes the codes from chunk.begin on.
void search_chunk(std::span<const std::uint8_t> data, chunk_search& chunk, const search_state* known,
                  std::size_t first_code, std::size_t warm_up) {
  window_reader from_memory;
  from_memory.data = data;
  reader = &from_memory;
  chunk.codes.clear();
  chunk.codes.reserve((chunk.end - chunk.begin) / 2);
  if (!chunk.at_end && chunk.end < data.size()) chunk.at_end = std::make_unique<search_state>();
  from_memory.checkpoint[1] = chunk.end < data.size() ? chunk.end : SIZE_MAX;
  from_memory.saved[1] = chunk.at_end.get();
  std::size_t take_from = chunk.begin;
  if (known) {
    restore_search_state(*known);
    from_memory.next = std::min(data.size(), chunk.begin + lz_max_match);
    absolute = chunk.begin - 1;
    remaining = static_cast<int>(from_memory.next - absolute);
    while (absolute < first_code) advance();
    if (lz_match_length > remaining) lz_match_length = remaining;
    take_from = first_code;
  } else {
    const std::size_t start = chunk.begin > warm_up ? chunk.begin - warm_up : 0;
    if (start != chunk.begin) {
      if (!chunk.at_begin) chunk.at_begin = std::make_unique<search_state>();
      from_memory.checkpoint[0] = chunk.begin;
      from_memory.saved[0] = chunk.at_begin.get();
    }
    from_memory.next = start;
    start_search(start);
  }
  const std::size_t stop_at = std::min(data.size(), chunk.end + overlap);
  select_codes(
      [&](std::size_t at, unsigned code, unsigned distance) {
        if (at >= take_from)
          chunk.codes.push_back({static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(code),
                                 static_cast<std::uint16_t>(distance)});
      },
      [&] { return absolute >= stop_at; });
  reader = nullptr;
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
  bits.original_size = static_cast<std::uint32_t>(std::min(input_size, read));
  output_code(c.code, c.distance);
}
}  // namespace

std::size_t parallel_research_count = 0;
std::size_t parallel_search_calls = 0;

void encode_parallel(std::span<const std::uint8_t> data, const byte_sink& sink, encode_result& result,
                     unsigned threads, std::size_t chunk_size, std::size_t warm_up) {
  ++parallel_search_calls;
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
  running_crc = update_crc(0, data.data(), data.size());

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

  std::unique_ptr<search_state> truth;  // the true state on reaching the next chunk
  std::vector<coded> carried;           // the true codes past the previous chunk's end
  for (std::size_t k = 0; k < chunks.size() && !bits.unpackable; ++k) {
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
        ++parallel_research_count;
        i = 0;
        j = 0;
        search_chunk(data, chunk, truth.get(), carried.front().at, warm_up);
      }
      for (std::size_t c = 0; c < i && !bits.unpackable; ++c) write_code(data.size(), carried[c]);
      chunk.codes.erase(chunk.codes.begin(), chunk.codes.begin() + static_cast<std::ptrdiff_t>(j));
    }
    // This chunk's codes up to its end are written; the rest is carried to the next.
    std::size_t split = chunk.codes.size();
    if (k + 1 < chunks.size()) split = first_code_from(chunk.codes, chunk.end);
    for (std::size_t c = 0; c < split && !bits.unpackable; ++c) write_code(data.size(), chunk.codes[c]);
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
  if (!bits.unpackable) bits.original_size = static_cast<std::uint32_t>(data.size());
  finish_writing(result);
}

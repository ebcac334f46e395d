// The command-line tool's compression: the archive compress_module writes, with the match
// search of inputs of 4 MB and more spread over threads (the editor never links this).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "lzh/lh5_encoder.h"

// compress_module for korvax6-lzh: a regular input file of 4 MB up to 1 GB is read whole and
// searched on search_thread_count() threads (when that is 2 or more); the archive has the
// same bytes either way.
bool compress_archive_in_parallel(const std::string& input_path, const std::string& stored_name,
                                  const std::string& archive_path);

// The threads the search uses: the CPUs this process may run on (its affinity mask, as
// taskset sets it), at most 8. The writing thread reads the input meanwhile, then waits
// on them and searches only where a chunk's own search disagreed.
unsigned search_thread_count();

// The bytes of encode_buffer_into, with the match search spread over `threads` threads in
// chunks of `chunk_size` bytes (rounded down to a multiple of 8,192, at least 65,536), the
// last ones shorter, down to an eighth of that, so that the threads run out of work
// together. Every chunk's search starts afresh `warm_up` bytes before the chunk (a
// multiple of 8,192, at least 16,384) and is checked at up to seven points (its start,
// then `warm_up`, 3, 7, 15... times `warm_up` bytes in): from the first where its state is
// the state the search from the start has there, its codes are used once they meet the
// true ones. Up to there the codes come from a search from the true state (up to the
// chunk's end when no checkpoint agrees). With fewer than 2 threads or an input of fewer
// than two chunks it encodes in one pass.
constexpr std::size_t parallel_chunk_size = 1u << 20;
constexpr std::size_t parallel_warm_up = 32 * 1024;
void encode_parallel(std::span<const std::uint8_t> input, const encoder_sink& sink, encode_result& result,
                     unsigned threads, std::size_t chunk_size = parallel_chunk_size,
                     std::size_t warm_up = parallel_warm_up);

// encode_parallel of the next `size` bytes of `input` (or as many as it has), read on this
// thread while the search threads start on the first of them. False, having read nothing,
// when `size` bytes cannot be held in memory.
bool encode_input_parallel(std::FILE* input, std::size_t size, const encoder_sink& sink, encode_result& result,
                           unsigned threads, std::size_t chunk_size = parallel_chunk_size,
                           std::size_t warm_up = parallel_warm_up);

// What the parallel search has done in this process, for tests.
struct parallel_search_counts {
  std::size_t calls = 0;  // encode_parallel calls
  // Chunks searched again in part from the true state: their own state on reaching them
  // was not the true one, or their codes did not meet the true ones there.
  std::size_t searched_again = 0;
  std::size_t searched_to_end = 0;  // of those, the ones searched again to their end
  // Search threads started by the last call or compress_archive_in_parallel (0: one pass).
  unsigned last_threads = 0;
};
parallel_search_counts parallel_search_statistics();

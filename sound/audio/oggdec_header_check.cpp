/*
 * Walks the setup header of a Vorbis stream bit by bit, decoding no sound, to find codebooks the
 * decoder must not be given. vesk_oggdec_codebooks_are_sound feeds the file through libogg until
 * the first stream's third packet is whole, and walk_codebooks checks its books and notes their
 * dimensions. The same bit reader then goes on into walk_floors_and_residues, so a field has to be
 * consumed at its exact width even when its value is not used; one bit too few would shift all
 * that follows. Of the three results only WALK_BAD_DIMENSION gets a file refused for its content.
 */
#include "sound/audio/oggdec_header_check.h"

#include <ogg/ogg.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The setup header is the third packet; its size is not bounded by the format, but a soundpack
// file whose first megabyte does not hold it is left to the decoder.
constexpr long kMaxHeaderBytes = 1 << 20;
constexpr int kReadChunk = 8192;
constexpr long kCodebookSync = 0x564342;
constexpr int kSetupPacketType = 5;

// Bits needed to write v: ilog(0) is 0, ilog(7) is 3 and ilog(8) is 4.
int ilog(uint32_t v) {
  int n = 0;
  while (v) {
    n++;
    v >>= 1;
  }
  return n;
}

// The number of values of a lookup-type-1 codebook: the largest r with r^dim <= entries.
int fits(int64_t r, int64_t dim, int64_t entries) {
  int64_t power = 1;
  for (int64_t i = 0; i < dim; i++) {
    power *= r;
    if (power > entries) return 0;
  }
  return 1;
}

// The floating-point root is only a first guess, since pow may land just below a whole root; the
// loops correct it in integers. For 1000 entries and 3 dimensions a guess of 9 becomes 10, as 10^3
// still fits and 11^3 = 1331 does not. dim must be at least 1, so walk_codebooks turns away 0
// before it gets here.
int64_t lookup1_values(int64_t entries, int64_t dim) {
  int64_t r = int64_t(std::floor(std::pow(double(entries), 1.0 / double(dim))));
  if (r < 0) r = 0;
  while (r > 0 && !fits(r, dim, entries)) r--;
  while (fits(r + 1, dim, entries)) r++;
  return r;
}

enum walk_result { WALK_SOUND, WALK_BAD_DIMENSION, WALK_UNREADABLE };

constexpr int kMaxBooks = 256;

// Skips bits in pieces the bit reader accepts; 0 at the end of the packet.
int skip_bits(oggpack_buffer *b, int64_t bits) {
  while (bits > 0) {
    int n = bits > 24 ? 24 : int(bits);
    if (oggpack_read(b, n) < 0) return 0;
    bits -= n;
  }
  return 1;
}

// What follows the codebooks: every book a floor or residue names must exist, and a residue's
// classification book must have dimensions.
walk_result walk_floors_and_residues(oggpack_buffer *b, long books, const long *dims) {
  long transforms = oggpack_read(b, 6);
  if (transforms < 0) return WALK_UNREADABLE;
  // The count is stored less one, hence the <=: a stored 0 means one entry.
  for (long i = 0; i <= transforms; i++)
    if (oggpack_read(b, 16) != 0) return WALK_UNREADABLE;
  long floors = oggpack_read(b, 6);
  if (floors < 0) return WALK_UNREADABLE;
  for (long f = 0; f <= floors; f++) {
    long type = oggpack_read(b, 16);
    if (type == 0) {
      oggpack_read(b, 8);
      oggpack_read(b, 16);
      oggpack_read(b, 16);
      oggpack_read(b, 6);
      oggpack_read(b, 8);
      // The five reads before this one go unchecked because libogg keeps failing once a packet has
      // run out, so the test of count catches them too.
      long count = oggpack_read(b, 4);
      if (count < 0) return WALK_UNREADABLE;
      for (long i = 0; i <= count; i++) {
        long book = oggpack_read(b, 8);
        if (book < 0) return WALK_UNREADABLE;
        if (book >= books) return WALK_BAD_DIMENSION;
      }
    } else if (type == 1) {
      long partitions = oggpack_read(b, 5);
      if (partitions < 0) return WALK_UNREADABLE;
      long classes[32];
      long max_class = -1;
      for (long i = 0; i < partitions; i++) {
        classes[i] = oggpack_read(b, 4);
        if (classes[i] < 0) return WALK_UNREADABLE;
        if (classes[i] > max_class) max_class = classes[i];
      }
      long class_dims[16];
      for (long c = 0; c <= max_class; c++) {
        class_dims[c] = oggpack_read(b, 3) + 1;
        long subclasses = oggpack_read(b, 2);
        if (class_dims[c] < 1 || subclasses < 0) return WALK_UNREADABLE;
        if (subclasses) {
          long master = oggpack_read(b, 8);
          if (master < 0) return WALK_UNREADABLE;
          if (master >= books) return WALK_BAD_DIMENSION;
        }
        // One book per subclass, 1 to 8 of them. The stored number is the book plus one: 0 means
        // no book and passes, while with 10 books a stored 11 names book 10 and is refused.
        for (long j = 0; j < (1L << subclasses); j++) {
          long book = oggpack_read(b, 8);
          if (book < 0) return WALK_UNREADABLE;
          if (book - 1 >= books) return WALK_BAD_DIMENSION;
        }
      }
      if (oggpack_read(b, 2) < 0) return WALK_UNREADABLE;
      long rangebits = oggpack_read(b, 4);
      if (rangebits < 0) return WALK_UNREADABLE;
      // A partition has as many values as its class has dimensions: 8 dimensions of 15 bits make
      // 120 bits, more than one read can take.
      for (long i = 0; i < partitions; i++)
        if (!skip_bits(b, int64_t(class_dims[classes[i]]) * rangebits)) return WALK_UNREADABLE;
    } else {
      return WALK_UNREADABLE;
    }
  }
  long residues = oggpack_read(b, 6);
  if (residues < 0) return WALK_UNREADABLE;
  for (long r = 0; r <= residues; r++) {
    long type = oggpack_read(b, 16);
    if (type < 0 || type > 2) return WALK_UNREADABLE;
    oggpack_read(b, 24);
    oggpack_read(b, 24);
    oggpack_read(b, 24);
    long classifications = oggpack_read(b, 6);
    long classbook = oggpack_read(b, 8);
    if (classifications < 0 || classbook < 0) return WALK_UNREADABLE;
    classifications++;
    // The range test comes first, so dims is read only for books that walk_codebooks has filled
    // in.
    if (classbook >= books || dims[classbook] < 1) return WALK_BAD_DIMENSION;
    long cascades[64];
    for (long c = 0; c < classifications; c++) {
      long low = oggpack_read(b, 3);
      long flag = oggpack_read(b, 1);
      long high = flag > 0 ? oggpack_read(b, 5) : 0;
      if (low < 0 || flag < 0 || high < 0) return WALK_UNREADABLE;
      // Bit j set means pass j has a book. low 5 with high 2 gives 21, binary 10101, so three book
      // numbers follow for this classification; they come after the last cascade, hence the second
      // loop.
      cascades[c] = high * 8 + low;
    }
    for (long c = 0; c < classifications; c++)
      for (int j = 0; j < 8; j++)
        if (cascades[c] & (1 << j)) {
          long book = oggpack_read(b, 8);
          if (book < 0) return WALK_UNREADABLE;
          if (book >= books) return WALK_BAD_DIMENSION;
        }
  }
  return WALK_SOUND;
}

walk_result walk_codebooks(ogg_packet *packet) {
  oggpack_buffer b;
  oggpack_readinit(&b, packet->packet, packet->bytes);
  if (oggpack_read(&b, 8) != kSetupPacketType) return WALK_UNREADABLE;
  for (int i = 0; i < 6; i++) oggpack_read(&b, 8);  // "vorbis"
  long books = oggpack_read(&b, 8);
  if (books < 0) return WALK_UNREADABLE;
  books++;
  long dims[kMaxBooks];
  for (long book = 0; book < books; book++) {
    if (oggpack_read(&b, 24) != kCodebookSync) return WALK_UNREADABLE;
    long dim = oggpack_read(&b, 16);
    long entries = oggpack_read(&b, 24);
    if (dim < 0 || entries < 0) return WALK_UNREADABLE;
    if (dim == 0) return WALK_BAD_DIMENSION;
    dims[book] = dim;
    // The code lengths must make a complete prefix code (Kraft's sum exactly 1, unless a single
    // entry is used): the decoder builds no table for any other and leaves the book zeroed,
    // dimensions included.
    uint64_t kraft = 0;
    long used = 0;
    // Kraft's sum in fixed point, with 2^33 standing for 1: a code of n bits adds 2^(33 - n).
    // Codes of 1, 2 and 2 bits add 2^32 + 2^31 + 2^31 and meet the limit exactly.
    const uint64_t kraft_limit = uint64_t(1) << 33;
    long ordered = oggpack_read(&b, 1);
    if (ordered < 0) return WALK_UNREADABLE;
    if (!ordered) {
      long sparse = oggpack_read(&b, 1);
      for (long e = 0; e < entries; e++) {
        long present = sparse ? oggpack_read(&b, 1) : 1;
        if (present < 0) return WALK_UNREADABLE;
        if (present) {
          long length = oggpack_read(&b, 5);
          if (length < 0) return WALK_UNREADABLE;
          kraft += uint64_t(1) << (32 - length);  // length + 1 bits
          used++;
        }
      }
    } else {
      long length = oggpack_read(&b, 5);
      if (length < 0) return WALK_UNREADABLE;
      long current = 0;
      while (current < entries) {
        // Entries come in runs of equal length, each run one bit longer than the one before. With
        // 4 entries left the count takes ilog(4) = 3 bits, which can hold 7, so a run may
        // overshoot; the test after the loop refuses that. A zero count still uses up bits, so the
        // loop ends with the packet at the latest.
        long count = oggpack_read(&b, ilog(uint32_t(entries - current)));
        if (count < 0) return WALK_UNREADABLE;
        if (length < 32) kraft += uint64_t(count) << (32 - length);
        used += count;
        length++;
        current += count;
      }
      if (current > entries) return WALK_BAD_DIMENSION;
    }
    if (kraft > kraft_limit || (used > 1 && kraft != kraft_limit)) return WALK_BAD_DIMENSION;
    long lookup = oggpack_read(&b, 4);
    if (lookup == 1 || lookup == 2) {
      long minimum = oggpack_read(&b, 32);
      long delta = oggpack_read(&b, 32);
      if (minimum < 0 || delta < 0) return WALK_UNREADABLE;
      long value_bits = oggpack_read(&b, 4);
      if (value_bits < 0 || oggpack_read(&b, 1) < 0) return WALK_UNREADABLE;
      // Type 1 stores one list of values shared by the dimensions, type 2 a value for each
      // dimension of each entry: 81 entries of 4 dimensions give 3 values or 324.
      int64_t values = lookup == 1 ? lookup1_values(entries, dim) : int64_t(entries) * dim;
      if (!skip_bits(&b, values * (value_bits + 1))) return WALK_UNREADABLE;
    } else if (lookup != 0) {
      return WALK_UNREADABLE;
    }
  }
  return walk_floors_and_residues(&b, books, dims);
}

}  // namespace

int vesk_oggdec_codebooks_are_sound(FILE *file) {
  // Only a file that can be read twice can be checked before it is decoded.
  if (fseek(file, 0, SEEK_SET) != 0) return 0;
  ogg_sync_state sync;
  ogg_stream_state stream;
  ogg_sync_init(&sync);
  int have_stream = 0;
  int packets = 0;
  // Stays so when no third packet turns up within the limit, which lets the file through to the
  // decoder.
  walk_result result = WALK_UNREADABLE;
  long read_total = 0;
  int done = 0;
  while (!done && read_total < kMaxHeaderBytes) {
    char *buffer = ogg_sync_buffer(&sync, kReadChunk);
    size_t got = buffer ? fread(buffer, 1, kReadChunk, file) : 0;
    if (got == 0) break;
    read_total += long(got);
    ogg_sync_wrote(&sync, long(got));
    ogg_page page;
    while (!done && ogg_sync_pageout(&sync, &page) == 1) {
      if (!have_stream) {
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        have_stream = 1;
      }
      if (ogg_page_serialno(&page) != stream.serialno) continue;
      if (ogg_stream_pagein(&stream, &page) != 0) continue;
      ogg_packet packet;
      while (!done && ogg_stream_packetout(&stream, &packet) == 1) {
        if (++packets == 3) {
          result = walk_codebooks(&packet);
          done = 1;
        }
      }
    }
  }
  if (have_stream) ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  fseek(file, 0, SEEK_SET);
  return result != WALK_BAD_DIMENSION;
}

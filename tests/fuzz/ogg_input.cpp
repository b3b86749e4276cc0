// Downloaded soundpack files are untrusted: whole-file decoding and the streaming reads as
// sound effects and music use them. Two kinds of input: the bytes as a file of their own, or
// byte patches on a small valid Ogg Vorbis file (made with sox and oggenc) whose page
// checksums are then set right again, so the damage reaches the decoder instead of being
// dropped by the page layer.
#include <ogg/ogg.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "sound/audio/oggdec_buffer.h"
#include "sound/audio/oggdec_header_check.h"
#include "sound/audio/oggdec_read.h"
#include "tests/support/notify_capture.h"

namespace {

std::string seed;

// Recomputes the checksum of every page that still parses as one.
void fix_checksums(std::string &file) {
  size_t at = 0;
  while ((at = file.find("OggS", at)) != std::string::npos) {
    if (file.size() - at < 27) return;
    auto *base = reinterpret_cast<unsigned char *>(&file[at]);
    size_t segments = base[26];
    if (file.size() - at < 27 + segments) return;
    size_t body = 0;
    for (size_t i = 0; i < segments; i++) body += base[27 + i];
    if (file.size() - at < 27 + segments + body) return;
    ogg_page page;
    page.header = base;
    page.header_len = long(27 + segments);
    page.body = base + 27 + segments;
    page.body_len = long(body);
    ogg_page_checksum_set(&page);
    at += 27 + segments + body;
  }
}

void decode_whole(const std::string &file) {
  FILE *f = fmemopen(const_cast<char *>(file.data()), file.size(), "rb");
  if (!f) return;
  vesk_oggdec_buffer *buffer = nullptr;
  if (vesk_oggdec_buffer::decode_from_open_file(buffer, f, 1764000) == OGGDEC_OK) {
    buffer->apply_fade_in(5);
    buffer->apply_fade_out(5);
  }
  vesk_oggdec_buffer::release(buffer);
}

void stream_pieces(const std::string &file, int mono) {
  FILE *f = fmemopen(const_cast<char *>(file.data()), file.size(), "rb");
  if (!f) return;
  // The same steps as every open for streaming: the codebook check, then the decoder's own.
  OggVorbis_File state;
  if (!vesk_oggdec_codebooks_are_sound(f) || ov_open(f, &state, nullptr, 0) < 0) {
    fclose(f);
    return;
  }
  int16_t out[4096];
  for (int i = 0; i < 400; i++) {
    int n = mono ? vesk_oggdec_to_mono_buffer(&state, out, 1 + i % 4095)
                 : vesk_oggdec_to_stereo_buffer(&state, out, 1 + i % 4095);
    if (n == 0 && i > 0) break;
  }
  ov_clear(&state);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::ifstream in(QM_SOURCE_DIR "/tests/fuzz/seeds/ogg_input.ogg", std::ios::binary);
  seed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::string file;
  if (data[0] & 1 && !seed.empty()) {
    // Patches of three bytes: a 16-bit offset into the seed and the byte to put there.
    file = seed;
    for (size_t i = 1; i + 3 <= size; i += 3) file[(data[i] | (data[i + 1] << 8)) % file.size()] = char(data[i + 2]);
    if (data[0] & 2) file.resize(file.size() - (data[0] >> 2) * 16 % file.size());
    fix_checksums(file);
  } else {
    file.assign(reinterpret_cast<const char *>(data) + 1, size - 1);
  }
  decode_whole(file);
  stream_pieces(file, data[0] & 4);
  notify_capture_clear();
  return 0;
}

#include "sound/audio/sound_effect.h"

#include <sys/stat.h>

#include <cstdio>

#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "sound/audio/oggdec_buffer.h"

vesk_sound_effect::vesk_sound_effect(const char *name_) : name(name_ ? name_ : "") {}

vesk_sound_effect::~vesk_sound_effect() { vesk_oggdec_buffer::release(buffer); }

void vesk_sound_effect::set_buffer(vesk_oggdec_buffer *new_buffer) {
  if (new_buffer) new_buffer->add_ref();
  vesk_oggdec_buffer::release(buffer);
  buffer = new_buffer;
}

int vesk_sound_effect::load_from_ogg_file(const char *file) {
  // Opened once, through the one open helper: a name that is not a regular file (a named pipe
  // put there, a device) is refused at once instead of holding the thread that asked, and what
  // is decoded is the file that was looked at. A file that cannot be opened is the caller's cue
  // to try the next place, so it is not reported here.
  FILE *opened = file ? vesk_fopen_regular_file(file, vesk_link_rule::follow_any) : nullptr;
  if (!opened) return 0;

  // The server may ask for an unusable effect many times a second: the file refused before is
  // known by itself, on the descriptor opened, and costs nothing while it is unchanged.
  struct stat seen {};
  const int known = fstat(fileno(opened), &seen) == 0;
  if (known) {
    auto before = refused.find(file);
    if (before != refused.end() && before->second.device == seen.st_dev && before->second.inode == seen.st_ino &&
        before->second.size == seen.st_size && before->second.modified.tv_sec == seen.st_mtim.tv_sec &&
        before->second.modified.tv_nsec == seen.st_mtim.tv_nsec) {
      fclose(opened);
      load_state = SOUND_EFFECT_UNUSABLE;
      return 1;
    }
  }
  auto refuse = [&] {
    load_state = SOUND_EFFECT_UNUSABLE;
    if (known) refused[file] = file_identity{seen.st_dev, seen.st_ino, seen.st_size, seen.st_mtim};
    return 1;
  };

  const char *self = "vesk_sound_effect::load_from_ogg_file()";
  vesk_oggdec_buffer *decoded = nullptr;
  vesk_oggdec_playable playable;
  playable.rate = kSoundEffectRate;
  playable.max_channels = 2;
  int result = vesk_oggdec_buffer::decode_from_open_file(decoded, opened, kSoundEffectMaxBytes, &playable);
  if (result == OGGDEC_CANNOT_OPEN) {
    if (debug_level > 1) debug_printf("Error in %s - cannot open '%s'.\n", self, file);
    return 0;
  }
  if (result == OGGDEC_UNPLAYABLE) {
    if (debug_level > 1) {
      if (playable.found_rate != kSoundEffectRate)
        debug_printf("Error in %s - file '%s' had unusable sample rate %d.\n", self, file, playable.found_rate);
      else
        debug_printf("Error in %s - file '%s' had unusable channel count %d.\n", self, file, playable.found_channels);
    }
    return refuse();
  }
  if (result != OGGDEC_OK) {
    if (debug_level > 1) {
      if (result == OGGDEC_BAD_FORMAT)
        debug_printf("Error in %s - bad file format for '%s'.\n", self, file);
      else if (result == OGGDEC_TOO_LARGE)
        debug_printf("Error in %s - file '%s' exceeds available decode space.\n", self, file);
      else
        debug_printf("Error in %s - decode failed for file '%s'.\n", self, file);
    }
    vesk_oggdec_buffer::release(decoded);
    return refuse();
  }
  if (decoded->sample_count < decoded->channels) {
    // Cut inside its first audio page, say: nothing would be heard.
    app_hook_library_notify("Warning in vesk_sound_effect::load_from_ogg_file() - no samples in the file, refused.",
                            NOTIFY_PERR, NOTIFY_MODULE_VESK_OGGDEC);
    if (debug_level > 1) debug_printf("Error in %s - file '%s' holds no samples.\n", self, file);
    vesk_oggdec_buffer::release(decoded);
    return refuse();
  }
  path = file;
  decoded->apply_fade_in(kSoundEffectEdgeFadeMs);
  decoded->apply_fade_out(kSoundEffectEdgeFadeMs);
  set_buffer(decoded);
  load_state = SOUND_EFFECT_LOADED;
  refused.erase(file);
  vesk_oggdec_buffer::release(decoded);
  return 1;
}

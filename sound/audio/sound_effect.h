// One sound effect of the soundpack: its name, the file it was loaded from and the decoded
// samples (one reference held). Loaded once and cached for the life of the process; an effect
// whose file is unusable is marked so and looked for again on the next request, but a file
// that was refused is not decoded again while it is unchanged (the same device, inode, size
// and modification time).
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <string>

class vesk_oggdec_buffer;

enum vesk_sound_effect_state {
  SOUND_EFFECT_NOT_LOADED = 0,
  SOUND_EFFECT_LOADED = 3,
  SOUND_EFFECT_UNUSABLE = 99,
};

// Largest decoded effect: 10 s of 44100 Hz stereo.
constexpr int kSoundEffectMaxBytes = 1764000;
constexpr int kSoundEffectRate = 44100;
// Fades against clicks at both ends of every effect.
constexpr int kSoundEffectEdgeFadeMs = 5;

class vesk_sound_effect {
 public:
  explicit vesk_sound_effect(const char *name);
  ~vesk_sound_effect();
  vesk_sound_effect(const vesk_sound_effect &) = delete;
  vesk_sound_effect &operator=(const vesk_sound_effect &) = delete;

  // Holds a reference to buffer (may be null) and releases the previous one.
  void set_buffer(vesk_oggdec_buffer *buffer);
  // 0 when the file cannot be opened (the caller tries the next place); otherwise 1 after a
  // decode attempt: load_state is then LOADED, or UNUSABLE with the reason logged (a decoding
  // failure, a size over kSoundEffectMaxBytes, a rate other than 44100 Hz or a channel count
  // other than 1 or 2, both seen before any sample is decoded, or no samples at all). A file
  // refused before and unchanged since is UNUSABLE at once, neither decoded nor logged again.
  int load_from_ogg_file(const char *path);

  vesk_oggdec_buffer *buffer = nullptr;
  int load_state = SOUND_EFFECT_NOT_LOADED;
  std::string name;
  std::string path;

 private:
  // A file as it was when it was refused.
  struct file_identity {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
  };
  // By the name the file was opened by.
  std::map<std::string, file_identity> refused;
};

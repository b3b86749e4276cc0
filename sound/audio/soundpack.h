// The client's single owner of sound: finds sound files in the soundpack tree of the
// configuration directory, decodes and caches sound effects by name and plays them on the
// server's "sound" messages, keeps the named music channels that the server's "music" messages
// create, fade, suspend and stop, and follows the player's sound and music switches.
//
// The soundpack tree under the base path: "soundpack_overrides/<name>.ogg" (the player's own
// files, taken first) and "soundpack/<name>.ogg" (kept up to date by the updater). Names from
// the server never leave the base path: absolute names, ".." components and control characters
// are refused and logged.
//
// The soundpack also starts the updater thread that keeps "soundpack" in step with the web host;
// once started, the thread owns the updater, and the soundpack's last word to it is the stop
// request of its destructor.
//
// Threads: every entry point runs on the GUI thread; sounds_lock guards the effect map. The
// playouts and buffers it creates are shared with the mixer and decoder threads.
#pragma once

#include <mutex>
#include <string>

#include "foundation/pointer_map.h"

namespace vesk_soundpack_rpc {
class music_playout_data;
}
class vesk_string_buffer;
class vesk_sound_effect;
class soundpack_music_channel;
class vesk_soundpack_updater;

// The tree the updater keeps, under the base path.
constexpr const char *SOUNDPACK_DIRECTORY_NAME = "soundpack";

// At most this many playouts of one sound run at once.
constexpr int kMaxPlayoutsPerSound = 3;
// Longest sound name taken from a request.
constexpr int kMaxSoundNameLength = 5999;

class vesk_soundpack {
 public:
  vesk_soundpack();
  // Asks a running updater to stop, then deletes every sound effect and every channel (with
  // their playouts).
  ~vesk_soundpack();
  vesk_soundpack(const vesk_soundpack &) = delete;
  vesk_soundpack &operator=(const vesk_soundpack &) = delete;

  // The directory that holds "soundpack" and "soundpack_overrides", and an optional second
  // tree searched before the default one; null clears either.
  void set_paths(const char *base, const char *svn);

  // Starts the updater on base + "/soundpack" with the web host server ("host" or
  // "host:port"), the remote root and the remote list's name; manifest_notice tells the player of
  // a manifest that could not be saved (soundpack_updater.h). 1 started; 0 when one was already
  // started, no base path is set, or it could not be started (each logged).
  int start_updater(int verbose, const char *server, const char *remote_root, const char *remote_manifest_name,
                    void (*manifest_notice)(const char *path, const char *reason) = nullptr);

  // Plays the sound named by text up to the first blank, TAB or line feed. 1 queued; 0 when no
  // path is set, the name is refused, nothing usable is found, effects are muted, or three
  // playouts of it already run.
  int try_play_sound(const char *text);
  void mute_sound_effects() { effects_muted = 1; }
  void unmute_sound_effects() { effects_muted = 0; }

  // The music switch: soft suspend of every channel (new playouts then start suspended), or
  // soft resume of every channel's current playout. Suspend gives 1 (0 without channels);
  // resume always gives 0.
  int music_try_suspend_all_channels();
  int music_try_resume_all_channels();

  // One music command. 1 done; 0 with the reason in error.
  int control_music_playout(const vesk_soundpack_rpc::music_playout_data &message, vesk_string_buffer &error);

  // The cached effect of that name, loaded from the first place that has a usable file; null
  // when none has (the next request tries again).
  vesk_sound_effect *get_sound_data(const char *name);
  // Puts the path of the music file name into out: the override, the SVN tree or the default
  // tree, whichever holds a regular file. 1 found; 0 not (out holds the default place).
  int try_construct_valid_path(vesk_string_buffer &out, const char *name);

  soundpack_music_channel *find_channel(const char *name);
  int channel_count() const { return channels.count(); }
  int is_muted() const { return effects_muted; }
  int is_music_suspended() const { return all_music_suspended; }
  const char *get_base_path() const { return has_base ? base_path.c_str() : nullptr; }
  // The started updater, or null. Its thread owns it: read only, and only while this soundpack
  // lives.
  const vesk_soundpack_updater *get_updater() const { return updater; }

 private:
  int file_load_to_memory(vesk_sound_effect *effect, const std::string &path, const char *kind);
  int music_try_soft_start(soundpack_music_channel *channel, const vesk_soundpack_rpc::music_playout_data &message,
                           vesk_string_buffer &error);
  int music_hard_start(soundpack_music_channel *channel, const vesk_soundpack_rpc::music_playout_data &message,
                       vesk_string_buffer &error);
  int name_refused(const char *function, const char *name);

  int effects_muted = 0;
  int all_music_suspended = 0;
  vesk_void_pointer_map channels;
  vesk_void_pointer_map sounds;
  std::mutex sounds_lock;
  vesk_soundpack_updater *updater = nullptr;
  int has_base = 0;
  std::string base_path;
  int has_svn = 0;
  std::string svn_path;
};

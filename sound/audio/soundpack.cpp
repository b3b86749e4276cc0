/*
 * Finds sounds by name in up to three directory trees and plays them, as one-shot effects or as
 * music on named channels. try_play_sound cuts a name out of a text, checks it, takes the decoded
 * effect from the cache or loads it through get_sound_data, and queues a playout.
 * control_music_playout looks up a channel and carries out one operation on it; soft starts search
 * the same trees, hard starts open the name as given. The effect cache is guarded by sounds_lock,
 * while the channel table is used here without a lock. all_music_suspended is handed to channels
 * whenever they start or resume.
 */
#include "sound/audio/soundpack.h"

#include "client_interface/vesk_soundpack_rpc.pb.h"
#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/pointer_array.h"
#include "foundation/string_buffer.h"
#include "sound/audio/audio_buffer_playout.h"
#include "sound/audio/audio_output.h"
#include "sound/audio/music_channel.h"
#include "sound/audio/oggdec_buffer.h"
#include "sound/audio/sound_effect.h"
#include "sound/audio/soundpack_names.h"
#include "sound/update/soundpack_updater.h"

namespace {

// Both directories carry their own slashes, so a root of "/home/u" and the name "beep" give
// "/home/u/soundpack/beep.ogg".
constexpr const char *kOverridesDir = "/soundpack_overrides/";
constexpr const char *kSoundpackDir = "/soundpack/";

// A sound's file below one of the trees it is looked for in.
std::string sound_file_path(const std::string &root, const char *dir, const char *name) {
  return root + dir + name + ".ogg";
}

}  // namespace

vesk_soundpack::vesk_soundpack() = default;

vesk_soundpack::~vesk_soundpack() {
  // The thread owns the updater: this is the last access, and the thread ends by itself.
  if (updater) updater->request_stop();
  // Only the pointer is dropped; deleting the object here would pull it from under its thread.
  updater = nullptr;
  {
    std::lock_guard<std::mutex> hold(sounds_lock);
    vesk_pointer_array all;
    // The table hands back untyped pointers, so the effects are cast and deleted one by one before
    // the table forgets them. The channels below are treated alike.
    sounds.copy_to_array(all);
    for (int i = 0; i < all.count(); i++) delete static_cast<vesk_sound_effect *>(all[i]);
    sounds.clear();
  }
  vesk_pointer_array all;
  channels.copy_to_array(all);
  for (int i = 0; i < all.count(); i++) delete static_cast<soundpack_music_channel *>(all[i]);
  channels.clear();
}

// The flags keep null apart from an empty string, which the paths alone could not: a null svn
// skips that tree, while "" would be searched as "/soundpack/". A null base stops effects from
// being loaded and the updater from starting.
void vesk_soundpack::set_paths(const char *base, const char *svn) {
  has_base = base != nullptr;
  base_path = base ? base : "";
  has_svn = svn != nullptr;
  svn_path = svn ? svn : "";
}

int vesk_soundpack::start_updater(int verbose, const char *server, const char *remote_root,
                                  const char *remote_manifest_name,
                                  void (*manifest_notice)(const char *path, const char *reason)) {
  if (updater) {
    if (debug_level > 0) debug_printf("Warning in vesk_soundpack::start_updater() - updater already running.\n");
    return 0;
  }
  if (!has_base) {
    if (debug_level > 0) debug_printf("Error in vesk_soundpack::start_updater() - no soundpack path set yet.\n");
    return 0;
  }
  // All settings are made before start, so the thread never runs with half of them. Calls to
  // set_paths after this do not reach a running updater.
  auto *created = new vesk_soundpack_updater;
  created->set_local_soundpack_path((base_path + "/" + SOUNDPACK_DIRECTORY_NAME).c_str());
  created->verbose = verbose;
  created->manifest_notice = manifest_notice;
  created->set_remote_host_parameters(server, remote_root, remote_manifest_name);
  // A refused setting (logged by its setter) leaves nothing to update from; start refuses or
  // fails with its own line.
  if (!created->server_name || !created->start()) {
    delete created;
    return 0;
  }
  // Kept only once the thread runs and owns the object. Before that a failure leaves it to be
  // deleted here, and updater stays null so that a later call can try again.
  updater = created;
  return 1;
}

// 1 when the name must not be used. The log gets the name by way of
// vesk_soundpack_append_printable, not as it came. Names have to pass here before a path is built
// from them, since sound_file_path joins them unchecked.
int vesk_soundpack::name_refused(const char *function, const char *name) {
  vesk_fixed_string reason;
  if (vesk_soundpack_name_is_safe(name, reason)) return 0;
  if (debug_level > 0) {
    vesk_fixed_string shown;
    vesk_soundpack_append_printable(shown, name);
    debug_printf("Error in vesk_soundpack::%s() - refused name '%s': %s.\n", function, shown.data(), reason.data());
  }
  return 1;
}

// 1 only when the effect is loaded. A file that is absent and one that cannot be decoded both give
// 0, so the caller goes on to the next tree in either case; a damaged override thus falls back to
// the default sound.
int vesk_soundpack::file_load_to_memory(vesk_sound_effect *effect, const std::string &path, const char *kind) {
  // Only regular files: opening a FIFO for reading would block the GUI thread.
  if (!vesk_is_regular_file(path.c_str()) || !effect->load_from_ogg_file(path.c_str())) {
    if (debug_level > 2)
      debug_printf("vesk_soundpack::file_load_to_memory() - unable to open %s soundpack file '%s'.\n", kind,
                   path.c_str());
    return 0;
  }
  if (effect->load_state == SOUND_EFFECT_LOADED) {
    if (debug_level > 2) debug_printf("vesk_soundpack::file_load_to_memory() - got %s sound '%s'.\n", kind, path.c_str());
    return 1;
  }
  if (debug_level > 0)
    debug_printf("vesk_soundpack::file_load_to_memory() - failed to decode %s soundpack file '%s'.\n", kind,
                 path.c_str());
  return 0;
}

// The lock is held through the decoding too, so two threads asking for the same new name cannot
// both create it, but others wait while a file is read. The name is not checked here:
// try_play_sound does that first.
vesk_sound_effect *vesk_soundpack::get_sound_data(const char *name) {
  if (!name || !has_base) return nullptr;
  std::lock_guard<std::mutex> hold(sounds_lock);
  auto *effect = static_cast<vesk_sound_effect *>(sounds.lookup(name));
  // The entry is made before any file is found and stays when none is. It then remembers which
  // files were refused, so repeated requests do not decode them again.
  if (!effect) {
    effect = new vesk_sound_effect(name);
    if (!sounds.store(effect, name)) {
      delete effect;
      return nullptr;
    }
  }
  if (effect->load_state == SOUND_EFFECT_LOADED) {
    if (debug_level > 2) debug_printf("vesk_soundpack::get_sound_data() - found sound '%s'.\n", name);
    return effect;
  }
  // The order decides which file wins: an override first, then the SVN tree if there is one, then
  // the installed soundpack. A loaded effect returns above and does not look at the files again.
  if (file_load_to_memory(effect, sound_file_path(base_path, kOverridesDir, name), "custom")) return effect;
  if (has_svn && file_load_to_memory(effect, sound_file_path(svn_path, kSoundpackDir, name), "SVN")) return effect;
  if (file_load_to_memory(effect, sound_file_path(base_path, kSoundpackDir, name), "default")) return effect;
  return nullptr;
}

int vesk_soundpack::try_play_sound(const char *text) {
  if (!has_base) {
    if (debug_level > 0) debug_printf("Error in vesk_soundpack::try_play_sound() - no soundpack path set yet.\n");
    return 0;
  }
  std::string name;
  // The name ends at the first blank, tab or newline, so "beep 3" plays "beep". A longer name is
  // cut at kMaxSoundNameLength, and a null text gives an empty name for the check below to judge.
  for (const char *p = text ? text : ""; *p && *p != '\t' && *p != '\n' && *p != ' '; p++) {
    if (int(name.size()) >= kMaxSoundNameLength) break;
    name += *p;
  }
  if (name_refused("try_play_sound", name.c_str())) return 0;
  vesk_sound_effect *effect = get_sound_data(name.c_str());
  // Muting is tested after the lookup, so a muted effect is still loaded into the cache.
  if (!effect || effects_muted) return 0;
  // Set for every effect that get_sound_data returns, because loading stores the buffer before it
  // marks the effect loaded.
  vesk_oggdec_buffer *buffer = effect->buffer;
  // One reference is the cache's, one more per running playout.
  if (buffer->references() > kMaxPlayoutsPerSound) {
    // With a limit of 4, say, four running playouts and the cache make 5 references, and a fifth
    // playout is turned down.
    if (debug_level > 2)
      debug_printf("vesk_soundpack::try_play_sound() - too many simultaneous playouts of '%s'\n", effect->name.c_str());
    return 0;
  }
  vesk_audio_mixer_restart_if_enabled();
  if (debug_level > 2)
    debug_printf("vesk_soundpack::try_play_sound() - queueing %d channel, %d samples audio buffer for '%s'\n",
                 buffer->channels, buffer->channels ? buffer->sample_count / buffer->channels : 0,
                 effect->name.c_str());
  new vesk_audio_playout_from_buffer(buffer);
  return 1;
}

// Searches the trees in the order of get_sound_data, but takes the first regular file without
// decoding it, so an override that cannot be decoded still hides the default. On 0, out holds the
// last path tried and not an empty string.
int vesk_soundpack::try_construct_valid_path(vesk_string_buffer &out, const char *name) {
  out.set(sound_file_path(base_path, kOverridesDir, name).c_str());
  if (vesk_is_regular_file(out.data())) {
    if (debug_level > 2) debug_printf("vesk_soundpack::try_construct_valid_path() - found custom file '%s'.\n", out.data());
    return 1;
  }
  if (has_svn) {
    out.set(sound_file_path(svn_path, kSoundpackDir, name).c_str());
    if (vesk_is_regular_file(out.data())) {
      if (debug_level > 2) debug_printf("vesk_soundpack::try_construct_valid_path() - found SVN file '%s'.\n", out.data());
      return 1;
    }
  }
  out.set(sound_file_path(base_path, kSoundpackDir, name).c_str());
  if (vesk_is_regular_file(out.data())) {
    if (debug_level > 2) debug_printf("vesk_soundpack::try_construct_valid_path() - found file '%s'.\n", out.data());
    return 1;
  }
  return 0;
}

soundpack_music_channel *vesk_soundpack::find_channel(const char *name) {
  return static_cast<soundpack_music_channel *>(channels.lookup(name));
}

int vesk_soundpack::music_try_suspend_all_channels() {
  // Set even when there are no channels and the call returns 0, so that music started later is
  // told of the suspension.
  all_music_suspended = 1;
  vesk_pointer_array all;
  channels.copy_to_array(all);
  if (!all.count()) {
    if (debug_level > 0) debug_printf("vesk_soundpack::music_try_suspend_all_channels() failed, no channels found.\n");
    return 0;
  }
  for (int i = 0; i < all.count(); i++) {
    auto *channel = static_cast<soundpack_music_channel *>(all[i]);
    channel->suspend_all_soft();
    if (debug_level > 0)
      debug_printf("vesk_soundpack::music_try_suspend_all_channels() suspended channel '%s'.\n", channel->name.c_str());
  }
  return 1;
}

int vesk_soundpack::music_try_resume_all_channels() {
  // Cleared before the loop, because the loop passes it to each channel.
  all_music_suspended = 0;
  vesk_pointer_array all;
  channels.copy_to_array(all);
  if (!all.count()) {
    if (debug_level > 0) debug_printf("vesk_soundpack::music_try_resume_all_channels() failed, no channels found.\n");
    return 0;
  }
  for (int i = 0; i < all.count(); i++) {
    auto *channel = static_cast<soundpack_music_channel *>(all[i]);
    channel->unsuspend_current_soft(all_music_suspended);
    if (debug_level > 0)
      debug_printf("vesk_soundpack::music_try_resume_all_channels() resumed channel '%s'.\n", channel->name.c_str());
  }
  return 0;
}

// A refused name fails the start, but a missing file or an empty name does not: the channel is
// then started with an empty path.
int vesk_soundpack::music_try_soft_start(soundpack_music_channel *channel,
                                         const vesk_soundpack_rpc::music_playout_data &message,
                                         vesk_string_buffer &error) {
  const char *name = message.filename().c_str();
  vesk_fixed_string path;
  if (*name && name_refused("music_try_soft_start", name)) {
    error.append("refused music file name");
    return channel->fail_start(0);
  }
  if (!*name || !try_construct_valid_path(path, name)) {
    if (debug_level > 2)
      debug_printf("Warning in vesk_soundpack::music_try_soft_start(), no valid path found for '%s'.  Using empty filename.\n",
                   name);
    // The failed search has left its last candidate in path.
    path.clear();
  }
  return channel->start_playout_soft(path.data(), error, all_music_suspended);
}

int vesk_soundpack::music_hard_start(soundpack_music_channel *channel,
                                     const vesk_soundpack_rpc::music_playout_data &message,
                                     vesk_string_buffer &error) {
  const char *name = message.filename().c_str();
  // Opened as given, relative to the working directory (the configuration directory): held to
  // the same rules as every other name, and to a regular file. A name that fails them ends the
  // channel's music as a file that fails to open does.
  if (*name) {
    // The name is checked before the file system is asked about it, and the first failure gives
    // the reason.
    const char *reason = nullptr;
    if (name_refused("control_music_playout", name))
      reason = "refused music file name";
    else if (!vesk_is_regular_file(name))
      reason = "not a regular file";
    if (reason) {
      error.append(reason);
      return channel->fail_start(1);
    }
  }
  // An empty name skips both checks and reaches the channel as it is.
  return channel->start_playout_hard(name, error, all_music_suspended);
}

// 1 when the operation was carried out, 0 with the reason appended to error. Creating needs a name
// that is still free; the other operations need a channel that exists, so the switch can use
// channel without testing it.
int vesk_soundpack::control_music_playout(const vesk_soundpack_rpc::music_playout_data &message,
                                          vesk_string_buffer &error) {
  using namespace vesk_soundpack_rpc;
  const std::string &name = message.channel_name();
  const int op = int(message.op());
  if (debug_level > 2)
    debug_printf("vesk_soundpack::control_music_playout() - op %d, channame '%s', fadein %d, fadeout %d, loop %d, fname '%s'\n",
                 op, name.c_str(), message.fadein(), message.fadeout(), message.loop(), message.filename().c_str());
  if (name.empty()) {
    error.append("arg 'channel' is required for all operations");
    return 0;
  }
  auto *channel = find_channel(name.c_str());
  if (op == CHANNEL_CREATE) {
    if (channel) {
      error.append("channel '");
      error.append(name.c_str());
      error.append("' already exists");
      return 0;
    }
    channel = new soundpack_music_channel(name.c_str(), message.fadein(), message.fadeout(), message.loop());
    if (!channels.store(channel, name.c_str())) {
      delete channel;
      error.append("unable to store channel");
      return 0;
    }
    return 1;
  }
  if (!channel) {
    error.append("channel '");
    error.append(name.c_str());
    error.append("' does not exist");
    return 0;
  }
  switch (op) {
    case CHANNEL_DELETE:
      // Taken out of the table first, so that the table never holds a deleted channel.
      channels.remove(name.c_str());
      delete channel;
      return 1;
    // Overwrites all three settings: a field the sender left out arrives as its protobuf default
    // and replaces the old value. The SET operations below change one and leave the others.
    case CONFIGURE:
      channel->fadein = message.fadein();
      channel->fadeout = message.fadeout();
      channel->loop = message.loop();
      return 1;
    case SET_FADEIN:
      channel->fadein = message.fadein();
      return 1;
    case SET_FADEOUT:
      channel->fadeout = message.fadeout();
      return 1;
    case SET_LOOP:
      channel->loop = message.loop();
      return 1;
    case SOFT_START_PLAYOUT:
      vesk_audio_mixer_restart_if_enabled();
      return music_try_soft_start(channel, message, error);
    case HARD_START_PLAYOUT:
      vesk_audio_mixer_restart_if_enabled();
      return music_hard_start(channel, message, error);
    case SOFT_SUSPEND:
      channel->suspend_all_soft();
      return 1;
    case HARD_SUSPEND:
      channel->suspend_all_hard();
      return 1;
    case SOFT_UNSUSPEND:
      // The channel is told whether all music is suspended, since resuming one channel does not
      // lift that.
      channel->unsuspend_current_soft(all_music_suspended);
      return 1;
    case HARD_UNSUSPEND:
      channel->unsuspend_current_hard(all_music_suspended);
      return 1;
    case SOFT_STOP:
      channel->stop_all_soft();
      return 1;
    case HARD_STOP:
      channel->stop_all_hard();
      return 1;
    default:
      break;
  }
  // Reached only through the default case. An op without a case, say 99, is reported by its
  // number, which is why op is kept as an int.
  error.append("operation ");
  error.append_int(op);
  error.append(" currently unimplemented");
  return 0;
}

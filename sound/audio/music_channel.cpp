/*
 * Keeps a channel's list of streaming playouts and moves the music from one to the next. A start
 * goes through the list, resuming a playout of the wanted file and suspending the others, then
 * prunes, and opens a new playout only when none could be resumed. The pointer to the current
 * playout steers this: pruning spares that playout even when suspended, so operations clear the
 * pointer first when the old music may go. The list owns one reference to each playout and gives
 * it up through discard.
 */
#include "sound/audio/music_channel.h"

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "sound/audio/file_playout.h"

namespace {
constexpr const char *kNoChannelName = "(no_channel_name)";
}

soundpack_music_channel::soundpack_music_channel(const char *name_, int fadein_, int fadeout_, int loop_)
    : fadein(fadein_), fadeout(fadeout_), loop(loop_) {
  if (!name_) {
    name_ = kNoChannelName;
    if (debug_level > 0)
      debug_printf("Error in soundpack_music_channel::soundpack_music_channel() - got NULL channel name, using '%s' instead.\n",
                   name_);
  }
  name = name_;
}

// Discarding gives up only the channel's reference, so a playout that the mixer or its decoder
// thread still holds outlives the channel.
soundpack_music_channel::~soundpack_music_channel() {
  for (int i = 0; i < playouts.count(); i++) playout(i)->discard();
  playouts.clear();
  current = nullptr;
}

vesk_file_playout_object *soundpack_music_channel::playout(int index) const {
  return static_cast<vesk_file_playout_object *>(playouts.get(index));
}

// Compacts the list in place: kept never passes i, so no unread entry is overwritten. With A, B, C
// and B drained, the array becomes A, C, C and the surplus tail entry is then removed. A discarded
// pointer must not be used again, since discard may have deleted the object.
void soundpack_music_channel::prune() {
  int kept = 0;
  for (int i = 0; i < playouts.count(); i++) {
    vesk_file_playout_object *p = playout(i);
    if (p != current && (p->is_drained() || p->is_suspended())) {
      p->discard();
    } else {
      playouts.data()[kept++] = p;
    }
  }
  while (playouts.count() > kept) playouts.remove_at(playouts.count() - 1);
}

int soundpack_music_channel::start_playout_soft(const char *file, vesk_string_buffer &error, int keep_suspended) {
  return start_playout(file, error, keep_suspended, 0);
}

int soundpack_music_channel::start_playout_hard(const char *file, vesk_string_buffer &error, int keep_suspended) {
  return start_playout(file, error, keep_suspended, 1);
}

int soundpack_music_channel::start_playout(const char *file, vesk_string_buffer &error, int keep_suspended,
                                           int hard) {
  // Cleared first for two reasons: the previous playout loses its protection from pruning, and the
  // loop below uses a non-null current as its sign that a match was found.
  current = nullptr;
  if (!file || !*file) {
    if (playouts.count()) hard ? suspend_all_hard() : suspend_all_soft();
    prune();
    return 1;
  }
  for (int i = 0; i < playouts.count(); i++) {
    vesk_file_playout_object *p = playout(i);
    // A playout that has ended (or that the stopped mixer let go of) cannot resume; it is
    // pruned below and the file starts afresh.
    if (p->get_filename() == file && !current && !p->is_drained()) {
      current = p;
      hard ? p->unsuspend_hard() : p->unsuspend_soft();
      // Suspended again but still current, so the prune below keeps it and a later unsuspend can
      // resume it.
      if (keep_suspended) p->suspend_hard();
    } else {
      hard ? p->suspend_hard() : p->suspend_soft();
    }
  }
  prune();
  if (current) return 1;
  return create_and_start_new_playout_object(file, error, hard, keep_suspended);
}

int soundpack_music_channel::fail_start(int hard) {
  current = nullptr;
  hard ? suspend_all_hard() : suspend_all_soft();
  return 0;
}

// The playout joins the list only after open and start have both succeeded; on either failure the
// discard here drops the sole owner's reference and current is left as it was.
int soundpack_music_channel::create_and_start_new_playout_object(const char *file, vesk_string_buffer &error,
                                                                 int hard, int keep_suspended) {
  auto *p = new vesk_file_playout_object(kMusicRingFrames);
  if (!p->open_file(file, error)) {
    if (debug_level > 0)
      debug_printf("Error in soundpack_music_channel::create_and_start_new_playout_object(), unable to open file '%s', reason '%s'.\n",
                   file ? file : "(null)", error.data());
    p->discard();
    return 0;
  }
  // Loop and fades are set before the start, so that a soft start already has its fade-in length.
  p->set_loop(loop);
  p->set_fadein_time(fadein);
  p->set_fadeout_time(fadeout);
  int started = hard ? p->start_hard(error) : p->start_soft(error);
  if (!started) {
    p->discard();
    return 0;
  }
  if (keep_suspended) p->suspend_hard();
  playouts.push(p);
  current = p;
  return 1;
}

// Leaves current set, unlike the hard stop, so the playout that is fading out stays listed until a
// later operation replaces it.
void soundpack_music_channel::stop_all_soft() {
  for (int i = 0; i < playouts.count(); i++) playout(i)->stop_playout_fadeout();
  prune();
}

void soundpack_music_channel::stop_all_hard() {
  for (int i = 0; i < playouts.count(); i++) playout(i)->stop_playout_immediate();
  // Cleared before the prune so that the stopped current playout can be discarded too.
  current = nullptr;
  prune();
}

void soundpack_music_channel::suspend_all_soft() {
  for (int i = 0; i < playouts.count(); i++) playout(i)->suspend_soft();
  prune();
}

void soundpack_music_channel::suspend_all_hard() {
  for (int i = 0; i < playouts.count(); i++) playout(i)->suspend_hard();
  prune();
}

// With all_suspended set, the current playout stays silent and only the pruning takes place.
void soundpack_music_channel::unsuspend_current_soft(int all_suspended) {
  if (!all_suspended && current) current->unsuspend_soft();
  prune();
}

void soundpack_music_channel::unsuspend_current_hard(int all_suspended) {
  if (!all_suspended && current) current->unsuspend_hard();
  prune();
}

int soundpack_music_channel::is_idle() const {
  return !current || current->is_drained() || current->is_suspended();
}

int soundpack_music_channel::is_current_suspended() const { return current && current->is_suspended(); }

/*
 * Default end of an object's life: release deletes it, so objects must come from new.
 */
#include "sound/audio/audio_object.h"

void vesk_audio_object::release() { delete this; }

vesk_audio_object::~vesk_audio_object() = default;

// The live windows of one kind, kept so that a settings change (fonts, theme, colours, the
// tooltip switch) can reach each of them. A window adds itself when constructed and removes
// itself when destroyed; the set does not own the windows. GUI thread only.
#pragma once

#include "foundation/pointer_array.h"
#include "foundation/pointer_container.h"

template <typename Window>
class vesk_live_window_set {
 public:
  void add(Window *window) { windows.store(window); }
  void remove(Window *window) { windows.remove(window); }
  int count() const { return windows.count(); }
  int contains(Window *window) const { return windows.contains(window); }

  // Calls the operation on a snapshot of the set, skipping any window destroyed by an earlier
  // call of the same walk.
  template <typename Operation>
  void for_each(Operation operation) const {
    vesk_pointer_array snapshot;
    windows.copy_to_array(snapshot);
    for (int i = 0; i < snapshot.count(); i++)
      if (windows.contains(snapshot[i])) operation(static_cast<Window *>(snapshot[i]));
  }

 private:
  vesk_void_pointer_container windows;
};

// A button that draws its own five looks from the current button theme and the button font:
// bevelled faces, hover frames and a label centred (or, with a negative alignment, put at the
// left) and cut to the characters that fit. The looks are rendered again when the label, the
// lit flag, the alignment or the size change, and when the button font or theme changes.
// Lit and unlit buttons use different theme colours. A button without its platform window yet
// (made native_later) renders its looks when it gets one. GUI thread only.
#pragma once

#include "toolkit/image_button.h"

class vesk_button : public vesk_image_button {
 public:
  static constexpr int LABEL_SIZE = 400;

  vesk_button(wxWindow *parent, wxWindowID id);
  vesk_button(vesk_native_later_t, wxWindow *parent, wxWindowID id);

  // A null text gives an empty label; longer texts are cut to LABEL_SIZE - 1 bytes (and logged).
  void set_label(const char *text);
  void set_lit(int flag);
  void set_alignment(int value);
  const char *get_label() const { return label; }
  int get_lit() const { return lit; }

  void geometry_changed(bool size_changed) override;
  void button_font_changed() override;
  void button_theme_changed() override;
  // Renders all five state bitmaps from the current theme.
  virtual void render_states();
  // The label in the button font, cut to fit the button and placed by the alignment.
  void draw_label(vesk_bitmap &bitmap, const char *text, const vesk_rgb &color);

 protected:
  void native_created() override;

  char label[LABEL_SIZE] = {};
  int lit = 1;
  int alignment = 0;
};

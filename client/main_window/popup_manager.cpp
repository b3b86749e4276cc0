#include "client/main_window/popup_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/main_window/client_text_windows.h"
#include "client/main_window/main_window.h"
#include "client_interface/wendle_rpc_messages.pb.h"
#include "foundation/library_notify.h"
#include "panels/panel_messages.h"
#include "panels/panel_services.h"
#include "toolkit/display_size.h"
#include "toolkit/keyboard/keyboard_home.h"
#include "toolkit/wx_string_ascii.h"

namespace {

// The cascade on which popups with no stored placement open: (48, 48), then each place this
// much further right and down, so that each one's title bar and left edge show beside the next.
constexpr int kCascadeStart = 48;
constexpr int kCascadeStep = 40;

wxPoint cascade_place(int k) {
  return wxPoint(kCascadeStart + k * kCascadeStep, kCascadeStart + k * kCascadeStep);
}

// Whether a window w wide whose outer corner is at (x, y) shows enough of itself on a display
// dw x dh to be found and moved: half its width, and its title bar.
bool x_shows(int x, int w, int dw) { return -(w / 2) < x && x < dw - (w / 2); }
bool y_shows(int y, int dh) { return 0 <= y && y < dh - 20; }
bool place_shows(int x, int y, int w, int dw, int dh) {
  return x_shows(x, w, dw) && y_shows(y, dh);
}

template <typename Operation>
void for_each_button(vesk_popup_button *first, vesk_popup_button *second, Operation operation) {
  for (vesk_popup_button *list : {first, second})
    for (vesk_popup_button *b = list; b;) {
      vesk_popup_button *next = b->next;
      operation(b);
      b = next;
    }
}

}  // namespace

// ---- Button ----

wxBEGIN_EVENT_TABLE(vesk_popup_button, newbie_flashable_button)
  EVT_BUTTON(wxID_ANY, vesk_popup_button::on_button)
wxEND_EVENT_TABLE()

vesk_popup_button::vesk_popup_button(wxWindow *parent, vesk_popup_window *target)
    : newbie_flashable_button(parent, wxID_ANY), window(target) {
  set_toggle_mode(1);
}

vesk_popup_button::~vesk_popup_button() {
  // A frame is destroyed on the next idle pass, after this button is gone: cut its link back
  // here so that its destructor does not reach a dead button.
  if (window) {
    window->controller = nullptr;
    window->Destroy();
  }
  window = nullptr;
}

void vesk_popup_button::on_button(wxCommandEvent &) { toggle_state(); }

void vesk_popup_button::toggle_state() {
  if (!window) {
    if (debug_level > 1) debug_printf("Error in vesk_popup_button::toggle_state(), no target?\n");
    return;
  }
  vesk_panel_services &services = panel_services();
  if (window->IsShown()) {
    services.set_popup_menu_check(name.c_str(), 0);
    set_state(0);
    close_window();
    services.transfer_focus_main(this);
    return;
  }
  services.set_popup_menu_check(name.c_str(), 1);
  set_state(1);
  std::string open = "wendlewindow open ";
  open += name;
  services.process_command(open.c_str(), 0);
  window->send_command();
  // Where the player last saw it, or its place on the cascade; asked of the window manager as
  // it maps the window, which then shows nowhere else first.
  const vesk_popup_geometry stored = services.get_popup_window_geometry(name.c_str());
  int x = stored.width ? stored.x : window->home.x;
  int y = stored.width ? stored.y : window->home.y;
  int dw = 0, dh = 0;
  const int w = window->GetSize().GetWidth();
  get_display_size(main_window, &dw, &dh);
  if (debug_level > 1) debug_printf("vesk_popup_button::toggle_state(), position %d, %d.\n", x, y);
  if (!x_shows(x, w, dw) && debug_level > 1)
    debug_printf("Warning in vesk_popup_button::toggle_state(), X value %d too near display "
                 "edge %d, resetting.\n", x, dw);
  if (!y_shows(y, dh) && debug_level > 1)
    debug_printf("Warning in vesk_popup_button::toggle_state(), Y value %d too near display "
                 "edge %d, resetting.\n", y, dh);
  if (!place_shows(x, y, w, dw, dh)) {
    // Off a display that has become smaller since (a laptop taken from its dock): the window
    // opens as one never placed does, on the cascade's first place that no other popup takes,
    // so that several such windows do not open on top of one another.
    if (manager) window->home = manager->free_home(window);
    x = window->home.x;
    y = window->home.y;
  }
  window->show_at(x, y);
  services.transfer_focus_main(this);
}

void vesk_popup_button::close_window() {
  std::string close = "wendlewindow close ";
  close += name;
  panel_services().process_command(close.c_str(), 0);
  panel_services().set_popup_menu_check(name.c_str(), 0);
  set_state(0);
  if (!window) return;
  store_placement();
  window->Hide();
}

void vesk_popup_button::store_placement() {
  vesk_frame_placement shown;
  if (!window || !window->get_placement(shown)) return;
  vesk_panel_services &services = panel_services();
  vesk_popup_geometry g = services.get_popup_window_geometry(name.c_str());
  g.x = shown.x;
  g.y = shown.y;
  g.width = shown.width;
  g.height = shown.height;
  services.set_popup_window_geometry(name.c_str(), g);
}

void vesk_popup_button::unlink_window(vesk_popup_window *target) {
  if (target == window) {
    window = nullptr;
  } else if (debug_level > 1) {
    debug_printf("Error in vesk_popup_button::unlink_window(), bad target?\n");
  }
}

void vesk_popup_button::set_display_font(vesk_font *font) {
  if (window) {
    window->set_display_font(font);
  } else if (debug_level > 1) {
    debug_printf("Error in vesk_popup_button::set_display_font(), no target?\n");
  }
}

// ---- Window ----

wxBEGIN_EVENT_TABLE(vesk_popup_window, vesk_frame)
  EVT_CLOSE(vesk_popup_window::on_close)
  EVT_ICONIZE(vesk_popup_window::on_iconize)
wxEND_EVENT_TABLE()

vesk_popup_window::vesk_popup_window(wxWindow *parent, wxWindowID id, const char *title)
    : vesk_frame(parent, id, client_title_to_wxstring(title), wxDefaultPosition, wxDefaultSize,
                 wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW),
      display(new wendle_ansi_window(this, id, GetTitle())) {
  SetName("popup window " + GetTitle());
  display->SetName("popup window " + GetTitle() + " display");
  // The window shows text and takes no keys: what the player types while it is in front goes to
  // the command line, also after a click into its text.
  vesk_keyboard_output_only(this);
}

vesk_popup_window::~vesk_popup_window() {
  if (controller) controller->unlink_window(this);
}

void vesk_popup_window::set_command(const char *text) {
  command = cut_to_buffer(text ? text : "", POPUP_COMMAND_SIZE);
}

void vesk_popup_window::send_command() { panel_services().process_command(command.c_str(), 0); }

void vesk_popup_window::set_size_from_chars(int columns, int rows) {
  int cw = 0, lh = 0;
  display->get_char_size(&cw, &lh);
  set_size_within_display(int64_t{std::max(columns, 1)} * cw,
                          int64_t{std::max(rows, 1)} * lh + lh / 2);
}

void vesk_popup_window::set_size_within_display(int64_t width, int64_t height) {
  int dw = 0, dh = 0;
  get_display_size(GetParent() ? GetParent() : this, &dw, &dh);
  // The frame's decorations count against the display too.
  const wxSize decoration = GetSize() - GetClientSize();
  const int w = static_cast<int>(
      std::clamp<int64_t>(width, 1, std::max(dw - std::max(decoration.x, 0), 1)));
  const int h = static_cast<int>(
      std::clamp<int64_t>(height, 1, std::max(dh - std::max(decoration.y, 0), 1)));
  SetClientSize(w, h);
}

void vesk_popup_window::set_display_font(vesk_font *font) { display->set_font(font); }

bool vesk_popup_window::Show(bool show) {
  if (show && IsIconized()) Iconize(false);
  return vesk_frame::Show(show);
}

void vesk_popup_window::notify_of_resize(wxSizeEvent &event) {
  event.Skip();
  int w = 0, h = 0;
  GetClientSize(&w, &h);
  // No larger than the screen, all of the window that can show at once, whatever size the
  // window is given: each pixel of the display costs memory and drawing.
  int screen_width = 0, screen_height = 0;
  if (get_screen_extent(this, &screen_width, &screen_height)) {
    w = std::min(w, screen_width);
    h = std::min(h, screen_height);
  }
  display->set_position_and_size(0, 0, std::max(w, 1), std::max(h, 24));
}

void vesk_popup_window::on_close(wxCloseEvent &) {
  // Closing hides the window for reopening; it is destroyed only with its button.
  if (controller) {
    controller->close_window();
    return;
  }
  if (debug_level > 1)
    debug_printf("Error in vesk_popup_window::close_handler(), no controller?\n");
  Hide();
}

void vesk_popup_window::on_iconize(wxIconizeEvent &event) {
  if (!event.IsIconized() && main_window && main_window->IsIconized())
    main_window->Iconize(false);
  event.Skip();
}

// ---- Manager ----

vesk_popup_manager::vesk_popup_manager(wxWindow *parent, int) : vesk_transparent_window(parent) {}

vesk_popup_manager::~vesk_popup_manager() = default;  // the parent window destroys the buttons

void vesk_popup_manager::show(bool flag) {
  for (vesk_popup_button *b = shown_buttons; b; b = b->next) b->Show(flag);
}

void vesk_popup_manager::layout(int gx, int gy, int, int gh) {
  const int d = std::max(1, gh - 7);
  int i = 0;
  for (vesk_popup_button *b = shown_buttons; b; b = b->next, i++)
    b->set_position_and_size(gx + 4 + i * (d + 4), gy + 4, d, d);
}

vesk_popup_window *vesk_popup_manager::lookup(const char *name) {
  if (!name) return nullptr;
  for (vesk_popup_button *list : {shown_buttons, menu_buttons})
    for (vesk_popup_button *b = list; b; b = b->next)
      if (b->window && !strcmp(b->name.c_str(), name)) return b->window;
  return nullptr;
}

wendle_ansi_window *vesk_popup_manager::get_window_display(const char *name) {
  vesk_popup_window *window = lookup(name);
  return window ? window->display : nullptr;
}

void vesk_popup_manager::create_window(const wendle_rpc::popup_window &message) {
  if (message.name().empty()) {
    if (debug_level > 1)
      debug_printf("Error in vesk_popup_manager::create_window(), no name.\n");
    return;
  }
  if (lookup(cut_to_buffer(message.name(), 6000).c_str())) return;
  popup_window_plan plan = plan_popup_window(message);
  if (!plan.ok) {
    if (debug_level > 1) debug_printf("%s", plan.error);
    return;
  }
  auto *window = new vesk_popup_window(parent, wxID_ANY, plan.title.c_str());
  window->display->set_scroll_lock_disabled(1);
  window->display->set_border_enabled(0);
  window->display->set_border_only_when_locked(0);
  window->display->set_top_anchored(1);

  vesk_panel_services &services = panel_services();
  vesk_popup_geometry geometry = services.get_popup_window_geometry(plan.name.c_str());
  geometry.columns = plan.columns;
  geometry.rows = plan.rows;
  // A stored placement holds the size of the inside; its position is asked for as the window
  // opens (toggle_state).
  if (geometry.width)
    window->set_size_within_display(geometry.width, geometry.height);
  else
    window->set_size_from_chars(plan.columns, plan.rows);
  window->home = free_home();
  if (!plan.command.empty()) window->set_command(plan.command.c_str());
  services.set_popup_window_geometry(plan.name.c_str(), geometry);
  if (plan.noscroll) window->display->show_scrollbar(0);
  if (plan.nowrap) window->display->set_word_wrap(0);

  auto *button = new vesk_popup_button(parent, window);
  button->manager = this;
  window->controller = button;
  button->name = plan.name;
  button->set_label(plan.label.c_str());
  services.add_popup_menu_item(button);
  if (plan.menuonly) {
    button->next = menu_buttons;
    menu_buttons = button;
    button->Show(false);
  } else {
    button->next = shown_buttons;
    shown_buttons = button;
    button->Show(shown != 0);
    layout(x, y, w, h);
  }
}

void vesk_popup_manager::toggle_nth_window(int n) {
  if (n < 1) return;
  int i = 0;
  for (vesk_popup_button *list : {shown_buttons, menu_buttons})
    for (vesk_popup_button *b = list; b; b = b->next)
      if (++i == n) {
        b->toggle_state();
        return;
      }
}

void vesk_popup_manager::save_window_positions() {
  for_each_button(shown_buttons, menu_buttons,
                  [](vesk_popup_button *b) { b->store_placement(); });
}

void vesk_popup_manager::reset_window_positions() {
  vesk_panel_services &services = panel_services();
  // Every window goes back to the cascade, each to a place of its own.
  int k = 0;
  for_each_button(shown_buttons, menu_buttons, [&](vesk_popup_button *b) {
    vesk_popup_geometry g = services.get_popup_window_geometry(b->name.c_str());
    if (b->window) {
      b->window->home = cascade_place(k++);
      b->window->set_size_from_chars(g.columns, g.rows);
      if (b->window->IsShown()) b->window->show_at(b->window->home.x, b->window->home.y);
    }
    g.x = g.y = g.width = g.height = 0;
    services.set_popup_window_geometry(b->name.c_str(), g);
  });
}

wxPoint vesk_popup_manager::free_home(const vesk_popup_window *self) const {
  int dw = 0, dh = 0;
  get_display_size(parent, &dw, &dh);
  // The places of the cascade that lie in the top-left half of the display.
  const int places =
      std::max(1, (std::min(dw, dh) / 2 - kCascadeStart) / kCascadeStep + 1);
  vesk_panel_services &services = panel_services();
  // Where each other window shows, or opens: its stored place while that shows on the display,
  // otherwise its place on the cascade.
  std::vector<wxPoint> taken;
  for (vesk_popup_button *list : {shown_buttons, menu_buttons})
    for (vesk_popup_button *b = list; b; b = b->next) {
      if (!b->window || b->window == self) continue;
      vesk_frame_placement shown;
      if (b->window->IsShown() && b->window->get_placement(shown)) {
        taken.push_back(wxPoint(shown.x, shown.y));
        continue;
      }
      const vesk_popup_geometry g = services.get_popup_window_geometry(b->name.c_str());
      const bool stored_shows =
          g.width && place_shows(g.x, g.y, b->window->GetSize().GetWidth(), dw, dh);
      taken.push_back(stored_shows ? wxPoint(g.x, g.y) : b->window->home);
    }
  for (int k = 0; k < places; k++) {
    const wxPoint place = cascade_place(k);
    const bool near_another = std::any_of(taken.begin(), taken.end(), [&](const wxPoint &p) {
      return std::abs(p.x - place.x) < kCascadeStep && std::abs(p.y - place.y) < kCascadeStep;
    });
    if (!near_another) return place;
  }
  // Every place is near another: the cascade starts again, one place further per window.
  return cascade_place(static_cast<int>(taken.size()) % places);
}

void vesk_popup_manager::start_flashing() {
  for (vesk_popup_button *b = shown_buttons; b; b = b->next) b->start_flashing();
}

void vesk_popup_manager::set_display_font(vesk_font *font) {
  for_each_button(shown_buttons, menu_buttons,
                  [font](vesk_popup_button *b) { b->set_display_font(font); });
}

void vesk_popup_manager::destroy_all_windows() {
  save_window_positions();
  for (vesk_popup_button **list : {&shown_buttons, &menu_buttons}) {
    while (vesk_popup_button *b = *list) {
      *list = b->next;
      b->next = nullptr;
      b->Destroy();
    }
  }
  panel_services().rebuild_popup_menu();
}

/*
 * Keeps the pointer to the installed services and answers with a do-nothing object while it is
 * null.
 */
#include "panels/panel_services.h"

namespace {

vesk_panel_services stand_in;
vesk_panel_services *installed = nullptr;

}  // namespace

vesk_panel_services &panel_services() { return installed ? *installed : stand_in; }

void set_panel_services(vesk_panel_services *services) { installed = services; }

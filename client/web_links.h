// The game's web pages that menu items and the background's link open in the browser: the web
// site on the game's web host (sound/update/web_host.h: built in, or QUELLMOOR_WEB_HOST) and the help
// server (same domain, port 8080), with the confirmation each item prints once the browser was
// started. Paths are fixed here; the only outside text in an address is the player's own
// QUELLMOOR_WEB_HOST, and the browser is started without a shell.
//
// Threads: any (constant data and the environment).
#pragma once

#include "foundation/host_port.h"

// Host and port of the help server.
constexpr const char *kGameHelpHost = "help.quellmoor.net:8080";
// Longest path (with its query) of a link.
constexpr int WEB_LINK_PATH_MAX = 14;
// Room for every address a link builds: "http://", the longest authority of an accepted web
// host, the longest path and the NUL.
constexpr int WEB_LINK_ADDRESS_SIZE =
    static_cast<int>(sizeof "http://") - 1 + HOST_AUTHORITY_SIZE - 1 + WEB_LINK_PATH_MAX + 1;

struct web_link {
  int menu_id;
  int help_server;  // 1: the help server, 0: the web site
  const char *path;
  const char *confirmation;
};

// The link of a menu id (81 to 94), or null.
const web_link *find_web_link(int menu_id);
// "http://" + host + path, into out (at most size - 1 characters; WEB_LINK_ADDRESS_SIZE holds
// any); the web site's host is the game's web host. 1 when it fit; 0 also for a web-site link
// without a usable web host.
int web_link_address(const web_link &link, char *out, int size);

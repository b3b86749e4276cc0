// The game's web pages that menu items open in the browser: the web site (plain HTTP, port
// 80) and the help server (same domain, port 8080), with the confirmation each item prints once
// the browser was started. Addresses are fixed here; nothing from outside goes into them.
//
// Threads: any (constant data).
#pragma once

// Host of the game's web site (also the soundpack's HTTP host and the background's link).
constexpr const char *kGameWebHost = "www.quellmoor.net";
// Host and port of the help server.
constexpr const char *kGameHelpHost = "help.quellmoor.net:8080";

struct web_link {
  int menu_id;
  int help_server;  // 1: the help server, 0: the web site
  const char *path;
  const char *confirmation;
};

// The link of a menu id (81 to 94), or null.
const web_link *find_web_link(int menu_id);
// "http://" + host + path, into out (at most size - 1 characters). 1 when it fit.
int web_link_address(const web_link &link, char *out, int size);

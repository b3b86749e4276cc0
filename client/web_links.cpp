/*
 * Finds the web page behind a menu id and builds its full address in the caller's buffer. A caller
 * looks the link up first and then hands it to the address builder; nothing is kept between the
 * two calls. Checks at compile time tie the table to the sizes in the header, so an entry that
 * outgrows them stops the build.
 */
#include "client/web_links.h"

#include <cstdio>

#include "client/menu_ids.h"
#include "sound/update/web_host.h"

namespace {

constexpr web_link kWebLinks[] = {
    {MENU_WEB_SITE, 0, "/?wendle", "Opening the main Quellmoor web page in your browser..."},
    {MENU_WEB_FORUMS, 0, "/forum", "Opening the Quellmoor Player Forums in your browser..."},
    {MENU_WEB_GUIDES, 0, "/guides?wendle", "Opening the Quellmoor Player Guides page in your browser..."},
    {MENU_WEB_HELP_SEARCH, 1, "/help", "Opening the help page search engine in your browser..."},
    {MENU_WEB_MAPS, 0, "/maps?wendle", "Opening the Quellmoor Maps page in your web browser..."},
    {MENU_WEB_SHOPS, 1, "/shops", "Opening the Quellmoor Stores and Shops page in your web browser..."},
    {MENU_WEB_SPELLS, 1, "/spells", "Opening the Quellmoor Spells and Skills page in your web browser..."},
    {MENU_WEB_QUESTS, 0, "/quests?wendle", "Opening the Quellmoor Quest Guides in your web browser..."},
    {MENU_WEB_AREAS, 1, "/areas", "Opening the Quellmoor Area list in your web browser..."},
    {MENU_WEB_RULES, 1, "/rules", "Opening the Quellmoor Rules in your web browser..."},
    {MENU_WEB_COMMANDS, 1, "/commands", "Opening the Quellmoor Command list in your web browser..."},
    {MENU_WEB_SOCIALS, 1, "/socials", "Opening the Quellmoor Social list in your web browser..."},
    {MENU_WEB_FAQ, 1, "/faq", "Opening the Quellmoor FAQ in your web browser..."},
    {MENU_WEB_CHANGES, 1, "/changes", "Opening the Quellmoor Changelog in your web browser..."},
};

constexpr int text_length(const char *text) {
  int n = 0;
  while (text[n]) n++;
  return n;
}

constexpr int longest_path() {
  int longest = 0;
  for (const web_link &link : kWebLinks)
    if (text_length(link.path) > longest) longest = text_length(link.path);
  return longest;
}

// The longest paths, such as "/guides?wendle", have 14 characters and fill the limit exactly; a
// longer one needs WEB_LINK_PATH_MAX raised with it.
static_assert(longest_path() <= WEB_LINK_PATH_MAX, "a link's path outgrows its addresses' room");
static_assert(text_length(kGameHelpHost) < HOST_AUTHORITY_SIZE,
              "the help server outgrows its addresses' room");

}  // namespace

const web_link *find_web_link(int menu_id) {
  for (const web_link &link : kWebLinks)
    if (link.menu_id == menu_id) return &link;
  return nullptr;
}

int web_link_address(const web_link &link, char *out, int size) {
  if (!out || size < 1) return 0;
  char web_host[HOST_AUTHORITY_SIZE];
  // The environment is asked only for web-site links, so help-server links still work when no
  // usable web host is set.
  if (!link.help_server && !web_authority_from_environment(web_host, sizeof web_host)) return 0;
  int n = snprintf(out, size, "http://%s%s", link.help_server ? kGameHelpHost : web_host, link.path);
  // snprintf returns the length it needed without the NUL, so n == size already means the last
  // character was lost. On 0 the buffer may hold a cut address.
  return n >= 0 && n < size;
}

// What the client tells the server about itself in its version report, once per connection.
#pragma once

constexpr const char *CLIENT_VERSION_TEXT = "1.105-g64-rc2";
constexpr const char *CLIENT_PROTOCOL_WORD = "wEndle";
// The service that carries the report (a vesk_client_rpc.version_info).
constexpr const char *VERSION_SERVICE = "versioninfo";

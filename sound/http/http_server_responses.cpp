// The response builders of the engine's server role. The client never answers requests; the
// receive machine queues "100" and "400" on its own, and the tests answer with these.
#include <cstring>

#include "foundation/library_notify.h"
#include "sound/http/http_message_engine.h"

namespace {

// Shared by every builder: status line, extra lines, common headers, cookies, empty line.
// Refuses text with a line break, which would let the caller's text add header lines.
int build_response(vesk_http_data_processor_oline *engine, const char *builder_name,
                   const char *status_and_reason, const char *extra_lines, int body_length) {
  // Refusing before any text is built means a broken engine or an unfinished earlier message gets
  // no part of this response queued.
  if (engine->broken || !engine->may_start_message(builder_name)) return 0;
  // Only the status text is checked here. extra_lines goes out as given, so a caller that puts
  // outside text into it must refuse line breaks first, as send_response_301 does.
  if (http_text_has_line_break(status_and_reason)) {
    vesk_fixed_string text("Error in vesk_http_data_processor_oline::");
    text.append(builder_name);
    text.append("(), line break in response text refused.");
    app_hook_library_notify(text.data(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_HTTP);
    return 0;
  }
  // The status text brings its own leading space: "HTTP/1.1" and " 301 Moved Permanently" join to
  // "HTTP/1.1 301 Moved Permanently".
  vesk_fixed_string text(engine->version_text());
  text.append(status_and_reason);
  text.append("\r\n");
  if (extra_lines) text.append(extra_lines);
  engine->append_common_headers(text, body_length, 0);
  engine->append_set_cookie_lines(text);
  text.append("\r\n");
  return engine->queue_text(text);
}

// For responses without a body. A null or empty reason falls back to the default, so status 400
// with a null reason becomes " 400 Bad request".
int build_simple(vesk_http_data_processor_oline *engine, const char *builder_name, int status,
                 const char *reason, const char *default_reason) {
  vesk_fixed_string first(" ");
  first.append_int(status);
  first.append(" ");
  first.append(reason && *reason ? reason : default_reason);
  return build_response(engine, builder_name, first.data(), nullptr, 0);
}

}  // namespace

// Sets tx_body_remaining only once the header is queued, so a refused response leaves the body
// count untouched. The result then comes from fill_content_body, so a 0 can stem from either step.
int vesk_http_data_processor_oline::send_response(int status, int content_type_code,
                                                  int body_length, const char *reason) {
  vesk_fixed_string first(" ");
  first.append_int(status);
  first.append(" ");
  first.append(reason ? reason : "");
  vesk_fixed_string type("Content-Type: ");
  type.append(content_type_name(content_type_code));
  type.append("; charset=utf-8\r\n");
  if (!build_response(this, "send_response", first.data(), type.data(), body_length)) return 0;
  // The header for a HEAD request is built with the full body_length, but no body follows: a
  // length of 500 leaves 0 to send for HEAD and 500 for GET.
  tx_body_remaining = strcmp(request_method, "HEAD") == 0 ? 0 : body_length;
  return fill_content_body();
}

int vesk_http_data_processor_oline::send_response_100() {
  return build_response(this, "send_response_100", " 100 continue", nullptr, 0);
}

// location travels in extra_lines, which build_response does not check, so line breaks are refused
// here. A null location gives an empty Location value.
int vesk_http_data_processor_oline::send_response_301(const char *location) {
  if (http_text_has_line_break(location)) {
    app_hook_library_notify(
        "Error in vesk_http_data_processor_oline::send_response_301(), line break in location "
        "refused.",
        NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_HTTP);
    return 0;
  }
  vesk_fixed_string extra("Location: ");
  extra.append(location ? location : "");
  extra.append("\r\n");
  return build_response(this, "send_response_301", " 301 Moved Permanently", extra.data(), 0);
}

int vesk_http_data_processor_oline::send_response_400(const char *reason) {
  return build_simple(this, "send_response_400", 400, reason, "Bad request");
}

int vesk_http_data_processor_oline::send_response_413(const char *reason) {
  return build_simple(this, "send_response_413", 413, reason, "Content Body Too Large");
}

int vesk_http_data_processor_oline::send_response_415(const char *reason) {
  return build_simple(this, "send_response_415", 415, reason,
                      "Content Body in Unsupported Format");
}

int vesk_http_data_processor_oline::send_response_501() {
  return build_response(this, "send_response_501", " 501 Unimplemented", nullptr, 0);
}

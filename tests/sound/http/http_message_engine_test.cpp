// The message engine fed byte strings: each received message's callbacks are recorded as one
// event text, and every input is also fed split at every position, which must change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/http/http_cookie.h"
#include "sound/http/http_message_engine.h"
#include "tests/support/notify_capture.h"

namespace {

struct recorder {
  std::string events;
  int accept = 1;
  vesk_http_data_processor_oline engine;

  recorder() {
    engine.callback_context = this;
    engine.connection_close = [](vesk_http_data_processor_oline *, void *c) {
      static_cast<recorder *>(c)->events += "close;";
    };
    engine.message_received = [](vesk_http_data_processor_oline *e, void *c) {
      auto *r = static_cast<recorder *>(c);
      r->events += "head " + std::to_string(e->status_code) + ";";
      return r->accept;
    };
    engine.message_complete = [](vesk_http_data_processor_oline *, void *c, int n) {
      static_cast<recorder *>(c)->events += "done " + std::to_string(n) + ";";
      return 1;
    };
    engine.content_data_received = [](vesk_http_data_processor_oline *, void *c, const char *d,
                                      int n) {
      static_cast<recorder *>(c)->events += "data " + std::string(d, n) + ";";
      return 1;
    };
  }
  // A client engine that sent GET (or HEAD) and asked for the connection to close.
  void as_client(const char *method = "GET") {
    engine.close_requested = 1;
    if (std::string(method) == "HEAD")
      engine.start_http_HEAD("h", "/");
    else
      engine.start_http_GET("h", "/");
    char sink[4096];
    while (engine.get_tx_data(sink, sizeof sink) > 0) {
    }
  }
  int feed(const std::string &bytes) {
    return engine.process_rx_data(bytes.data(), static_cast<int>(bytes.size()));
  }
};

// Data slices may arrive as several data events however the input is cut: joined, so that
// only what was delivered counts.
std::string join_data(const std::string &events) {
  std::string joined;
  std::string pending;
  size_t pos = 0;
  while (pos < events.size()) {
    size_t end = events.find(';', pos);
    std::string item = events.substr(pos, end - pos);
    if (item.rfind("data ", 0) == 0) {
      pending += item.substr(5);
    } else {
      if (!pending.empty()) joined += "data " + pending + ";";
      pending.clear();
      joined += item + ";";
    }
    pos = end + 1;
  }
  if (!pending.empty()) joined += "data " + pending + ";";
  return joined;
}

// Feeds whole, then in two pieces split at every position; every way must give the same
// events and result. Returns the events with the result appended.
std::string run_response(const std::string &bytes, const char *method = "GET") {
  std::string expected;
  {
    recorder r;
    r.as_client(method);
    int result = r.feed(bytes);
    expected = join_data(r.events) + "=" + std::to_string(result);
  }
  for (size_t cut = 1; cut < bytes.size(); cut++) {
    recorder r;
    r.as_client(method);
    int result = r.feed(bytes.substr(0, cut));
    if (result >= 0) result = r.feed(bytes.substr(cut));
    EXPECT_EQ(expected, join_data(r.events) + "=" + std::to_string(result)) << "split at " << cut;
  }
  return expected;
}

std::string sent_request(vesk_http_data_processor_oline &engine) {
  std::string out;
  char buffer[512];
  int n;
  while ((n = engine.get_tx_data(buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

TEST(HttpMessageEngine, ResponsesParseTheSameHoweverTheyAreSplit) {
  struct {
    const char *name;
    std::string bytes;
    const char *method;
    std::string events;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", "GET",
       "head 200;data hello;done 5;close;=1"},
      {"lf only", "HTTP/1.1 200 OK\nContent-Length: 2\n\nhi", "GET", "head 200;data hi;done 2;close;=1"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       "GET", "head 200;data hello;done 0;close;=1"},
      {"chunked with trailer and extension",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n2\r\nde\r\n0\r\n"
       "Trailer-One: x\r\nTrailer-Two: y\r\n\r\n",
       "GET", "head 200;data abcde;done 0;close;=1"},
      {"204 with length", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", "GET",
       "head 204;done 0;close;=1"},
      {"304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n", "GET",
       "head 304;done 0;close;=1"},
      {"HEAD", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n", "HEAD", "head 200;done 0;close;=1"},
      {"no length", "HTTP/1.0 200 OK\r\n\r\nuntil close", "GET", "head 200;data until close;=1"},
      {"leading empty lines", "\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", "GET",
       "head 200;data x;done 1;close;=1"},
      {"no reason phrase", "HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx", "GET", "=-1"},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "GET", "=-1"},
      {"non-numeric length", "HTTP/1.1 200 OK\r\nContent-Length: five\r\n\r\n", "GET", "=-1"},
      {"length beyond int", "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\n", "GET", "=-1"},
      {"chunk size beyond int",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000005\r\nhello", "GET",
       "head 200;=-1"},
      {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "GET",
       "head 200;=-1"},
      {"chunk data too long",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", "GET",
       "head 200;data ab;=-1"},
      {"content type without value only warns",
       "HTTP/1.1 200 OK\r\nContent-Type: \r\nContent-Length: 1\r\n\r\nx", "GET",
       "head 200;data x;done 1;close;=1"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.events, run_response(c.bytes, c.method)) << c.name;
}

TEST(HttpMessageEngine, ResponseFieldsAreKept) {
  recorder r;
  r.as_client();
  ASSERT_EQ(1, r.feed("HTTP/1.0 404 Not Found Here\r\nContent-Type: text/html; charset=x\r\n"
                      "Content-Length: 0\r\n\r\n"));
  EXPECT_EQ(404, r.engine.status_code);
  EXPECT_STREQ("Not Found Here", r.engine.reason_phrase);
  EXPECT_EQ(HTTP_VERSION_1_0, r.engine.http_version);
  EXPECT_EQ(HTTP_CONTENT_TEXT_HTML, r.engine.content_type);
  EXPECT_EQ(0, r.engine.content_length);
}

TEST(HttpMessageEngine, RejectedHeaderBreaksTheMessage) {
  recorder r;
  r.accept = 0;
  r.as_client();
  EXPECT_EQ(-1, r.feed("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc"));
  EXPECT_EQ(1, r.engine.broken);
  EXPECT_EQ(-1, r.feed("more"));
}

TEST(HttpMessageEngine, AKeepAliveConnectionReadsTwoChunkedResponsesWithTrailers) {
  // Without the trailer state the trailer's empty line would be read as a second header block
  // for the first response.
  recorder r;
  r.engine.start_http_GET("h", "/a");
  sent_request(r.engine);
  std::string one =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\nX: 1\r\n\r\n";
  std::string two = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nb";
  EXPECT_EQ(1, r.feed(one + two));
  EXPECT_EQ("head 200;data a;done 0;head 200;data b;done 1;", r.events);
}

TEST(HttpMessageEngine, GetRequestIsExactAndEncodesThePath) {
  vesk_http_data_processor_oline engine;
  engine.close_requested = 1;
  ASSERT_EQ(1, engine.start_http_GET("example.test:8080", "/sub dir/a b~\x7f\xc3\xa9.ogg"));
  EXPECT_EQ(
      "GET /sub%20dir/a%20b~%7f%c3%a9.ogg HTTP/1.1\r\nHost: example.test:8080\r\n"
      "Content-Length: 0\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n",
      sent_request(engine));
  EXPECT_EQ(1, engine.close_after_response);
  // One request per connection once it asked to close.
  EXPECT_EQ(0, engine.start_http_GET("h", "/"));
}

TEST(HttpMessageEngine, LineBreaksInRequestsAreRefused) {
  notify_capture_clear();
  struct {
    const char *host;
    const char *path;
    int head;
  } cases[] = {
      {"h\r\nX-Injected: 1", "/", 0},
      {"h", "/a\r\nX-Injected: 1", 1},
      {"h\n", "/", 1},
  };
  for (const auto &c : cases) {
    vesk_http_data_processor_oline engine;
    int queued = c.head ? engine.start_http_HEAD(c.host, c.path) : engine.start_http_GET(c.host, c.path);
    EXPECT_EQ(0, queued) << c.path;
    EXPECT_EQ("", sent_request(engine));
  }
  EXPECT_TRUE(notify_capture_contains("control character in host or path refused"));
  // GET encodes the path's control bytes instead.
  vesk_http_data_processor_oline engine;
  ASSERT_EQ(1, engine.start_http_GET("h", "/a\r\nb"));
  EXPECT_NE(std::string::npos, sent_request(engine).find("GET /a%0d%0ab HTTP/1.1\r\n"));
}

TEST(HttpMessageEngine, PostSendsItsBodyChunkedOrWithLength) {
  struct body_source {
    std::string text;
    size_t pos = 0;
  };
  auto pull = [](vesk_http_data_processor_oline *, void *c, char *buffer, int size) {
    auto *s = static_cast<body_source *>(c);
    if (s->pos >= s->text.size()) return -1;
    int n = std::min<int>(size, static_cast<int>(s->text.size() - s->pos));
    memcpy(buffer, s->text.data() + s->pos, n);
    s->pos += n;
    return n;
  };
  body_source source{"a=1&b=2"};
  vesk_http_data_processor_oline engine;
  engine.callback_context = &source;
  engine.content_body_get_tx_data = pull;
  ASSERT_EQ(1, engine.start_http_POST("h", "/form", HTTP_CONTENT_FORM_URLENCODED, 7));
  EXPECT_EQ("POST /form HTTP/1.1\r\nHost: h\r\nContent-Type: application/x-www-form-urlencoded; "
            "charset=utf-8\r\nContent-Length: 7\r\nAccept-Encoding: identity\r\n\r\na=1&b=2",
            sent_request(engine));

  body_source chunked{"abc"};
  vesk_http_data_processor_oline engine2;
  engine2.callback_context = &chunked;
  engine2.content_body_get_tx_data = pull;
  engine2.chunked_send_allowed = 1;
  ASSERT_EQ(1, engine2.start_http_POST("h", "/x", 77, -1));
  EXPECT_EQ("POST /x HTTP/1.1\r\nHost: h\r\nContent-Type: binary/unknown; charset=utf-8\r\n"
            "Transfer-Encoding: chunked\r\nAccept-Encoding: identity\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
            sent_request(engine2));
}

TEST(HttpMessageEngine, BasicAuthenticationAndCredentialLimits) {
  vesk_http_data_processor_oline engine;
  EXPECT_EQ(1, engine.set_basic_authentication_credentials("Aladdin", "open sesame"));
  engine.start_http_HEAD("h", "/");
  EXPECT_NE(std::string::npos,
            sent_request(engine).find("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"));
  notify_capture_clear();
  EXPECT_EQ(0, engine.set_basic_authentication_credentials(std::string(64, 'u').c_str(), nullptr));
  EXPECT_EQ(63u, strlen(engine.auth_user));
  EXPECT_TRUE(notify_capture_contains("set_basic_authentication_credentials() - incoming string"));
}

TEST(HttpMessageEngine, VersionWords) {
  vesk_http_data_processor_oline engine;
  EXPECT_EQ(10, engine.try_extract_http_version_number("HTTP/1.0"));
  EXPECT_EQ(11, engine.try_extract_http_version_number("http/1.1"));
  EXPECT_EQ(20, engine.try_extract_http_version_number("HTTP/2"));
  EXPECT_EQ(0, engine.try_extract_http_version_number("HTTP/x"));
  notify_capture_clear();
  EXPECT_EQ(20, engine.try_extract_http_version_number("FTP/1.0"));
  EXPECT_TRUE(notify_capture_contains("got bad http version 'FTP/1.0'."));
}

// ---- server role

struct server_recorder : recorder {
  std::string answer() { return sent_request(engine); }
};

TEST(HttpServerRole, RequestLineFieldsAndResponses) {
  server_recorder r;
  ASSERT_EQ(1, r.feed("GET http://game.test/sound/a.ogg?x=1 HTTP/1.1\r\nHost: game.test\r\n"
                      "Cookie: qm_sid=abc; other=1; qm_lang=en\r\n\r\n"));
  EXPECT_EQ("head 0;done 0;", r.events);
  EXPECT_STREQ("GET", r.engine.request_method);
  EXPECT_STREQ("game.test", r.engine.request_host);
  EXPECT_STREQ("sound/a.ogg", r.engine.request_path);
  EXPECT_STREQ("x=1", r.engine.request_query);
  EXPECT_STREQ("abc", r.engine.get_incoming_cookie("qm_sid"));
  ASSERT_EQ(1, r.engine.send_response_301("http://game.test/b"));
  EXPECT_EQ("HTTP/1.1 301 Moved Permanently\r\nLocation: http://game.test/b\r\nContent-Length: "
            "0\r\n\r\n",
            r.answer());
  notify_capture_clear();
  EXPECT_EQ(0, r.engine.send_response_301("http://x/\r\nSet-Cookie: a=b"));
  EXPECT_EQ(0, r.engine.send_response(200, 1, 0, "OK\r\nX: y"));
  EXPECT_EQ("", r.answer());
}

TEST(HttpServerRole, MalformedRequestGetsBadRequestAndCloses) {
  server_recorder r;
  EXPECT_EQ(0, r.feed("GET /\r\nHost: x\r\n\r\nmore"));
  EXPECT_EQ(1, r.engine.finished);
  EXPECT_EQ("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n", r.answer());
  EXPECT_EQ("close;", r.events);
}

TEST(HttpServerRole, PostGetsContinueAndTheSimpleResponsesTheirDefaults) {
  server_recorder r;
  ASSERT_EQ(1, r.feed("POST /f HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"));
  EXPECT_EQ("head 0;data ab;done 2;", r.events);
  EXPECT_EQ("HTTP/1.1 100 continue\r\nContent-Length: 0\r\n\r\n", r.answer());
  struct {
    int (*send)(vesk_http_data_processor_oline &);
    const char *first_line;
  } cases[] = {
      {[](vesk_http_data_processor_oline &e) { return e.send_response_400(""); }, "400 Bad request"},
      {[](vesk_http_data_processor_oline &e) { return e.send_response_413(nullptr); },
       "413 Content Body Too Large"},
      {[](vesk_http_data_processor_oline &e) { return e.send_response_415(nullptr); },
       "415 Content Body in Unsupported Format"},
      {[](vesk_http_data_processor_oline &e) { return e.send_response_501(); }, "501 Unimplemented"},
  };
  for (const auto &c : cases) {
    vesk_http_data_processor_oline e;
    e.force_http_1_0 = 1;
    ASSERT_EQ(1, c.send(e));
    EXPECT_EQ(std::string("HTTP/1.0 ") + c.first_line +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
              sent_request(e));
  }
}

TEST(HttpServerRole, ResponseWhileBodyPendingIsRefused) {
  vesk_http_data_processor_oline engine;
  engine.callback_context = nullptr;
  engine.content_body_get_tx_data = [](vesk_http_data_processor_oline *, void *, char *, int) {
    return 0;
  };
  ASSERT_EQ(1, engine.send_response(200, HTTP_CONTENT_TEXT_PLAIN, 10, "OK"));
  notify_capture_clear();
  EXPECT_EQ(0, engine.send_response_501());
  EXPECT_TRUE(notify_capture_contains(
      "Error in vesk_http_data_processor_oline, attempt to 'send_response_501' without completing "
      "previous message."));
}

// ---- cookies

TEST(HttpCookies, SetCookieLineAndUpdates) {
  vesk_http_data_processor_oline engine;
  ASSERT_EQ(1, engine.set_cookie_prefix("qm_"));
  engine.set_outgoing_cookie("sid", "v1", "game.test", 300, 1);
  engine.set_outgoing_cookie("SID", "v2", "game.test", 300, 1);
  vesk_fixed_string text;
  engine.append_set_cookie_lines(text);
  EXPECT_STREQ(
      "Set-Cookie: qm_sid=v2; Domain=game.test; Path=/; Max-Age=300; HttpOnly; Secure\r\n",
      text.data());
  engine.clear_outgoing_cookie("sid", nullptr);
  EXPECT_STREQ("", engine.get_outgoing_cookie("sid"));
}

TEST(HttpCookies, PrefixFiltersIncomingNames) {
  vesk_http_data_processor_oline engine;
  engine.set_cookie_prefix("qm_");
  EXPECT_EQ(2, engine.parse_cookie_header("qm_a=1;; other=2 ;QM_b  plain=3"));
  EXPECT_STREQ("1", engine.get_incoming_cookie("a"));
  EXPECT_STREQ("", engine.get_incoming_cookie("b"));
  EXPECT_EQ(nullptr, engine.get_incoming_cookie("other"));
  engine.remove_incoming_cookie("A");
  EXPECT_EQ(nullptr, engine.get_incoming_cookie("a"));
  EXPECT_EQ(0, engine.parse_cookie_header(""));
}

TEST(HttpCookies, FieldsRefuseLineBreaksAndOverlongText) {
  vesk_http_cookie cookie;
  notify_capture_clear();
  EXPECT_EQ(1, cookie.set_value("ok"));
  EXPECT_EQ(0, cookie.set_value("a\r\nSet-Cookie: evil=1"));
  EXPECT_STREQ("ok", cookie.value);
  EXPECT_EQ(0, cookie.set_domain("x\n"));
  EXPECT_EQ(0, cookie.set_key(std::string(64, 'k').c_str()));
  EXPECT_TRUE(notify_capture_contains("Error in vesk_http_cookie::set_key() - incoming string '"));
  vesk_http_data_processor_oline engine;
  EXPECT_EQ(0, engine.set_cookie_prefix("p\r"));
  engine.set_outgoing_cookie("k", "v\r\nX: 1", nullptr, 0, 0);
  vesk_fixed_string text;
  engine.append_set_cookie_lines(text);
  EXPECT_EQ(nullptr, strstr(text.data(), "X: 1"));
}

}  // namespace

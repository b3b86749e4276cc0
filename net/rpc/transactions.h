// Transactions on an RPC channel: a request on a named service answered by exactly one
// response or error response carrying the request's id; the services that answer requests;
// the built-in keepalive service "rpc/ping".
//
// A requester builds a transaction (a vesk_rpc_channel_transaction_base subclass holding its
// request and an empty response) and passes it to
// vesk_rpc_channel_interface::tx_own_and_send_transaction_ci; the interface then owns it,
// calls complete() exactly once (response, error response, time-out after 15 per-second ticks,
// or abort) and deletes it, unless it was refused at sending (deleted without completion) or
// dropped by clear(). Main-loop thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/string_buffer.h"
#include "net/rpc/channel_interface.h"
#include "net/rpc/rpc_error.h"
#include "net/rpc/vesk_rpc/vesk_rpc_keepalive.pb.h"

typedef vesk_server_rpc::keepalive_info keepalive_info;

// Shared by the transaction templates (not for direct use): fills the error with "transaction
// timeout" (code 30).
void vesk_rpc_set_timeout_error(vesk_rpc_error &error);

class vesk_rpc_channel_transaction_private_base {
 public:
  explicit vesk_rpc_channel_transaction_private_base(const char *service_name);
  virtual ~vesk_rpc_channel_transaction_private_base();

  virtual void handle_response(const vesk_proto_framer_frameinfo *header,
                               const unsigned char *payload, uint32_t length) = 0;
  virtual void handle_timeout(vesk_rpc_channel_interface *ci) = 0;
  virtual const google::protobuf::MessageLite *get_request() = 0;

  const char *get_service_name() const { return has_service ? service_name.c_str() : nullptr; }
  uint32_t get_transaction_id() const { return transaction_id; }
  int get_timeout_ms() const { return timeout_ms; }
  // A negative time-out never expires.
  void set_timeout_ms(int ms) { timeout_ms = remaining_ms = ms; }

  vesk_rpc_error error;

 private:
  friend class vesk_rpc_channel_interface;
  std::string service_name;
  bool has_service = false;
  vesk_rpc_channel_transaction_private_base *next = nullptr;
  uint32_t transaction_id = 0;
  int timeout_ms = RPC_TRANSACTION_TIMEOUT_MS;
  int remaining_ms = RPC_TRANSACTION_TIMEOUT_MS;
};

// Owns its request and response (both deleted with the transaction).
template <class Req, class Resp>
class vesk_rpc_channel_transaction_base : public vesk_rpc_channel_transaction_private_base {
 public:
  vesk_rpc_channel_transaction_base(const char *service_name, Req *request_in, Resp *response_in)
      : vesk_rpc_channel_transaction_private_base(service_name),
        request(request_in),
        response(response_in) {}
  ~vesk_rpc_channel_transaction_base() override {
    delete request;
    delete response;
  }

  void handle_response(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                       uint32_t length) override {
    if (header->failure_type() != 0)
      error.set(header->failure_type(), header->failure_message().c_str());
    else if (!try_extract_proto(header, payload, length))
      error.set(vesk_rpc::RPC_FAILURE_TYPE_RESPONSE_PARSE_FAILURE, "response proto parse failed");
    complete();
  }
  void handle_timeout(vesk_rpc_channel_interface *) override {
    vesk_rpc_set_timeout_error(error);
    complete();
  }
  const google::protobuf::MessageLite *get_request() override { return request; }
  // Called exactly once, with the response filled or the error set.
  virtual void complete() = 0;

  int try_extract_proto(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                        uint32_t length) {
    static const char *const who = "vesk_rpc_channel_transaction_base";
    std::string expected = response ? response->GetTypeName() : std::string();
    if (!response || !vesk_rpc_check_proto_name(who, expected.c_str(), header)) return 0;
    if (!payload) return 1;
    if (!response->ParseFromArray(payload, int(length))) {
      vesk_rpc_report_parse_failure(who, expected.c_str());
      return 0;
    }
    return 1;
  }

  Req *request;
  Resp *response;
};

// A transaction that reports its completion to a callback with a context.
template <class Req, class Resp, class T>
class vesk_rpc_channel_transaction_cb_1arg : public vesk_rpc_channel_transaction_base<Req, Resp> {
 public:
  typedef void (*callback_type)(vesk_rpc_channel_transaction_private_base *t, T *context);

  vesk_rpc_channel_transaction_cb_1arg(const char *service_name, Req *request, Resp *response,
                                       callback_type callback_in = nullptr, T *context_in = nullptr)
      : vesk_rpc_channel_transaction_base<Req, Resp>(service_name, request, response),
        context(context_in),
        callback(callback_in) {}
  void complete() override {
    if (callback) callback(this, context);
  }

  T *context;
  callback_type callback;
};

// Base of every service that answers received requests.
class vesk_rpc_channel_transaction_handler_base : public vesk_rpc_handler_names {
 public:
  explicit vesk_rpc_channel_transaction_handler_base(const char *service_name);
  virtual ~vesk_rpc_channel_transaction_handler_base();
  virtual int handle_request(vesk_rpc_channel_interface *ci,
                             const vesk_proto_framer_frameinfo *header,
                             const unsigned char *payload, uint32_t length) = 0;

 private:
  friend class vesk_rpc_channel_interface;
  vesk_rpc_channel_transaction_handler_base *next = nullptr;
};

// A service for one request and response type. A request that does not parse is not answered
// (the requester times out).
template <class Req, class Resp>
class vesk_rpc_channel_transaction_handler : public vesk_rpc_channel_transaction_handler_base {
 public:
  explicit vesk_rpc_channel_transaction_handler(const char *service_name)
      : vesk_rpc_channel_transaction_handler_base(service_name) {
    set_expected_proto_name(Req().GetTypeName().c_str());
  }

  int handle_request(vesk_rpc_channel_interface *ci, const vesk_proto_framer_frameinfo *header,
                     const unsigned char *payload, uint32_t length) override {
    Req *request = try_extract_proto(header, payload, length);
    if (!request) return 0;
    Resp *response = new Resp();
    int failure_code = 0;
    vesk_fixed_string failure_text;
    process_request(ci, header, request, response, &failure_code, &failure_text);
    if (failure_code != 0)
      send_failure_response(ci, header, failure_code, failure_text.data());
    else
      send_response(ci, header, response);
    delete request;
    delete response;
    return 1;
  }

  // Fills response, or sets a non-zero failure code and a text.
  virtual void process_request(vesk_rpc_channel_interface *ci,
                               const vesk_proto_framer_frameinfo *header, Req *request,
                               Resp *response, int *failure_code,
                               vesk_string_buffer *failure_text) = 0;

  Req *try_extract_proto(const vesk_proto_framer_frameinfo *header, const unsigned char *payload,
                         uint32_t length) {
    static const char *const who = "vesk_rpc_channel_transaction_handler";
    if (!vesk_rpc_check_proto_name(who, get_expected_proto_name(), header)) return nullptr;
    Req *request = new Req();
    if (payload && !request->ParseFromArray(payload, int(length))) {
      vesk_rpc_report_parse_failure(who, get_expected_proto_name());
      delete request;
      return nullptr;
    }
    return request;
  }
  void send_response(vesk_rpc_channel_interface *ci, const vesk_proto_framer_frameinfo *header,
                     const Resp *response) {
    ci->send_transaction_response(header, response);
  }
  void send_failure_response(vesk_rpc_channel_interface *ci,
                             const vesk_proto_framer_frameinfo *header, int code,
                             const char *text) {
    ci->send_transaction_failure_response(header, code, text);
  }
};

// "rpc/ping": answers with the interface's own round-trip time.
class rpc_channel_keepalive_service
    : public vesk_rpc_channel_transaction_handler<keepalive_info, keepalive_info> {
 public:
  explicit rpc_channel_keepalive_service(vesk_rpc_channel_interface *ci_in)
      : vesk_rpc_channel_transaction_handler<keepalive_info, keepalive_info>(
            RPC_KEEPALIVE_SERVICE),
        ci(ci_in) {}
  void process_request(vesk_rpc_channel_interface *, const vesk_proto_framer_frameinfo *,
                       keepalive_info *, keepalive_info *response, int *,
                       vesk_string_buffer *) override;

 private:
  vesk_rpc_channel_interface *ci;
};

typedef vesk_rpc_channel_transaction_cb_1arg<keepalive_info, keepalive_info,
                                             vesk_rpc_channel_interface>
    vesk_rpc_keepalive_transaction;

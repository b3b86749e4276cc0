/*
 * Keeps a failure code with an optional text and turns the code into a name, a description or a
 * yes/no answer. set replaces code and text together; the other methods change nothing, and the
 * name lookup works only from the code it is given. The codes are the generated protobuf
 * constants.
 */
#include "net/rpc/rpc_error.h"

#include "foundation/string_buffer.h"
#include "net/rpc/vesk_rpc/vesk_proto_framer_frameinfo.pb.h"

void vesk_rpc_error::set(int code, const char *text) {
  failure_code = code;
  // An empty text still counts as a message: the string is "" for both null and empty, and only
  // this flag tells them apart.
  has_message = text != nullptr;
  message = text ? text : "";
}

const char *vesk_rpc_error::get_failure_code_name(int code) {
  switch (code) {
    case vesk_rpc::RPC_FAILURE_TYPE_NONE: return "none - no error";
    case vesk_rpc::RPC_FAILURE_TYPE_UNKNOWN: return "unknown";
    case vesk_rpc::RPC_FAILURE_TYPE_RESPONSE_TOO_LARGE: return "response too large";
    case vesk_rpc::RPC_FAILURE_TYPE_REQUEST_PARSE_FAILURE: return "request parse failure - bad proto";
    case vesk_rpc::RPC_FAILURE_TYPE_RESPONSE_PARSE_FAILURE: return "response parse failure - bad proto";
    case vesk_rpc::RPC_FAILURE_TYPE_TIMEOUT: return "timeout";
    case vesk_rpc::RPC_FAILURE_TYPE_UNKNOWN_SERVICE_NAME: return "unknown service name";
    case vesk_rpc::RPC_FAILURE_TYPE_NOT_AUTHORIZED: return "not authorized";
    case vesk_rpc::RPC_FAILURE_TYPE_INVALID_ARGS: return "invalid args";
    case vesk_rpc::RPC_FAILURE_TYPE_NOT_FOUND: return "not found";
    case vesk_rpc::RPC_FAILURE_TYPE_WONT_COMPLETE: return "won't complete";
    case vesk_rpc::RPC_FAILURE_TYPE_APP_ERROR: return "application error";
    case vesk_rpc::RPC_FAILURE_TYPE_OVERLOADED: return "server overloaded";
    // A code without a case still gets a printable name, never null; describe puts the number
    // beside it, which identifies the code.
    default: return "(undefined, please update vesk_rpc_error::get_failure_code_name())";
  }
}

void vesk_rpc_error::describe(vesk_string_buffer &out) const {
  out.append("failure code ");
  out.append_int(failure_code);
  out.append(" '");
  out.append(get_failure_code_name(failure_code));
  out.append("' '");
  out.append(get_message());
  out.append("'");
}

// Every other code gives 0, including the one for no error.
int vesk_rpc_error::is_transient() const {
  return failure_code == vesk_rpc::RPC_FAILURE_TYPE_TIMEOUT ||
         failure_code == vesk_rpc::RPC_FAILURE_TYPE_OVERLOADED;
}

int vesk_rpc_error::is_not_authorized() const {
  return failure_code == vesk_rpc::RPC_FAILURE_TYPE_NOT_AUTHORIZED;
}

// The test server's view of the game's messages: for every message type it sends or records, the
// fields by name, number and kind, and a small protobuf wire encoder and decoder over that table.
// The server builds any message from "name=value" pairs and prints any received payload as such
// pairs without the generated classes, so a message can also be built with wrong or extra
// fields on purpose.
#pragma once

#include <string>
#include <vector>

enum wire_kind {
  WIRE_INT32,     // varint, sign-extended to 64 bits
  WIRE_UINT32S,   // repeated uint32, packed; values separated by commas
  WIRE_STRING,    // length-delimited text
  WIRE_BYTES,     // length-delimited bytes (escapes allowed in the value)
};

struct wire_field {
  const char *name;
  int number;
  wire_kind kind;
};

struct wire_message {
  const char *type_name;  // full type name, e.g. "wendle_rpc.hpbar_data"
  std::vector<wire_field> fields;
};

// The message type of a full type name, or null.
const wire_message *wire_message_by_type(const std::string &type_name);
// The payload type a service carries ("hpbar" -> "wendle_rpc.hpbar_data"), or null.
const char *wire_type_for_service(const std::string &service);

// Encodes "name=value" pairs (in any order; written in ascending field number) into payload.
// 1, or 0 with the reason in error (unknown field, bad number).
int wire_encode(const wire_message &message, const std::vector<std::pair<std::string, std::string>> &values,
                std::string &payload, std::string &error);
// Decodes payload into "name=value" text: numbers plain, texts quoted with C escapes, unknown
// fields as "#N=...". 0 when the payload is not valid wire format (the text then ends with
// "<bad wire data>").
int wire_decode(const wire_message *message, const std::string &payload, std::string &text);

// C escapes of a text for a one-line record: \n \r \t \\ \" and \xHH for other bytes outside
// 32..126.
std::string wire_escape(const std::string &bytes);
// The reverse, also accepting \e for ESC and \0. 1, or 0 on a broken escape.
int wire_unescape(const std::string &text, std::string &bytes);

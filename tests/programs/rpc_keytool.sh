#!/usr/bin/env bash
# The key tool end to end: a throwaway authority, a key it signs, the key texts and envelopes.
set -euo pipefail
build=$1
tool=$build/bin/quellmoor-keytool
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
source "$(dirname "$0")/lib/unreadable_file.bash"

# run ARGS...: the tool with ARGS, standard input and output passed through. It must succeed and
# say nothing on standard error: library information is for debug level 3 and above.
run() {
  local err status=0
  err=$(mktemp "$dir/stderr.XXXXXX")
  "$tool" "$@" 2>"$err" || status=$?
  if [ "$status" != 0 ] || [ -s "$err" ]; then
    echo "$1: exit $status, standard error: $(cat "$err")" >&2
    exit 1
  fi
  rm -f "$err"
}

run make-authority "$dir/auth" test-authority 1024 >/dev/null
test -s "$dir/auth/authority.uk1"
test -s "$dir/auth/authority_private.uk1"
test "$(stat -c %a "$dir/auth/authority_private.pass")" = 600
test "$(wc -c < "$dir/auth/authority.pass")" = 9   # eight characters and a line feed

run make-key "$dir/keys" server test-server "$dir/auth" 1024 >/dev/null
text=$(run public-text "$dir/keys/server.uk1" "$dir/keys/server.pass")
auth_fprint=$(run public-text "$dir/auth/authority.uk1" "$dir/auth/authority.pass" | cut -d: -f3)
# 0:name:fingerprint:key:signature:  with the signature naming the authority
case "$text" in
  "0:test-server:"*":$auth_fprint 0 "*":") ;;
  *) echo "unexpected public key text: $text"; exit 1 ;;
esac

# A key opened with a wrong pass phrase is refused.
echo wrongpass > "$dir/wrong.pass"
if "$tool" public-text "$dir/keys/server.uk1" "$dir/wrong.pass" 2>/dev/null; then
  echo "wrong pass phrase accepted"; exit 1
fi

# An envelope of stdin is written as one base64 line.
printf 'hello key\n' | run envelope "$dir/auth/authority.pass" > "$dir/env.b64"
test -s "$dir/env.b64"

# A key text piped from private-text into a new envelope reads back as the same key: the line
# feed that ends private-text's output is not sealed with it.
run private-text "$dir/keys/server.uk1" "$dir/keys/server.pass" |
  run envelope "$dir/keys/server.pass" > "$dir/resealed.uk1"
# (Each output is kept first: a tool that failed inside test's arguments would not end the test.)
resealed=$(run private-text "$dir/resealed.uk1" "$dir/keys/server.pass")
original=$(run private-text "$dir/keys/server.uk1" "$dir/keys/server.pass")
test -n "$original" && test "$resealed" = "$original"
resealed=$(run public-text "$dir/resealed.uk1" "$dir/keys/server.pass")
test "$resealed" = "$text"

# The key files of the server role.
run key-file "$dir/keys/server.uk1" "$dir/keys/server.pass" "$dir/server.key"
head -1 "$dir/server.key" | grep -qx 'Vesk Private Key File'
run key-file "$dir/keys/server.uk1" "$dir/keys/server.pass" "$dir/server.pub" public
head -1 "$dir/server.pub" | grep -qx 'Vesk Public Key File'

# A key or pass file that cannot be read ends the tool with its error at once, whatever is in its
# place: nothing, a named pipe (no writer ever comes: the tool must not wait for one) or a
# directory. A tool that waits anyway is ended at the shared wait limit and fails the test.
limit=${QM_WAIT_LIMIT:-120}
# expect_refused TEXT ARGS...: the tool, given ARGS, exits with 1 and says only TEXT.
expect_refused() {
  local want="quellmoor-keytool: $1" out status=0
  shift
  out=$(timeout "$limit" "$tool" "$@" 2>&1 </dev/null) || status=$?
  if [ "$status" != 1 ] || [ "$out" != "$want" ]; then
    echo "$*: exit $status, said '$out'; expected exit 1 and '$want'"; exit 1
  fi
}
for kind in missing pipe directory; do
  bad="$dir/$kind"
  unreadable_in_place "$kind" "$bad"
  unreadable="unable to read $bad: $reason"
  expect_refused "unable to open the key: $unreadable" public-text "$dir/keys/server.uk1" "$bad"
  expect_refused "unable to open the key: $unreadable" private-text "$bad" "$dir/keys/server.pass"
  expect_refused "unable to read the pass phrase: $unreadable" envelope "$bad"
  expect_refused "unable to open the key: $unreadable" key-file "$dir/keys/server.uk1" "$bad" \
    "$dir/$kind.pub" public
  test ! -e "$dir/$kind.pub"
  # The authority's private half, read from its directory.
  auth="$dir/auth.$kind"
  cp -r "$dir/auth" "$auth"
  rm "$auth/authority_private.pass"
  unreadable_in_place "$kind" "$auth/authority_private.pass"
  expect_refused "unable to open the authority's private key in $auth: unable to read $auth/authority_private.pass: $reason" \
    make-key "$dir/keys.$kind" client test-client "$auth" 1024
  test ! -e "$dir/keys.$kind"
done
echo ok

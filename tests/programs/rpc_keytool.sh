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

limit=${QM_WAIT_LIMIT:-120}
# expect_refused TEXT ARGS...: the tool, given ARGS, exits with 1 and says only TEXT (standard
# output and error together: nothing of the library's own words).
expect_refused() {
  local want="quellmoor-keytool: $1" out status=0
  shift
  out=$(timeout "$limit" "$tool" "$@" 2>&1 </dev/null) || status=$?
  if [ "$status" != 1 ] || [ "$out" != "$want" ]; then
    echo "$*: exit $status, said '$out'; expected exit 1 and '$want'"; exit 1
  fi
}

# A key that does not open is refused with its key file and its pass-phrase file, and what went
# wrong as far as it can be told: the envelope's check fails alike for a wrong pass phrase and for
# damaged data, while text that is no envelope at all is told apart. Each command refuses alike,
# and key-file writes nothing.
echo wrongpass > "$dir/wrong.pass"
python3 -c 'import random, sys; r = random.Random(38); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(600)))' \
  > "$dir/random.uk1"
# (One base64 digit changed: still an envelope, one the check refuses.)
envelope_line=$(cat "$dir/keys/server.uk1")
digit=A
[ "${envelope_line:40:1}" = A ] && digit=B
printf '%s\n' "${envelope_line:0:40}$digit${envelope_line:41}" > "$dir/damaged.uk1"
head -c 20 /dev/zero | base64 > "$dir/short.uk1"
check="the envelope's check failed: the pass phrase is wrong or the envelope is damaged, which the check cannot tell apart"
server_key="$dir/keys/server.uk1" server_pass="$dir/keys/server.pass"
while IFS='|' read -r key pass reason; do
  for command in public-text private-text key-file; do
    out=()
    [ "$command" = key-file ] && out=("$dir/refused.key")
    expect_refused "unable to open the key in $key with the pass phrase in $pass: $reason" \
      "$command" "$key" "$pass" "${out[@]}"
  done
  expect_refused "unable to open the key in $key with the pass phrase in $pass: $reason" \
    key-file "$key" "$pass" "$dir/refused.pub" public
  test ! -e "$dir/refused.key" && test ! -e "$dir/refused.pub"
done <<CASES
$server_key|$dir/wrong.pass|$check
$dir/damaged.uk1|$server_pass|$check
$dir/random.uk1|$server_pass|not an envelope: not base64 text
$dir/short.uk1|$server_pass|not an envelope: 20 bytes, and an envelope holds at least 33
CASES
# An envelope that opens to a public key text holds no private key.
expect_refused "unable to open the key in $dir/auth/authority.uk1 with the pass phrase in $dir/auth/authority.pass: the envelope holds no private key text" \
  private-text "$dir/auth/authority.uk1" "$dir/auth/authority.pass"
# make-key names the authority's folder, and what went wrong.
cp -r "$dir/auth" "$dir/auth.wrong"
cp "$dir/wrong.pass" "$dir/auth.wrong/authority_private.pass"
expect_refused "unable to open the authority's private key in $dir/auth.wrong: $check" \
  make-key "$dir/keys.wrong" client test-client "$dir/auth.wrong" 1024
test ! -e "$dir/keys.wrong"

# --help and -h print the usage on standard output; a command line the tool cannot follow gets
# the same usage on standard error and exit code 2.
help=$(run --help)
test "$(run -h)" = "$help"
case "$help" in
  "usage: quellmoor-keytool make-authority DIR"*"quellmoor-keytool --help") ;;
  *) echo "unexpected usage: $help"; exit 1 ;;
esac
for args in "" frobnicate "public-text $dir/keys/server.uk1" "make-key $dir/keys.usage"; do
  status=0
  # (Split on purpose: each case is a whole command line.)
  # shellcheck disable=SC2086
  "$tool" $args >"$dir/usage.out" 2>"$dir/usage.err" || status=$?
  if [ "$status" != 2 ] || [ -s "$dir/usage.out" ] || [ "$(cat "$dir/usage.err")" != "$help" ]; then
    echo "'$args': exit $status, stdout '$(cat "$dir/usage.out")', stderr '$(cat "$dir/usage.err")'"; exit 1
  fi
done

# A key or pass file that cannot be read ends the tool with its error at once, whatever is in its
# place: nothing, a named pipe (no writer ever comes: the tool must not wait for one) or a
# directory. A tool that waits anyway is ended at the shared wait limit and fails the test.
for kind in missing pipe directory; do
  bad="$dir/$kind"
  unreadable_in_place "$kind" "$bad"
  unreadable="unable to read $bad: $reason"
  expect_refused "unable to open the key in $server_key with the pass phrase in $bad: $unreadable" \
    public-text "$server_key" "$bad"
  expect_refused "unable to open the key in $bad with the pass phrase in $server_pass: $unreadable" \
    private-text "$bad" "$server_pass"
  expect_refused "unable to read the pass phrase: $unreadable" envelope "$bad"
  expect_refused "unable to open the key in $server_key with the pass phrase in $bad: $unreadable" \
    key-file "$server_key" "$bad" "$dir/$kind.pub" public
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

#!/usr/bin/env bash
# The key tool end to end: a throwaway authority, a key it signs, the key texts and envelopes.
# (The script runs itself again, with --on-small-disks FOLDER in place of the source folder, in a
# mount namespace of its own, for the cases on small file systems.)
set -euo pipefail
build=$1
tool=$build/bin/quellmoor-keytool
# How long one run of the tool may take before the test ends it, which fails the test: each run
# takes a second at the most under the sanitizers on a busy machine (a refusal comes at once; the
# keys made here have 1024 bits), and only one that waits for good (on a named pipe, say) comes
# near this bound.
limit=${QM_WAIT_LIMIT:-20}
if [ "${2:-}" = --on-small-disks ]; then
  dir=$3
else
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
source "$(dirname "$0")/lib/unreadable_file.bash"

# run ARGS...: the tool with ARGS, standard input and output passed through. It must succeed and
# say nothing on standard error: library information is for debug level 3 and above.
run() {
  local err status=0
  err=$(mktemp "$dir/stderr.XXXXXX")
  timeout "$limit" "$tool" "$@" 2>"$err" || status=$?
  if [ "$status" != 0 ] || [ -s "$err" ]; then
    echo "$1: exit $status, standard error: $(cat "$err")" >&2
    exit 1
  fi
  rm -f "$err"
}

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

# On a full disk and on one mounted read-only, every command refuses with the file that failed
# and the reason, and leaves nothing behind: no file, no temporary, no folder it made. (Run in a
# mount namespace of its own, after the keys below are made: the mounts go with it.)
on_small_disks() {
  local full="$dir/full" read_only="$dir/read_only" key="$dir/keys/server.uk1" pass="$dir/keys/server.pass"
  mkdir "$full" "$read_only"
  mount -t tmpfs -o size=64k tmpfs "$full"
  mount -t tmpfs -o size=64k,ro tmpfs "$read_only"
  # (dd ends at the full disk, with its error.)
  dd if=/dev/zero of="$full/filler" bs=4k 2>/dev/null || true
  [ "$(df --output=avail "$full" | tail -1)" -eq 0 ] || { echo "$full is not full"; exit 1; }
  expect_refused "unable to write $full/server.key: No space left on device" \
    key-file "$key" "$pass" "$full/server.key"
  expect_refused "unable to write $full/server.pub: No space left on device" \
    key-file "$key" "$pass" "$full/server.pub" public
  expect_refused "unable to write $full/auth/authority.uk1: No space left on device" \
    make-authority "$full/auth" test-authority 1024
  expect_refused "unable to write $full/keys/client.uk1: No space left on device" \
    make-key "$full/keys" client test-client "$dir/auth" 1024
  [ "$(ls -A "$full")" = filler ] || { echo "left on the full disk: $(ls -A "$full")"; exit 1; }
  # A directory that cannot be written is refused before the key is made.
  expect_refused "unable to make $read_only/server.key: Read-only file system" \
    key-file "$key" "$pass" "$read_only/server.key"
  expect_refused "unable to make $read_only/authority.uk1: Read-only file system" \
    make-authority "$read_only" test-authority 1024
  expect_refused "unable to make $read_only/keys: Read-only file system" \
    make-key "$read_only/keys" client test-client "$dir/auth" 1024
  [ -z "$(ls -A "$read_only")" ] || { echo "left on the read-only disk: $(ls -A "$read_only")"; exit 1; }
}

if [ "${2:-}" = --on-small-disks ]; then
  on_small_disks
  exit 0
fi

run make-authority "$dir/auth" test-authority 1024 >/dev/null
test -s "$dir/auth/authority.uk1"
test -s "$dir/auth/authority_private.uk1"
test "$(stat -c %a "$dir/auth/authority_private.pass")" = 600
test "$(wc -c < "$dir/auth/authority.pass")" = 9   # eight characters and a line feed

run make-key "$dir/keys" server test-server "$dir/auth" 1024 >/dev/null
# Every file that holds or opens a private key is its owner's alone, whatever the umask; the
# authority's public half is for all to read.
(umask 000 && run make-authority "$dir/auth.open" test-authority 1024 >/dev/null &&
  run make-key "$dir/keys.open" client test-client "$dir/auth.open" 1024 >/dev/null)
for file in auth/authority_private.uk1 auth/authority_private.pass keys/server.uk1 keys/server.pass \
  auth.open/authority_private.uk1 auth.open/authority_private.pass keys.open/client.uk1 \
  keys.open/client.pass; do
  mode=$(stat -c %a "$dir/$file")
  [ "$mode" = 600 ] || { echo "$file has mode $mode, not 600"; exit 1; }
done
for file in authority.uk1 authority.pass; do
  mode=$(stat -c %a "$dir/auth.open/$file")
  [ "$mode" = 644 ] || { echo "auth.open/$file has mode $mode, not 644"; exit 1; }
done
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

# The key files of the server role. The private one is its owner's alone whatever the umask, the
# public one for all to read.
(umask 000 && run key-file "$dir/keys/server.uk1" "$dir/keys/server.pass" "$dir/server.key")
head -1 "$dir/server.key" | grep -qx 'Vesk Private Key File'
mode=$(stat -c %a "$dir/server.key")
[ "$mode" = 600 ] || { echo "the private key file has mode $mode, not 600"; exit 1; }
(umask 077 && run key-file "$dir/keys/server.uk1" "$dir/keys/server.pass" "$dir/server.pub" public)
head -1 "$dir/server.pub" | grep -qx 'Vesk Public Key File'
mode=$(stat -c %a "$dir/server.pub")
[ "$mode" = 644 ] || { echo "the public key file has mode $mode, not 644"; exit 1; }
# Any name the file system takes will do, up to its longest (255 characters): the tool's
# temporary file is no longer than it.
mkdir "$dir/long"
for length in 249 255; do
  name=$(printf 'k%.0s' $(seq $((length - 4))))
  run key-file "$dir/keys/server.uk1" "$dir/keys/server.pass" "$dir/long/$name.key"
  head -1 "$dir/long/$name.key" | grep -qx 'Vesk Private Key File'
  run key-file "$dir/keys/server.uk1" "$dir/keys/server.pass" "$dir/long/$name.pub" public
  head -1 "$dir/long/$name.pub" | grep -qx 'Vesk Public Key File'
done
test "$(ls "$dir/long" | wc -l)" = 4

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
: > "$dir/empty.uk1"
printf '\n%s\n' "$(head -1 "$dir/keys/server.uk1")" > "$dir/blank_first_line.uk1"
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
$dir/empty.uk1|$server_pass|the key file is empty
$dir/blank_first_line.uk1|$server_pass|not an envelope: its first line is blank
CASES
# What an editor leaves after the envelope's text (blanks, a line end, blank lines) is no part of
# it: the key opens as it does from the file as written (the programs read it by the same rule).
printf '%s  \t\r\n\n' "$(head -1 "$dir/keys/server.uk1")" > "$dir/trailing_blanks.uk1"
trailing=$(run public-text "$dir/trailing_blanks.uk1" "$dir/keys/server.pass")
test "$trailing" = "$text"
# So for a pass file, by the same rule.
printf '%s \t\r\n\n' "$(head -1 "$dir/keys/server.pass")" > "$dir/trailing_blanks.pass"
trailing=$(run public-text "$dir/trailing_blanks.uk1" "$dir/trailing_blanks.pass")
test "$trailing" = "$text"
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
# (It states what ROLE, NAME and BITS may be.)
case "$help" in
  "usage: quellmoor-keytool make-authority DIR"*"quellmoor-keytool --help
ROLE is client or server; NAME holds no ':' and no line end; BITS is a whole number
from 1024 to 8192 (2048 when left out).") ;;
  *) echo "unexpected usage: $help"; exit 1 ;;
esac
# Every path under the test's folder with its mode, and for all but folders its size and time
# (a folder's change with a file made and removed again in it is no change), but the usage and
# refusal outputs.
snapshot() {
  find "$dir" \( -type d -printf '%p %m\n' \) -o \
    \( ! -name 'usage.*' ! -name 'refusal.*' -printf '%p %s %m %T@\n' \) | sort
}
: >"$dir/usage.out"
: >"$dir/usage.err"
usage_before=$(snapshot)
# expect_usage ARGS...: the usage on standard error alone, exit code 2, and nothing made or
# changed anywhere since usage_before was taken.
expect_usage() {
  local status=0
  timeout "$limit" "$tool" "$@" >"$dir/usage.out" 2>"$dir/usage.err" </dev/null || status=$?
  if [ "$status" != 2 ] || [ -s "$dir/usage.out" ] || [ "$(<"$dir/usage.err")" != "$help" ]; then
    echo "'$*': exit $status, stdout '$(<"$dir/usage.out")', stderr '$(<"$dir/usage.err")'"; exit 1
  fi
  [ "$(snapshot)" = "$usage_before" ] || { echo "'$*' made or changed files"; exit 1; }
}
for args in "" frobnicate "public-text $dir/keys/server.uk1" "make-key $dir/keys.usage"; do
  # (Split on purpose: each case is a whole command line.)
  # shellcheck disable=SC2086
  expect_usage $args
done
# Each command takes exactly its words: a word too many, a wrong word, a ROLE other than client
# or server (which would name files outside DIR), a NAME that would end its field of the key text
# or its line of a key file, a BITS that is no whole number from 1024 to 8192.
key="$dir/keys/server.uk1" pass="$dir/keys/server.pass"
expect_usage key-file "$key" "$pass" "$dir/new.key" publik
expect_usage key-file "$key" "$pass" "$dir/new.key" public public
expect_usage key-file "$key" "$pass" "$dir/new.key" ""
expect_usage public-text "$key" "$pass" extra
expect_usage private-text "$key" "$pass" extra
expect_usage envelope "$pass" extra
expect_usage --help extra
expect_usage -h -h
expect_usage make-authority "$dir/new.auth" name 1024 extra
expect_usage make-key "$dir/new.keys" client name "$dir/auth" 1024 extra
# An empty DIR would be the top of the file system, an empty OUT names no file.
at_the_top=$(ls -d /authority* /client.* 2>/dev/null || true)
expect_usage make-authority ""
expect_usage make-authority "" name 1024
expect_usage make-key "" client name "$dir/auth" 1024
expect_usage key-file "$key" "$pass" ""
expect_usage key-file "$key" "$pass" "" public
[ "$(ls -d /authority* /client.* 2>/dev/null || true)" = "$at_the_top" ] || { echo "files made at the top"; exit 1; }
for role in ../escape ../keys/server authority Client; do
  expect_usage make-key "$dir/new.keys" "$role" name "$dir/auth" 1024
done
for name in a:b "$(printf 'a\nb')"; do
  expect_usage make-authority "$dir/new.auth" "$name" 1024
  expect_usage make-key "$dir/new.keys" server "$name" "$dir/auth" 1024
done
for bits in abc -5 99999999999 4294968320 1023 8193 "" +1024; do
  expect_usage make-authority "$dir/new.auth" name "$bits"
  expect_usage make-key "$dir/new.keys" server name "$dir/auth" "$bits"
done

# make-authority never replaces an authority: when any of its four files is there (a link to
# nothing too), it is named and nothing is changed: an authority lost is every key it signed lost.
# make-key alike for a key pair.
cp -r "$dir/auth" "$dir/auth.kept"
expect_refused "$dir/auth/authority.uk1 exists already; nothing was written" \
  make-authority "$dir/auth" other-authority 1024
for file in authority.uk1 authority.pass authority_private.uk1 authority_private.pass; do
  cmp "$dir/auth/$file" "$dir/auth.kept/$file"
  test "$(stat -c %a "$dir/auth/$file")" = "$(stat -c %a "$dir/auth.kept/$file")"
  one="$dir/auth.only.$file"
  mkdir "$one"
  cp -p "$dir/auth/$file" "$one/"
  expect_refused "$one/$file exists already; nothing was written" make-authority "$one" other 1024
  test "$(ls -A "$one")" = "$file" && cmp "$one/$file" "$dir/auth/$file"
  ln -s "$dir/nowhere" "$one/link.$file"
  mv "$one/link.$file" "$one/$file"
  expect_refused "$one/$file exists already; nothing was written" make-authority "$one" other 1024
  test "$(ls -A "$one")" = "$file" && test ! -e "$dir/nowhere"
done
cp -r "$dir/keys" "$dir/keys.kept"
for file in server.uk1 server.pass; do
  one="$dir/keys.only.$file"
  mkdir "$one"
  cp -p "$dir/keys/$file" "$one/"
  expect_refused "$one/$file exists already; nothing was written" \
    make-key "$one" server other "$dir/auth" 1024
  test "$(ls -A "$one")" = "$file" && cmp "$one/$file" "$dir/keys/$file"
done
expect_refused "$dir/keys/server.uk1 exists already; nothing was written" \
  make-key "$dir/keys" server other "$dir/auth" 1024
cmp "$dir/keys/server.uk1" "$dir/keys.kept/server.uk1" && cmp "$dir/keys/server.pass" "$dir/keys.kept/server.pass"
# The other role beside it is made.
run make-key "$dir/keys" client test-client "$dir/auth" 1024 >/dev/null
test "$(stat -c %a "$dir/keys/client.uk1")" = 600

# key-file names an OUT it cannot write, and the reason; it leaves nothing behind. An OUT that is
# there already, whatever it is (a file, another user's file through a link, a link that leads
# nowhere, a folder), is refused and left as it is: nothing is written through a link, nor made
# at its end.
printf "another user's file\n" >"$dir/other_users_file"
ln -s "$dir/other_users_file" "$dir/link_to_other"
ln -s "$dir/nowhere" "$dir/link_to_nowhere"
before=$(snapshot)
while IFS='|' read -r out reason; do
  expect_refused "$reason" key-file "$key" "$pass" "$out"
  expect_refused "$reason" key-file "$key" "$pass" "$out" public
done <<CASES
$dir/no_such_folder/server.key|unable to make $dir/no_such_folder/server.key: No such file or directory
$dir/keys/server.uk1/server.key|unable to make $dir/keys/server.uk1/server.key: Not a directory
$dir/keys|$dir/keys exists already; nothing was written
$dir/server.key|$dir/server.key exists already; nothing was written
$dir/other_users_file|$dir/other_users_file exists already; nothing was written
$dir/link_to_other|$dir/link_to_other exists already; nothing was written
$dir/link_to_nowhere|$dir/link_to_nowhere exists already; nothing was written
CASES
[ "$(snapshot)" = "$before" ] || { echo "a key file that could not be written left files or changed some"; exit 1; }
test "$(cat "$dir/other_users_file")" = "another user's file" && test ! -e "$dir/nowhere"

# make-key and make-authority look at DIR before the key is made, and refuse at once a DIR that
# is no folder or cannot be made, with the reason: an 8192-bit key takes seconds to make. (At
# once is counted in the time the tool spends on a processor, which a busy machine does not
# stretch.)
printf 'a file\n' >"$dir/a_file"
: >"$dir/refusal.out"
: >"$dir/refusal.time"
before=$(snapshot)
TIMEFORMAT='%3U %3S'
while IFS='|' read -r command reason; do
  status=0
  # (Split on purpose: each command is a whole command line.)
  # shellcheck disable=SC2086
  { time timeout "$limit" "$tool" $command >"$dir/refusal.out" 2>&1 </dev/null; } \
    2>"$dir/refusal.time" || status=$?
  if [ "$status" != 1 ] || [ "$(<"$dir/refusal.out")" != "quellmoor-keytool: $reason" ]; then
    echo "$command: exit $status, said '$(<"$dir/refusal.out")'; expected exit 1 and '$reason'"; exit 1
  fi
  took=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$dir/refusal.time")
  [ "$took" -lt 1000 ] || { echo "$command: refused after $took ms of processor time"; exit 1; }
done <<CASES
make-key $dir/no_such_folder/keys client test-client $dir/auth 8192|unable to make $dir/no_such_folder/keys: No such file or directory
make-authority $dir/no_such_folder/auth test-authority 8192|unable to make $dir/no_such_folder/auth: No such file or directory
make-key $dir/a_file client test-client $dir/auth 8192|unable to use $dir/a_file: Not a directory
make-authority $dir/a_file test-authority 8192|unable to use $dir/a_file: Not a directory
make-authority $dir/a_file/auth test-authority 8192|unable to use $dir/a_file/auth: Not a directory
CASES
[ "$(snapshot)" = "$before" ] || { echo "a refused DIR left files or changed some"; exit 1; }

# On a full disk and one that cannot be written (file systems of the test's own, which need the
# right to mount: root's, or a user namespace's).
namespace=(unshare --mount)
[ "$(id -u)" = 0 ] || namespace+=(--map-root-user)
if "${namespace[@]}" mount -t tmpfs -o size=4k tmpfs "$dir" 2>/dev/null; then
  "${namespace[@]}" bash "$0" "$build" --on-small-disks "$dir"
else
  echo "no right to mount a file system: the small disks' cases did not run" >&2
fi

# A key or pass file that cannot be read ends the tool with its error at once, whatever is in its
# place: nothing, a named pipe (no writer ever comes: the tool must not wait for one) or a
# directory. A tool that waits anyway is ended at the limit of a run and fails the test.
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

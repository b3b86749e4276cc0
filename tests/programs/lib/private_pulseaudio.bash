# A PulseAudio server of the test's own (sourced after client_run.bash): private runtime
# directory under $scratch, no autospawn, one null sink at 44100 Hz s16le stereo as the default
# sink; libpulse and ALSA's default device (the pulse plugin) reach it through the environment.
# parec records the sink's monitor. Both processes end with the test, and each ends by itself
# after $pulse_lifetime seconds should the test be killed before its exit trap runs.

pulse_lifetime=300

pulse_pids=()

start_private_pulseaudio() {
  local dir="$scratch/pulse"
  mkdir -p "$dir/runtime" "$dir/home"
  chmod 700 "$dir/runtime"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse"
  export PULSE_STATE_PATH="$dir/state" PULSE_CLIENTCONFIG="$dir/client.conf"
  export PULSE_COOKIE="$dir/cookie" PULSE_SERVER="unix:$dir/runtime/native"
  HOME="$dir/home" timeout "$pulse_lifetime" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --system=no \
    --disable-shm=yes --log-target=stderr \
    -L "module-native-protocol-unix socket=$dir/runtime/native auth-anonymous=1" \
    -L "module-null-sink sink_name=qmsink rate=44100 format=s16le channels=2" \
    2>"$dir/pulseaudio.log" &
  pulse_pids+=("$!")
  wait_until pactl info >/dev/null 2>&1 && return 0
  fail "private PulseAudio did not start: $(cat "$dir/pulseaudio.log")"
}

# start_recording FILE: records the sink's monitor (raw s16le stereo) until the test ends.
start_recording() {
  timeout "$pulse_lifetime" parec -d qmsink.monitor --format=s16le --rate=44100 --channels=2 --raw --latency-msec=20 >"$1" &
  pulse_pids+=("$!")
  wait_until test -s "$1" && return 0
  fail "parec records nothing"
}

# The PulseAudio process itself (the child of its timeout wrapper), empty when there is none.
pulseaudio_process() {
  local wrapper=${pulse_pids[0]:-}
  [ -n "$wrapper" ] || return 0
  cat "/proc/$wrapper/task/$wrapper/children" 2>/dev/null | awk '{print $1}'
}

# A server that is there but answers nothing: freeze_private_pulseaudio stops it (SIGSTOP) and
# returns once the system says it is stopped; thaw_private_pulseaudio lets it go on. The stop
# below lets a frozen server go on first.
frozen_pulse=
freeze_private_pulseaudio() {
  frozen_pulse=$(pulseaudio_process)
  [ -n "$frozen_pulse" ] || fail "no PulseAudio to freeze"
  kill -STOP "$frozen_pulse"
  pulse_stopped() { [ "$(awk '{print $3}' "/proc/$frozen_pulse/stat" 2>/dev/null)" = T ]; }
  wait_until pulse_stopped || fail "PulseAudio did not stop"
}
thaw_private_pulseaudio() {
  [ -z "$frozen_pulse" ] || kill -CONT "$frozen_pulse" 2>/dev/null || true
  frozen_pulse=
}

# make_ogg FILE CHANNELS SECONDS SYNTH...: a sox synth of that length, 44100 Hz, as Ogg Vorbis.
make_ogg() {
  local file=$1 channels=$2 seconds=$3
  shift 3
  sox -n -r 44100 -c "$channels" -b 16 "$file.wav" synth "$seconds" "$@" vol 0.4
  oggenc -Q -o "$file" "$file.wav"
  rm -f "$file.wav"
}

# Recorders first, then the server; whatever does not end within two seconds is killed.
stop_private_pulseaudio() {
  local i pid
  thaw_private_pulseaudio
  for ((i = ${#pulse_pids[@]} - 1; i >= 0; i--)); do
    pid=${pulse_pids[i]}
    kill "$pid" 2>/dev/null || continue
    for _ in $(seq 1 40); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  pulse_pids=()
}

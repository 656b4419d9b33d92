#!/usr/bin/env bash
# Runs a command with a sound server of its own: PulseAudio on a null sink (it plays in real
# time into nothing), in a private runtime folder, reached through PULSE_SERVER, and ended by
# its process id when the command has ended. GStreamer's pulsesink plays through it.
set -u
dir=$(mktemp -d /tmp/pelvan-sound-XXXXXX)
chmod 700 "$dir"
cleanup() {
  [ -z "${server:-}" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT
# No user configuration, no D-Bus, no other modules: only the null sink and the socket.
HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config pulseaudio --daemonize=no -n \
  --exit-idle-time=-1 --disallow-module-loading=no --use-pid-file=no --log-target=file:"$dir/log" \
  --load="module-null-sink sink_name=pelvan_null" \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" </dev/null >/dev/null 2>&1 &
server=$!
export PULSE_SERVER=unix:$dir/native
# A generous bound: a loaded machine can take seconds to start it.
for _ in $(seq 600); do
  pactl info >/dev/null 2>&1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-sound.sh: the sound server did not come up; not running $1" >&2
  cat "$dir/log" >&2 2>/dev/null
  exit 1
fi
"$@"

#!/usr/bin/env bash
# Starts the viewer on the test's display, closes its dataset choice with Escape as a user
# would, and expects the program to end with exit code 0.
set -u
viewer="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# The per-user settings of this run stay in a folder of its own.
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

"$viewer" > "$home/viewer.log" 2>&1 &
pid=$!
# A plain search, asked again until the dialog shows: xdotool's own --sync stops with BadWindow when
# a window of another test goes away while it is being inspected.
window=""
for i in $(seq 1 1200); do
  window="$(xdotool search --onlyvisible --name '^Please select a dataset$' 2> /dev/null | head -n 1)"
  [ -n "$window" ] && break
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the dataset choice did not appear"; kill "$pid" 2> /dev/null; wait "$pid"
  cat "$home/viewer.log"; exit 1
fi
# Straight to the dialog's window: other tests may own the display's focus meanwhile. On a busy
# machine the window can be mapped before the dialog takes keys, so the key is sent again each
# second until the viewer has gone (a key for a window that is gone is ignored).
for i in $(seq 1 600); do
  if [ $((i % 10)) -eq 1 ]; then xdotool key --window "$window" Escape 2> /dev/null; fi
  kill -0 "$pid" 2> /dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2> /dev/null; then
  echo "the viewer did not end after the choice was closed"; kill "$pid"; wait "$pid"
  cat "$home/viewer.log"; exit 1
fi
wait "$pid"
code=$?
echo "viewer exit code: $code"
# The viewer's own words say why it ended as it did.
if [ "$code" -ne 0 ]; then cat "$home/viewer.log"; fi
exit "$code"

#!/usr/bin/env bash
# Runs a test program on a virtual display of its own. Xvfb picks a free display number
# itself (-displayfd), so runs in parallel never collide; it stops when the program ends.
set -uo pipefail
work="$(mktemp -d)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/log" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 1200); do  # a minute at most: Xvfb starts slowly on a busy machine
  [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
display="$(head -n1 "$work/display" 2>/dev/null)"
if [ -z "$display" ]; then
  echo "run-on-virtual-display: Xvfb did not start" >&2
  cat "$work/log" >&2
  exit 1
fi
DISPLAY=":$display" "$@"

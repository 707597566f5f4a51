#!/bin/sh
# Counts how often the viewer wakes while it waits for a key: its context switches (voluntary and
# involuntary, from /proc) over ten seconds at each kind of prompt and at a notice, all in one window
# of time beside yardsticks that sleep in read() until a key comes (a program that writes once, and
# less when it is installed). Each runs in its own detached 80x25 tmux session.
# Prints the figures; exits 1 when the viewer wakes more often than the yardsticks, 2 when it cannot
# measure.
#
# usage: scripts/idle_wakeups.sh [path/to/quorin] [seconds]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/build/quorin}
seconds=${2:-10}

command -v tmux >/dev/null 2>&1 || { echo "idle_wakeups: tmux is not installed" >&2; exit 2; }
[ -x "$binary" ] || { echo "idle_wakeups: no viewer at $binary (build it first)" >&2; exit 2; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
demo=$(dirname "$binary")/demo/AUTO.SJT
[ -r "$demo" ] || { echo "idle_wakeups: no demo subject at $demo (build it first)" >&2; exit 2; }

socket=quorin-wakeups-$$
work=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

tm() { tmux -u -L "$socket" -f /dev/null "$@"; }

# start NAME FOLDER COMMAND: a session running COMMAND (exec'd, so the pane's process is the program).
start() {
    mkdir -p "$work/$1"
    [ -z "$2" ] || cp "$2" "$work/$1/AUTO.SJT"
    tm new-session -d -s "$1" -x 80 -y 25 -c "$work/$1" "$3"
}

# await NAME TEXT: until the session's screen shows TEXT.
await() {
    tries=0
    until tm capture-pane -p -t "$1" 2>/dev/null | grep -qF "$2"; do
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || { echo "idle_wakeups: $1 never showed \"$2\"" >&2; exit 2; }
        sleep 0.05
    done
}

keys() { tm send-keys -t "$@"; }

viewer="exec '$binary'"
start subject-prompt "" "$viewer"
start drive-prompt "" "$viewer"
start notice "" "$viewer"
start response-prompt "$demo" "$viewer"
start page-number-prompt "$demo" "$viewer"
printf 'A page of text.\n' > "$work/page.txt"
start one-write "" "exec sh -c 'printf \"waiting for a key\"; exec head -c 1 >/dev/null'"
yardsticks="one-write"
if command -v less >/dev/null 2>&1; then
    start less "" "exec less '$work/page.txt'"
    yardsticks="$yardsticks less"
fi

await subject-prompt "Enter subject name"
await drive-prompt "Enter subject name"
keys drive-prompt F1
await drive-prompt "DRIVE letter"
await notice "Enter subject name"
keys notice -l NOPE
keys notice Enter
await notice "NOT FOUND"
await response-prompt "[F10]-Quit"
await page-number-prompt "[F10]-Quit"
keys page-number-prompt F4
await page-number-prompt "PAGE:"
await one-write "waiting for a key"
case " $yardsticks " in *" less "*) await less "A page of text." ;; esac
viewers="subject-prompt drive-prompt response-prompt page-number-prompt notice"
sleep 1  # past the last frame

pid_of() { tm display -p -t "$1" '#{pane_pid}'; }

# Context switches of every thread of a process so far.
switches() {
    total=0
    for status in /proc/"$1"/task/*/status; do
        n=$(awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ { sum += $2 } END { print sum + 0 }' "$status")
        total=$((total + n))
    done
    echo "$total"
}

names="$viewers $yardsticks"
for name in $names; do
    pid=$(pid_of "$name")
    eval "pid_$(echo "$name" | tr - _)=$pid"
    eval "start_$(echo "$name" | tr - _)=$(switches "$pid")"
done
start_wall=$(date +%s%N)
sleep "$seconds"
end_wall=$(date +%s%N)
wall=$(awk -v ns=$((end_wall - start_wall)) 'BEGIN { printf "%.1f", ns / 1e9 }')

echo "idle wake-ups in $wall s (context switches, voluntary and involuntary; target: none beyond the yardsticks)"
worst_viewer=0
worst_yardstick=0
for name in $names; do
    key=$(echo "$name" | tr - _)
    eval "pid=\$pid_$key; before=\$start_$key"
    kill -0 "$pid" 2>/dev/null || { echo "idle_wakeups: $name ended during the measurement" >&2; exit 2; }
    count=$(( $(switches "$pid") - before ))
    case " $viewers " in
        *" $name "*) label="viewer at the $(echo "$name" | tr - ' ')"
                     [ "$count" -le "$worst_viewer" ] || worst_viewer=$count ;;
        *) label="yardstick: $(echo "$name" | tr - ' ')"
           [ "$count" -le "$worst_yardstick" ] || worst_yardstick=$count ;;
    esac
    awk -v label="$label" -v n="$count" -v s="$wall" 'BEGIN { printf "  %-36s %6d  (%.1f a second)\n", label, n, n / s }'
done
[ "$worst_viewer" -le "$worst_yardstick" ]

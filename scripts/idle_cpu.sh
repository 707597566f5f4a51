#!/bin/sh
# Measures how much processor time the viewer uses while it waits at the subject prompt: it runs
# inside a detached 80x25 tmux pane for about ten seconds and its CPU time is read from /proc.
# Prints the figure; exits 1 above the target of 0.1% of one core, 2 when it cannot measure.
#
# usage: scripts/idle_cpu.sh [path/to/quorin] [seconds]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/build/quorin}
seconds=${2:-10}
target_percent=0.1

command -v tmux >/dev/null 2>&1 || { echo "idle_cpu: tmux is not installed" >&2; exit 2; }
[ -x "$binary" ] || { echo "idle_cpu: no viewer at $binary (build it first)" >&2; exit 2; }
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")

socket=quorin-idle-$$
folder=$(mktemp -d)
cleanup() {
    tmux -L "$socket" kill-server 2>/dev/null || true
    rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
    rm -rf "$folder"
}
trap cleanup EXIT INT TERM

# An empty folder: no AUTO subject, so the viewer waits at the title screen's prompt.
tmux -u -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$folder" "exec '$binary'"

tries=0
until tmux -L "$socket" capture-pane -p 2>/dev/null | grep -q "Enter subject name"; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || { echo "idle_cpu: the viewer never showed its prompt" >&2; exit 2; }
    sleep 0.05
done
pid=$(tmux -L "$socket" display -p '#{pane_pid}')
sleep 1  # past start-up

# Nanoseconds on the processor: schedstat when the kernel keeps it, else utime + stime from stat.
cpu_ns() {
    if [ -r "/proc/$pid/schedstat" ]; then
        cut -d' ' -f1 "/proc/$pid/schedstat"
    else
        # Fields 14 and 15 of stat, counted after the ")" that closes the command name.
        ticks=$(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }')
        echo $((ticks * 1000000000 / $(getconf CLK_TCK)))
    fi
}

start_cpu=$(cpu_ns)
start_wall=$(date +%s%N)
sleep "$seconds"
end_cpu=$(cpu_ns)
end_wall=$(date +%s%N)
kill -0 "$pid" 2>/dev/null || { echo "idle_cpu: the viewer ended during the measurement" >&2; exit 2; }

awk -v cpu=$((end_cpu - start_cpu)) -v wall=$((end_wall - start_wall)) -v target="$target_percent" 'BEGIN {
    percent = 100 * cpu / wall
    printf "idle CPU: %.4f%% of one core (%.1f ms in %.1f s; target at most %s%%)\n", percent, cpu / 1e6, wall / 1e9, target
    exit percent > target ? 1 : 0
}'

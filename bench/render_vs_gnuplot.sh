#!/usr/bin/env bash
# Whole processes side by side: quorvan-render drawing all eleven pages from a
# simulated logger, and gnuplot (pngcairo) drawing one comparable 792 x 632
# chart. Prints both times and their ratio (goal: at most 1.0).
#
#   bench/render_vs_gnuplot.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/quorvan-render and bin/quorvan-sim (default build/release).
# The simulator answers on QUORVAN_BENCH_ADDRESS (loopback, default 127.0.0.140).
# Installs gnuplot-nox and hyperfine when missing; without hyperfine it times
# the two alternately itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
runs=${2:-30}
address=${QUORVAN_BENCH_ADDRESS:-127.0.0.140}
case "$address" in 127.*) ;; *) echo "QUORVAN_BENCH_ADDRESS must be a loopback address" >&2; exit 2 ;; esac

need=()
command -v gnuplot >/dev/null || need+=(gnuplot-nox)
command -v hyperfine >/dev/null || need+=(hyperfine)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null ||
    echo "could not install ${need[*]}" >&2
fi
command -v gnuplot >/dev/null || { echo "gnuplot is needed" >&2; exit 1; }

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A logger whose clock stands still, so every run draws the same pages.
"$build/bin/quorvan-sim" --listen "$address" --clock "2025-06-15 13:30" --speed 0 --duration 900 >/dev/null &
sim_pid=$!
sleep 0.3

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work"
render=("$build/bin/quorvan-render" --logger "$address" --all --out-dir "$work/pages")
plot=(gnuplot -e "outfile='$work/chart.png'" "$here/chart.gnuplot")
"${render[@]}" || { echo "quorvan-render failed" >&2; exit 1; }
"${plot[@]}" || { echo "gnuplot failed" >&2; exit 1; }
echo "pages: $(ls "$work/pages" | wc -l), $(du -sk "$work/pages" | cut -f1) KiB; chart: $(du -k "$work/chart.png" | cut -f1) KiB"

quote() { printf '%q ' "$@"; }
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
    -n "quorvan-render --all (11 pages)" "$(quote "${render[@]}")" \
    -n "gnuplot pngcairo (1 chart)" "$(quote "${plot[@]}")"
  # mean and median of each, in seconds
  mapfile -t means < <(tail -n +2 "$work/times.csv" | awk -F, '{print $2, $4}')
  read -r render_mean render_median <<<"${means[0]}"
  read -r plot_mean plot_median <<<"${means[1]}"
else
  ms() { local s e; s=$(date +%s%N); "$@" >/dev/null 2>&1; e=$(date +%s%N); echo $(((e - s) / 1000)); }
  : >"$work/r"; : >"$work/p"
  for _ in $(seq "$runs"); do ms "${render[@]}" >>"$work/r"; ms "${plot[@]}" >>"$work/p"; done
  stats() { sort -n "$1" | awk '{v[NR]=$1; s+=$1} END {printf "%.6f %.6f", s/NR/1e6, v[int((NR+1)/2)]/1e6}'; }
  read -r render_mean render_median <<<"$(stats "$work/r")"
  read -r plot_mean plot_median <<<"$(stats "$work/p")"
fi
awk -v rm="$render_mean" -v rd="$render_median" -v pm="$plot_mean" -v pd="$plot_median" 'BEGIN {
  printf "quorvan-render, 11 pages: mean %6.1f ms, median %6.1f ms\n", rm * 1000, rd * 1000
  printf "gnuplot, 1 chart:         mean %6.1f ms, median %6.1f ms\n", pm * 1000, pd * 1000
  printf "ratio (render / gnuplot): mean %.2f, median %.2f\n", rm / pm, rd / pd
}'

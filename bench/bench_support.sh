# Shared start of the side-by-side scripts (sourced): the build folder and the tool in it,
# the commands a script needs, a scratch folder removed at exit, and the benchmark corpus.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# bench_build DIR: the build folder as an absolute path in $build, the tool in $tool.
bench_build() {
  build=${1:-build}
  case "$build" in /*) ;; *) build="$here/$build" ;; esac
  tool="$build/tools/korvax6-lzh"
}

# bench_need_tool: fails unless korvax6-lzh is built.
bench_need_tool() {
  [ -x "$tool" ] || { echo "no $tool: build the korvax6-lzh target first" >&2; exit 2; }
}

# bench_need COMMAND...: fails naming the first command that is missing.
bench_need() {
  local t
  for t in "$@"; do command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 2; }; done
}

# bench_work: a scratch folder in $work, removed when the script ends.
bench_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# bench_corpus [DIR]: the benchmark corpus in $corpus: DIR when given, else one built in
# $work by ../shared/bench/corpus.sh.
bench_corpus() {
  corpus=${1:-}
  if [ -z "$corpus" ]; then
    corpus="$work/corpus"
    "$here/../shared/bench/corpus.sh" "$corpus" >/dev/null 2>&1
  fi
}

# shellcheck shell=bash disable=SC2034,SC2154
# Shared by fuzz/run and fuzz/smoke (sourced, not run; they set $root).

fuzz_targets=(program eval format frozen regex)

# libFuzzer flags per target: input size, dictionary, limits. The
# whole-program targets run qz in the fuzzer and end runaway inputs with an
# expansion budget (harness.cpp); libFuzzer's time limit is a last guard.
# Their runs leave memory allocated that the harness frees, which
# libFuzzer's per-input leak check would report: leaks are checked on
# replay (replay_one) instead.
fuzz_flags() { # target
  case $1 in
    program) echo "-max_len=4096 -timeout=30 -malloc_limit_mb=4300 -detect_leaks=0 -dict=$root/fuzz/qz.dict" ;;
    frozen) echo "-max_len=2048 -timeout=30 -malloc_limit_mb=4300 -detect_leaks=0" ;;
    eval | format | regex) echo "-max_len=512 -timeout=10" ;;
  esac
}

fault_pattern='ERROR: (Address|Leak)Sanitizer|runtime error:|internal error detected|INTERNAL ERROR|==qz-fuzz== finding'

# Runs one kept input through its target without libFuzzer, leak check
# included; prints why when that shows a fault, nothing otherwise.
replay_one() { # build target file
  local log status scratch
  # A run that qz ends with _exit (a stack overflow, say) leaves the
  # replay's scratch directory behind: keep it in one of our own.
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/qz-replay-XXXXXX") || return
  log=$(QZ_FUZZ_SCRATCH=$scratch QZ_FUZZ_TIME_MS=10000 timeout 60 "$1/replay_$2" "$3" 2>&1 >/dev/null)
  status=$?
  rm -rf "$scratch"
  if grep -q -E "$fault_pattern" <<<"$log"; then
    grep -m1 -E "$fault_pattern" <<<"$log"
  elif [ $status -eq 124 ]; then
    echo "still running after 60 s"
  elif [ $status -gt 128 ]; then
    echo "killed by signal $((status - 128))"
  fi
}

# What an input of the whole-program target must end within to be kept in
# fuzz/corpus: 20 times the fuzzing budget. The differential check runs the
# kept corpus through release builds, which have no budget, so an input
# that may run away has no place there.
keep_budget=(QZ_FUZZ_CALLS=10000 QZ_FUZZ_BYTES=$((5 << 20)) QZ_FUZZ_ALLOC=$((160 << 20)))

# Folds the inputs in DIR... into fuzz/corpus/TARGET as a set that keeps
# their coverage edges (libFuzzer's merge, counting edges alone, which keeps
# a few hundred inputs where counting features would keep thousands);
# inputs of the whole-program target that do not end within keep_budget are
# left out; regression inputs (regress-*) always stay. MERGED is scratch.
keep_corpus() { # build target merged dir...
  local build=$1 t=$2 merged=$3 staged=$3.in d f log status
  shift 3
  rm -rf "$merged" "$staged" "$merged.scratch"
  mkdir -p "$merged" "$staged" "$merged.scratch" || return
  for d in "$root/fuzz/corpus/$t" "$@"; do
    for f in "$d"/*; do
      [ -f "$f" ] || continue
      case $(basename "$f") in regress-*) continue ;; esac
      if [ "$t" = program ]; then
        log=$(env "${keep_budget[@]}" QZ_FUZZ_SCRATCH="$merged.scratch" \
          QZ_FUZZ_TIME_MS=10000 timeout 60 "$build/replay_$t" "$f" 2>&1 >/dev/null)
        status=$?
        if [ $status -eq 124 ] || grep -q "expansion budget spent" <<<"$log"; then
          continue
        fi
      fi
      cp "$f" "$staged/"
    done
  done
  # shellcheck disable=SC2046
  "$build/fuzz_$t" $(fuzz_flags "$t") -merge=1 -use_counters=0 -close_fd_mask=3 \
    "$merged" "$staged" >"$merged.log" 2>&1
  rm -rf "$staged" "$merged.scratch"
  [ -n "$(find "$merged" -type f | head -n 1)" ] || return
  find "$root/fuzz/corpus/$t" -type f ! -name 'regress-*' -delete
  cp "$merged"/* "$root/fuzz/corpus/$t/"
}

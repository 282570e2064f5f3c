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

# Folds the inputs in DIR... into fuzz/corpus/TARGET as a minimised set of
# small files, spread over the sizes (the smallest inputs alone cover
# little); regression inputs (regress-*) always stay. WORK is scratch space.
keep_corpus() { # build target work dir...
  local build=$1 t=$2 merged=$3 cap kept
  shift 3
  mkdir -p "$merged" || return
  # shellcheck disable=SC2046
  "$build/fuzz_$t" $(fuzz_flags "$t") -merge=1 -close_fd_mask=3 \
    "$merged" "$root/fuzz/corpus/$t" "$@" >"$merged.log" 2>&1
  case $t in program) cap=150 ;; *) cap=40 ;; esac
  kept=$(find "$merged" -type f -size -4k -printf '%s %p\n' | sort -n |
    awk -v cap=$cap '{ f[NR] = $2 } END {
      if (NR <= cap) for (i = 1; i <= NR; i++) print f[i]
      else for (i = 0; i < cap; i++) print f[int(i * (NR - 1) / (cap - 1)) + 1] }')
  [ -n "$kept" ] || return
  find "$root/fuzz/corpus/$t" -type f ! -name 'regress-*' -delete
  while read -r f; do cp "$f" "$root/fuzz/corpus/$t/"; done <<<"$kept"
}

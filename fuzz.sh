#!/usr/bin/env bash
# Fuzzing with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer,
# in a second build folder (build-fuzz) configured with clang.
#
#   ./fuzz.sh TARGET SECONDS  run one target for that long; new inputs go to
#                             build-fuzz/corpus/TARGET, findings (crash-*,
#                             timeout-*, oom-*) to build-fuzz/findings/TARGET
#   ./fuzz.sh TARGET FILE...  run the target once over the given inputs
#   ./fuzz.sh --replay        build every target and run each once over its
#                             committed corpus fuzz/corpus/TARGET (./test does)
#   ./fuzz.sh --list          name the targets
set -euo pipefail
cd "$(dirname "$0")"
. tools/packages.sh

BUILD=build-fuzz
# A smaller quarantine for freed memory, handed back to the system: a long
# run otherwise grows past a gigabyte without any leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64:allocator_release_to_os_interval_ms=2000}

usage() {
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}

targets() {
  local f
  for f in fuzz/*_fuzzer.cpp; do
    f=${f#fuzz/}
    echo "${f%_fuzzer.cpp}"
  done
}

build() {
  qv_install_test_packages
  mkdir -p "$BUILD"
  # Two runs started together build one after the other, never at once.
  (
    flock 9
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DQV_FUZZ=ON >/dev/null
    qv_build "$BUILD" "${1:-fuzz_targets}"
  ) 9>"$BUILD/.build-lock"
}

# Limits every run shares: an input slower than 25 s is a hang, one
# allocation above 512 MiB or a process above 2.5 GiB is running out of memory.
options() {
  local t=$1
  local len=65536
  case $t in
    encoded_word) len=4096 ;;
    charset|transfer|header|ini) len=16384 ;;
  esac
  echo "-timeout=25 -rss_limit_mb=2560 -malloc_limit_mb=512 -max_len=$len -print_final_stats=1"
  case $t in
    header|mail|encoded_word|mbox|dbx|thunderbird) echo "-dict=fuzz/mail.dict" ;;
  esac
}

replay() {
  build
  local t failed=0
  for t in $(targets); do
    local inputs=(fuzz/corpus/"$t"/*)
    [ -e "${inputs[0]}" ] || continue
    echo "fuzz corpus: $t (${#inputs[@]} inputs)"
    # shellcheck disable=SC2046
    if ! "$BUILD/fuzz/${t}_fuzzer" $(options "$t") -runs=1 "${inputs[@]}" >"$BUILD/replay-$t.log" 2>&1; then
      echo "FAILED: $t (see $BUILD/replay-$t.log)"
      tail -40 "$BUILD/replay-$t.log"
      failed=1
    fi
  done
  return $failed
}

[ $# -ge 1 ] || usage
case $1 in
  --list) targets ;;
  --replay) replay ;;
  -h|--help) usage ;;
  *)
    t=${1%_fuzzer}
    [ -f "fuzz/${t}_fuzzer.cpp" ] || { echo "no such target: $t (./fuzz.sh --list)"; exit 2; }
    [ $# -ge 2 ] || usage
    build "${t}_fuzzer"
    if [[ $2 =~ ^[0-9]+$ ]]; then
      mkdir -p "$BUILD/corpus/$t" "$BUILD/findings/$t" "fuzz/corpus/$t"
      # shellcheck disable=SC2046
      exec "$BUILD/fuzz/${t}_fuzzer" $(options "$t") -max_total_time="$2" \
           -artifact_prefix="$BUILD/findings/$t/" "$BUILD/corpus/$t" "fuzz/corpus/$t"
    fi
    shift
    # shellcheck disable=SC2046
    exec "$BUILD/fuzz/${t}_fuzzer" $(options "$t") "$@"
    ;;
esac

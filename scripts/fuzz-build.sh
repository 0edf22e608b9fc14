# Sourced by scripts/fuzz.sh and scripts/test-fuzz.sh: configures and builds the fuzz targets
# (tests/fuzz) with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in the
# folder $fuzz_build. Every source is instrumented for coverage; undefined behaviour ends the
# target as a crash does, so that libFuzzer keeps the input.
fuzz_flags="-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
fuzz_configure_and_build() {
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fuzz_build" -G Ninja -DZEL_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=None -DCMAKE_C_FLAGS="$fuzz_flags" -DCMAKE_CXX_FLAGS="$fuzz_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  cmake --build "$fuzz_build" -j"${ZEL_FUZZ_JOBS:-$(nproc)}" --target zel_fuzz_all
}
# The targets, by name (tests/fuzz/fuzz_NAME.cc).
fuzz_targets() {
  (cd "$root/tests/fuzz" && ls fuzz_*.cc) | sed -n 's/^fuzz_\(.*\)\.cc$/\1/p' | grep -vx check
}
# Longest input a target is given: traceroute's must pass its output limit.
fuzz_max_len() {
  case "$1" in
    traceroute_output) echo 40000 ;;
    *) echo 16384 ;;
  esac
}

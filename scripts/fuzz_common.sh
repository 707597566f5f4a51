# What the fuzz scripts share: the build, the targets, each target's options and its seeds. Sourced
# by scripts/fuzz.sh, scripts/fuzz_speed.sh and scripts/fuzz_campaign.sh from the repository's root.
fuzz_root=$(pwd)
fuzz_build=${FUZZ_BUILD:-build-fuzz}  # another build folder keeps a long campaign apart from changes
fuzz_targets=(viewer source sjt decoder)

# The fuzz targets (and the seed writer) built with clang and the address and UB sanitizers.
build_fuzz_targets() {
  CXX=${FUZZ_CXX:-clang++} cmake -S . -B "$fuzz_build" -DQUORIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$fuzz_build" -j "${JOBS:-$(nproc)}" --target "${fuzz_targets[@]/#/fuzz_}" make_seeds >/dev/null
}

# fuzz_options TARGET sets target_options to the libFuzzer options of that target: a run longer than
# -timeout seconds is a finding; -max_len is what the target reads of an input at most (fuzz_input.h),
# so longer ones would only waste mutations. The options name files by absolute paths.
fuzz_options() {
  case $1 in
    viewer) target_options=(-timeout=1 -dict="$fuzz_root/fuzz/viewer.dict") ;;
    source) target_options=(-timeout=1) ;;
    sjt) target_options=(-timeout=2 -max_len=8449) ;;
    decoder) target_options=(-timeout=1 -dict="$fuzz_root/fuzz/decoder.dict" -max_len=64) ;;
  esac
}
fuzz_common_options=(-rss_limit_mb=2048 -print_final_stats=1)
# A short allocation stack (where a freed block was made is still named, five calls deep) and a smaller
# quarantine of freed memory: less time in the sanitizer's allocator for targets that allocate
# as much as sjt's commands do, while a use after free within the last 32 MB freed is still caught.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=5:quarantine_size_mb=32}

# Seeds in FOLDER/TARGET: make_seeds' fixtures for the viewer; the examples' sources and the demo's
# subject file for the source and sjt targets (fuzz/fuzz_input.h has their layouts: byte 0 even for a
# source, odd for a subject file, which the sjt target gives a find pattern and a group of commands).
write_fuzz_seeds() {
  local folder=$1 target source file
  local demo=()
  [ -f build/demo/AUTO.SJT ] && demo=(build/demo/AUTO.SJT)
  for target in "${fuzz_targets[@]}"; do mkdir -p "$folder/$target"; done
  "$fuzz_build/fuzz/make_seeds" "$folder/viewer" "${demo[@]}"
  for target in source sjt; do
    for source in examples/*.sjs; do { printf '\000'; cat "$source"; } > "$folder/$target/$(basename "$source").seed"; done
  done
  for file in "${demo[@]}"; do
    { printf '\001'; cat "$file"; } > "$folder/source/$(basename "$file").file"
    for group in 0 1 2 3 4 5 6 7; do  # one of each group of commands, png drawing a listed page
      { printf "\\$(printf %o $((0x09 | group << 4)))\\005[A-Z]"; cat "$file"; } > "$folder/sjt/$(basename "$file").$group.file"
    done
    { printf '\377\005[A-Z]'; cat "$file"; } > "$folder/sjt/$(basename "$file").svg.file"
  done
}

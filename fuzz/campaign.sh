#!/usr/bin/env bash
# Fuzzes each target in turn on its committed corpus and its seeds, with its dictionary, then
# minimises what it found back into fuzz/corpus/<target>, and prints a row of the run log of
# fuzz/README.md for each target.
#
#   fuzz/campaign.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 300; without targets, every fuzz/<target>.cpp is run. Nothing is
# built here: the fuzzers are taken from $KESTROVA_FUZZ_BUILD/fuzz/fuzz-<target> (default
# build-fuzz, configured as fuzz/README.md shows). Run from anywhere inside the repository.
# One fuzzer runs at a time, under `nice -n 5`. Logs, the rows and any crash, leak, timeout or
# out-of-memory input are kept under fuzz-out/campaign-<UTC time>/ (or $KESTROVA_FUZZ_OUT).
set -euo pipefail

root=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$root"
build=${KESTROVA_FUZZ_BUILD:-build-fuzz}
seconds=${1:-300}
[ $# -gt 0 ] && shift
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: fuzz/campaign.sh [SECONDS_PER_TARGET] [TARGET...]" >&2
    exit 2
fi

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for source in fuzz/*.cpp; do
        name=$(basename "$source" .cpp)
        [ "$name" = ReplayMain ] || targets+=("$name")
    done
fi

# The dictionary of each target that reads a format of chunks, tags or markers (fuzz/dict/).
dictionary_of() {
    case $1 in
        PNGGraphic) echo png.dict ;;
        TIFFGraphic) echo tiff.dict ;;
        PSDGraphic) echo psd.dict ;;
        PSPGraphic) echo psp.dict ;;
        PCDGraphic) echo pcd.dict ;;
        EPSGraphic) echo eps.dict ;;
        BitmapFile) echo bmp.dict ;;
        Icon) echo ico.dict ;;
        JPEGImage) echo jpeg.dict ;;
        Facade) echo facade.dict ;;
        *) echo "" ;;
    esac
}

out=${KESTROVA_FUZZ_OUT:-fuzz-out/campaign-$(date -u +%Y%m%dT%H%M%SZ)}
mkdir -p "$out/artifacts" "$out/logs"
rows="$out/rows.md"
touch "$rows"
echo "fuzzers from $build/fuzz/, ${seconds} s per target; logs, rows and crash inputs in $out/"

# Undefined behaviour stops the fuzzer and leaves its input, like any other fault.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
for target in "${targets[@]}"; do
    fuzzer="$build/fuzz/fuzz-$target"
    if [ ! -x "$fuzzer" ]; then
        echo "$target: no $fuzzer (build it: cmake --build $build --target fuzz-$target)" >&2
        failed=1
        continue
    fi
    work="$scratch/$target"
    mkdir -p "$work/input" "$work/merged"
    [ -d "fuzz/corpus/$target" ] && cp -p "fuzz/corpus/$target"/. "$work/input/" -r
    [ -d "fuzz/seeds/$target" ] && cp -p "fuzz/seeds/$target"/. "$work/input/" -r

    options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048
             -artifact_prefix="$out/artifacts/$target-")
    dict=$(dictionary_of "$target")
    [ -n "$dict" ] && options+=(-dict="fuzz/dict/$dict")

    log="$out/logs/$target.log"
    echo "$target: fuzzing ${dict:+with $dict }for ${seconds} s"
    status=0
    /usr/bin/time -o "$work/cpu" -f '%U %S' nice -n 5 "$fuzzer" "${options[@]}" "$work/input" \
        >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || echo "$target: the fuzzer stopped with status $status: see $log and $out/artifacts/"

    # CPU time of the fuzzing process (user + system), not wall time.
    cpu_minutes=$(awk 'NR == FNR && NF == 2 { printf "%.2f", ($1 + $2) / 60 }' "$work/cpu" 2>/dev/null || true)
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)

    # Minimise: the seeds come first, so only inputs that reach beyond them are kept.
    # libFuzzer adds the inputs it keeps to the first folder, flat, named by their SHA-1.
    if [ -d "fuzz/seeds/$target" ]; then cp -p "fuzz/seeds/$target"/. "$work/merged/" -r; fi
    (cd "$work/merged" && find . -type f | sort) >"$work/before"
    if nice -n 5 "$fuzzer" -merge=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/$target-merge-" "$work/merged" "$work/input" \
        >"$out/logs/$target.merge.log" 2>&1; then
        rm -rf "fuzz/corpus/$target"
        mkdir -p "fuzz/corpus/$target"
        (cd "$work/merged" && find . -type f | sort) | comm -13 "$work/before" - |
            while read -r kept; do cp -p "$work/merged/$kept" "fuzz/corpus/$target/"; done
    else
        echo "$target: merging failed, fuzz/corpus/$target left as it was: see $out/logs/$target.merge.log" >&2
        failed=1
    fi
    files=$(find "fuzz/corpus/$target" -type f | wc -l)

    [ "$status" -eq 0 ] || executions="${executions:-?}, stopped (status $status)"
    row="| $target | ${cpu_minutes:-?} | ${executions:-?} | $(date -u +%Y-%m-%d) | $files |"
    echo "$row" | tee -a "$rows"
    rm -rf "$work"
done

echo
echo "Rows for the run log of fuzz/README.md (also in $rows):"
cat "$rows"
exit "$failed"

#!/usr/bin/env bash
# Names the tests of a ctest --repeat until-pass run that failed and were run
# again, one "retried: NAME (...)" line each, from ctest's output.
#   scripts/retried-tests.sh CTEST_OUTPUT...
set -euo pipefail
awk '
    match($0, /Test +#[0-9]+: [^ ]+ /) {
        name = substr($0, RSTART, RLENGTH)
        sub(/Test +#[0-9]+: /, "", name); sub(/ $/, "", name)
        passed = $0 ~ /\.\.\.\.* +Passed +[0-9.]+ sec/
        if (!(name in runs)) order[++count] = name
        runs[name]++
        last[name] = passed ? "passed" : "failed"
    }
    END {
        for (i = 1; i <= count; ++i) {
            name = order[i]
            if (runs[name] > 1) {
                printf "retried: %s (failed, then %s on run %d)\n", name, last[name], runs[name]
                ++retried
            }
        }
        if (!retried) print "retried: none"
    }' "$@"

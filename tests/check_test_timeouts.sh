#!/usr/bin/env bash
# Every CTest test of a build has its own time limit, so a test that hangs
# fails within it instead of using up the whole CI budget. Usage:
# check_test_timeouts.sh BUILD_FOLDER
set -euo pipefail
ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
missing = [t["name"] for t in tests
           if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0 for p in t.get("properties", []))]
if missing:
    print("Tests without a time limit (TIMEOUT):", " ".join(missing))
    sys.exit(1)
print(len(tests), "tests, each with a time limit")
'

#!/usr/bin/env bash
# Under the sanitizers only the tests that start the window toolkit run without ASan's
# strict_string_checks (tests/CMakeLists.txt says why): the client's program tests and the
# toolkit's, panels' and client's test programs. The key tool's and the test server's program
# tests, which parse key files and session scripts, the other program tests that start no window,
# the other folders' test programs and the fuzz targets keep the check. Read from CTest's own
# account of the tests; in a build without the sanitizers no test changes ASAN_OPTIONS.
# Args: <build dir> <source dir>.
set -euo pipefail
build_dir=$1
sanitized=0
grep -q '^QM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt" && sanitized=1
(cd "$build_dir" && ctest --show-only=json-v1) | python3 -c '
import json, os, sys

sanitized = sys.argv[1] == "1"
# (The test of the shared helpers starts a stand-in client through start_client: it counts
# with the tests that start one, though no sanitized program of its reads the option.)
relieved_programs = {"program.client_first_start", "program.client_no_home",
                     "program.client_soundpack_update", "program.installed_programs",
                     "program.program_test_verdicts"}
checked_programs = {"program.rpc_keytool", "program.testserver_keys", "program.testserver_script",
                    "program.utf8_ascii_table", "program.sanitizer_test_environments"}
relieved_folders = {"toolkit_tests", "panels_tests", "client_tests"}
checked_folders = {"foundation_tests", "net_tests", "sound_tests", "client_interface_tests"}

def relieved(test):
    for prop in test.get("properties", []):
        if prop["name"] in ("ENVIRONMENT", "ENVIRONMENT_MODIFICATION"):
            if any("strict_string_checks=0" in value for value in prop["value"]):
                return True
    return False

problems = []
seen = set()
for test in json.load(sys.stdin)["tests"]:
    name = test["name"]
    program = os.path.basename(test.get("command", [""])[0])
    if name in relieved_programs or program in relieved_folders:
        want = sanitized
    elif name in checked_programs or program in checked_folders or name.startswith("fuzz."):
        want = False
    else:
        continue
    seen.add(name if name.startswith("program.") else program)
    if relieved(test) != want:
        problems.append("%s (%s): %s strict_string_checks" %
                        (name, program, "runs without" if relieved(test) else "keeps"))
missing = (relieved_programs | checked_programs | relieved_folders | checked_folders) - seen
if missing:
    problems.append("not among the tests: " + ", ".join(sorted(missing)))
for problem in problems:
    print("FAIL: " + problem, file=sys.stderr)
sys.exit(1 if problems else 0)
' "$sanitized"
echo ok

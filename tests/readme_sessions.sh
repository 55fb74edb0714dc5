#!/usr/bin/env bash
# Replays the README's sessions on the media of the demo. Every block of indented lines that
# follows a line "<!-- session -->" is a session: lines beginning "$ " are commands, the lines
# up to the next command what they print (standard output and standard error, as a terminal
# shows them). Each session runs in a fresh copy of the folder scripts/demo.sh leaves, in one
# shell, with the built programs first on the PATH; what it prints must be what the README shows,
# byte for byte (blank lines at the end of a block aside).
# A session on real media nobody here made, "<!-- session with FILE... -->", gets those files
# copied beside the demo's, found by name below the folder MZ_REAL_MEDIA names (no folder is
# looked in unless it is named); where one is not at hand the session is skipped with a
# message, and the run does not fail for it.
# usage: readme_sessions.sh BUILD_DIR SOURCE_DIR
set -u
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
export LC_ALL=C PATH="$build:$PATH"
real_media=${MZ_REAL_MEDIA:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mz-readme.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' HUP INT TERM

if ! bash "$source/scripts/demo.sh" "$build" "$scratch/demo" >"$scratch/demo.log" 2>&1; then
  cat "$scratch/demo.log"
  echo "scripts/demo.sh failed"
  exit 1
fi

# The sessions, each as session-N.txt without its indent and without blank lines at its end.
awk -v dir="$scratch" '
  function finish() {
    if (!open) return
    while (count > 0 && lines[count] == "") count--
    file = dir "/session-" sessions ".txt"
    for (i = 1; i <= count; i++) print lines[i] > file
    close(file)
    open = 0
  }
  /^<!-- session( with [^ >][^>]*)? -->$/ {
    finish(); sessions++; open = 1; started = 0; count = 0
    needs = $0; sub(/^<!-- session( with )?/, "", needs); sub(/ ?-->$/, "", needs)
    print needs > (dir "/session-" sessions ".needs")
    next
  }
  open && /^    / { started = 1; lines[++count] = substr($0, 5); next }
  open && /^$/ { if (started) lines[++count] = ""; next }
  open { finish() }
  END { finish(); print sessions + 0 > (dir "/count") }
' "$source/README.md"
sessions=$(cat "$scratch/count")
if [ "$sessions" -eq 0 ]; then
  echo "README.md marks no session"
  exit 1
fi

# A shell script that prints each command as the README shows it, then runs it. The status of
# one command is handed on to the next, so that "echo $?" shows it.
replay_script() {
  echo 'exec 2>&1'
  echo 'status=0'
  while IFS= read -r line; do
    case $line in
      '$ '*)
        printf "cat <<'MZ_SESSION_LINE'\n%s\nMZ_SESSION_LINE\n" "$line"
        printf '(exit $status); %s\nstatus=$?\n' "${line#\$ }"
        ;;
    esac
  done < "$1"
}

# The real media file NAME, found below real_media; nothing when it is not at hand.
real_file() {
  [ -n "$real_media" ] && [ -d "$real_media" ] && find "$real_media" -type f -name "$1" -print -quit
}

failures=0
skipped=
for n in $(seq 1 "$sessions"); do
  session=$scratch/session-$n.txt
  work=$scratch/run-$n
  cp -R "$scratch/demo" "$work"
  missing=
  for name in $(cat "$scratch/session-$n.needs"); do
    found=$(real_file "$name")
    if [ -n "$found" ]; then
      cp "$found" "$work/$name"
    else
      missing="$missing $name"
    fi
  done
  if [ -n "$missing" ]; then
    echo "session $n, beginning \"$(head -1 "$session")\", skipped:$missing" \
      "not at hand${real_media:+ in $real_media}${real_media:- (MZ_REAL_MEDIA names no folder)}"
    skipped="$skipped $n"
    continue
  fi
  replay_script "$session" > "$scratch/replay-$n.sh"
  (cd "$work" && bash "$scratch/replay-$n.sh") > "$scratch/actual-$n.txt"
  # Blank lines at the end are not part of an indented block.
  awk '{ lines[NR] = $0 } END { n = NR; while (n > 0 && lines[n] == "") n--; for (i = 1; i <= n; i++) print lines[i] }' \
    "$scratch/actual-$n.txt" > "$scratch/actual-$n.trimmed"
  if ! cmp -s "$session" "$scratch/actual-$n.trimmed"; then
    echo "session $n, beginning \"$(head -1 "$session")\", prints otherwise (- README, + replay):"
    diff -u "$session" "$scratch/actual-$n.trimmed" | tail -n +3
    failures=$((failures + 1))
  fi
done
skips=$(echo $skipped | wc -w)
[ $failures -eq 0 ] && echo "$((sessions - skips)) README sessions replayed as printed${skipped:+, $skips skipped (sessions$skipped)}"
[ $failures -eq 0 ]

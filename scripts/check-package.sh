#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package (scripts/package.sh) and checks it without installing it:
# its files, its Depends, its licence files, its desktop entry and metainfo, and that the unpacked program,
# started with a fresh HOME, writes its settings under that HOME and nowhere else.
# Closes with "package: N passed, N failed".
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/deps.sh" desktop-file-utils appstream || exit 1

# The build shows on stderr; the last line of its output names the package. (tee to a file of
# our own: reopening /dev/stderr would truncate a log file that stderr points at.)
work="$(mktemp -d /tmp/iovantor-package.XXXXXX)"
trap 'rm -rf "$work"' EXIT
built="$work/package.out"
{ "$root/scripts/package.sh" | tee "$built"; } >&2
deb="$(tail -n 1 "$built")"
[ -f "$deb" ] || { echo "check-package: scripts/package.sh made no package"; echo "package: 0 passed, 1 failed"; exit 1; }
echo "Checking $deb"

passed=0
failed=0
check() { # name, then the command that must succeed
  local name="$1"
  shift
  if "$@"; then
    echo "PASS $name"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
}

contents() {
  local listing want ok=0
  listing="$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
  for want in /usr/bin/iovantor /usr/bin/iovantor-cli /usr/bin/iovantor-boardsim \
      /usr/share/applications/iovantor.desktop \
      /usr/share/icons/hicolor/48x48/apps/iovantor.png \
      /usr/share/icons/hicolor/256x256/apps/iovantor.png \
      /usr/share/icons/hicolor/scalable/apps/iovantor.svg \
      /usr/share/metainfo/invalid.keldan.iovantor.metainfo.xml \
      /usr/share/doc/iovantor/copyright \
      /usr/share/man/man1/iovantor.1.gz /usr/share/man/man1/iovantor-cli.1.gz \
      /usr/share/man/man1/iovantor-boardsim.1.gz; do
    grep -qxF "$want" <<<"$listing" || { echo "  missing $want"; ok=1; }
  done
  # Nothing of the build tree or the tests travels with the program.
  if grep -E '/(boardsim|iniset|tst_[^/]*|bench_[^/]*)$|\.INI$' <<<"$listing"; then ok=1; fi
  return $ok
}

depends() {
  local line
  line="$(dpkg-deb -f "$deb" Depends)"
  echo "  Depends: $line"
  grep -qE '(^|, )libqt6widgets6( |,|$)' <<<"$line" && grep -qE '(^|, )libqt6serialport6( |,|$)' <<<"$line" \
    && grep -qE '(^|, )libqcustomplot[^ ,]*-qt6( |,|$)' <<<"$line"
}

unpacked="$work/root"
dpkg-deb -x "$deb" "$unpacked"

# GPL-3.0-or-later: the machine-readable copyright file (format 1.0) names it for every file,
# with the GPL-3 text on the system; the metainfo says the same to software centres.
licence() {
  local copyright="$unpacked/usr/share/doc/iovantor/copyright" ok=0
  [ -f "$copyright" ] || { echo "  no $copyright"; return 1; }
  head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || { echo "  copyright: not format 1.0"; ok=1; }
  awk '/^Files:/ {files=$2} /^License:/ && files == "*" {print $2; exit}' "$copyright" | grep -qx 'GPL-3+' \
    || { echo "  copyright: Files: * is not under GPL-3+"; ok=1; }
  grep -qF '/usr/share/common-licenses/GPL-3' "$copyright" || { echo "  copyright: no pointer to the GPL-3 text"; ok=1; }
  grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$unpacked/usr/share/metainfo/invalid.keldan.iovantor.metainfo.xml" || { echo "  metainfo: no project_license"; ok=1; }
  cmp -s "$root/LICENSE" /usr/share/common-licenses/GPL-3 || { echo "  LICENSE is not the GPL-3 text"; ok=1; }
  return $ok
}

desktop_entry() {
  local entry="$unpacked/usr/share/applications/iovantor.desktop"
  desktop-file-validate "$entry" || return 1
  # The program reads no arguments, so the menu passes none.
  grep -qx 'Exec=iovantor' "$entry"
}

metainfo() {
  appstreamcli validate --no-net "$unpacked/usr/share/metainfo/invalid.keldan.iovantor.metainfo.xml" >"$work/metainfo.log" 2>&1 \
    || { cat "$work/metainfo.log"; return 1; }
}

# The unpacked program runs as this user (root in CI) from a folder it could write: its
# settings still go to $HOME/.config/keldan, and nothing lands beside it or in its
# working folder.
settings_under_home() {
  local home="$work/home" cwd="$work/cwd" runtime="$work/runtime" pid status before after
  mkdir -p "$home" "$cwd" "$runtime"
  chmod 700 "$runtime"
  before="$(cd "$unpacked" && find . | sort)"
  (cd "$cwd" && exec env -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=offscreen \
    "$unpacked/usr/bin/iovantor" >"$work/iovantor.log" 2>&1) &
  pid=$!
  sleep 4
  kill -0 "$pid" 2>/dev/null || { echo "  the program ended early:"; cat "$work/iovantor.log"; return 1; }
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || { echo "  exit status $status after SIGTERM"; cat "$work/iovantor.log"; return 1; }
  after="$(cd "$unpacked" && find . | sort)"
  local ini="$home/.config/keldan/iovantor.INI" ok=0
  # The file has Windows line ends, as the Windows console writes it.
  tr -d '\r' <"$ini" 2>/dev/null | grep -qx '\[Tester\]' || { echo "  no closing settings in $ini"; ok=1; }
  [ "$before" = "$after" ] || { echo "  written beside the program:"; diff <(echo "$before") <(echo "$after"); ok=1; }
  [ -z "$(ls -A "$cwd")" ] || { echo "  written in the working folder: $(ls -A "$cwd")"; ok=1; }
  return $ok
}

boardsim_runs() {
  local out="$work/boardsim.out" pid i
  "$unpacked/usr/bin/iovantor-boardsim" --link "$work/COM1" --demo-bus >"$out" 2>"$work/boardsim.err" &
  pid=$!
  for i in $(seq 50); do
    [ -s "$out" ] && break
    sleep 0.1
  done
  local device
  device="$(head -n 1 "$out")"
  [ -L "$work/COM1" ] && [ "$(readlink "$work/COM1")" = "$device" ] || { cat "$work/boardsim.err"; kill "$pid"; wait "$pid"; return 1; }
  kill -TERM "$pid"
  wait "$pid"
  [ ! -e "$work/COM1" ]
}

# The installed command-line program: no display, the installed settings rules (the window's
# file under HOME, never written), its manual page, and its exit statuses for a usage error and
# for a port that does not exist.
cli_runs() {
  local home="$work/cli-home" ok=0 status
  mkdir -p "$home"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME HOME="$home" \
    "$unpacked/usr/bin/iovantor-cli" --help >"$work/cli.out" 2>&1 || { cat "$work/cli.out"; ok=1; }
  grep -q '^usage: iovantor-cli' "$work/cli.out" || { echo "  no usage text"; ok=1; }
  env -u DISPLAY HOME="$home" "$unpacked/usr/bin/iovantor-cli" scan --port COM1 --bogus >/dev/null 2>&1
  status=$?
  [ "$status" -eq 2 ] || { echo "  a bad option gave exit status $status, not 2"; ok=1; }
  env -u DISPLAY -u XDG_CONFIG_HOME HOME="$home" "$unpacked/usr/bin/iovantor-cli" scan --port COM1 >/dev/null 2>"$work/cli.err"
  status=$?
  [ "$status" -eq 3 ] || { echo "  a port without a device gave exit status $status, not 3"; ok=1; }
  grep -qF "$home/.config/keldan/iovantor.INI" "$work/cli.err" || { echo "  not the installed settings file:"; cat "$work/cli.err"; ok=1; }
  [ -z "$(find "$home" -type f)" ] || { echo "  written under HOME: $(find "$home" -type f)"; ok=1; }
  zcat "$unpacked/usr/share/man/man1/iovantor-cli.1.gz" | grep -q '^\.SH EXIT STATUS' || { echo "  manual page without its exit statuses"; ok=1; }
  return $ok
}

check "contents" contents
check "Depends names Qt 6 Widgets, Serial Port and QCustomPlot" depends
check "licence" licence
check "desktop entry" desktop_entry
check "metainfo" metainfo
check "settings under HOME only" settings_under_home
check "iovantor-boardsim" boardsim_runs
check "iovantor-cli" cli_runs

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/bin/sh
# Renders the manual page with every groff warning turned on, for a printer
# and for a terminal, and as `man -l` shows it; any warning is a failure.
# Exits 77, which CTest reports as skipped, when groff is not installed.
#
# Usage: check_groff.sh doc/qz.1
page=$1
if ! command -v groff >/dev/null 2>&1; then
  echo "groff is not installed (Debian package groff-base): skipped"
  exit 77
fi
[ -r "$page" ] || { echo "cannot read $page"; exit 1; }
status=0
for device in ps utf8; do
  warnings=$(LC_ALL=C groff -ww -z -man -T"$device" "$page" 2>&1) || status=1
  if [ -n "$warnings" ]; then
    printf 'groff -ww -z -man -T%s %s:\n%s\n' "$device" "$page" "$warnings"
    status=1
  fi
done
# man-db renders through the same groff, with its own macro setup.
if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
    status=1
  if [ -n "$warnings" ]; then
    printf 'man --warnings -l %s:\n%s\n' "$page" "$warnings"
    status=1
  fi
fi
exit "$status"

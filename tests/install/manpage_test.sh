#!/usr/bin/env bash
# The manual page formats without a warning and names every option of isolyn --help.
#   manpage_test.sh ISOLYN MANPAGE
set -euo pipefail
isolyn=$1
page=$2
status=0
if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    echo "groff warns about $page:" >&2
    echo "$warnings" >&2
    status=1
  fi
fi
for option in $("$isolyn" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
  roff=${option//-/\\\\-}
  if ! grep -q -- "$roff" "$page"; then
    echo "the manual page does not describe $option" >&2
    status=1
  fi
done
exit $status

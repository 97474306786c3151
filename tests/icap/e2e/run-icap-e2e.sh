#!/usr/bin/env bash
# Runs the ICAP end-to-end suite as one unprivileged process tree under WORK.
# usage: run-icap-e2e.sh MODULE KEYWORDS_TOOL WORK [SUITE [SUITE_OPTIONS...]]
# SUITE is a script beside this one, icap_e2e.py unless given.
set -euo pipefail
module=$1 tool=$2 work=$3 suite=${4:-icap_e2e.py}
shift $(( $# < 4 ? $# : 4 ))
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cmd=(/usr/bin/python3 "$here/$suite" --module "$module" --keywords "$tool" --work "$work" "$@")
if [ "$(id -u)" -eq 0 ]; then
  # squid will not run as root; the whole tree runs as nobody, in a folder it owns.
  chown nobody:nogroup "$work"
  exec setpriv --reuid=nobody --regid=nogroup --clear-groups -- "${cmd[@]}"
fi
exec "${cmd[@]}"

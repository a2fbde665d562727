#!/usr/bin/env bash
# Debian's own checks on the .deb in DIR: no error and no warning. A warning that had to stay
# would be overridden, with its reason, in an overrides file the package installs as
# usr/share/lintian/overrides/co2panel; none has to now. Exit 77 (skipped) when lintian is missing.
set -euo pipefail
. "${0%/*}/missing_tool.sh"
debs=("$1"/co2panel_*.deb)
if ! command -v lintian >/dev/null; then
  missing_tool "lintian is missing (scripts/install-deps.sh installs it)"
fi
[ -f "${debs[0]}" ] || { echo "no .deb in $1"; exit 1; }
# Information tags are shown, not failed on.
lintian --display-info --fail-on error,warning "${debs[0]}"
echo "lintian: no errors, no warnings"

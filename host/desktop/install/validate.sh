#!/usr/bin/env bash
# The desktop entry and the AppStream metadata pass their validators (offline).
set -uo pipefail
desktop_file=$1 metainfo=$2
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "validate: $tool is missing (scripts/setup-deps installs it)"; exit 1; }
done
status=0
desktop-file-validate "$desktop_file" || status=1
appstreamcli validate --no-net --pedantic "$metainfo" || status=1
exit $status

#!/usr/bin/env bash
# Pre-run hook for the shared flood measurement: writes Veltrum's settings file so that the
# program opens the flooded pseudo-terminal at start, in the given monitor mode.
# Usage (as flood.sh -P): veltrum-flood-config.sh MODE     (0..4; PORT and XDG_CONFIG_HOME set)
set -eu
mode=${1:-0}
mkdir -p "$XDG_CONFIG_HOME/Jov"
cat >"$XDG_CONFIG_HOME/Jov/veltrum.INI" <<INI
[Verbindung]
COM=$PORT
[Kontroll]
Monitor=$mode
INI

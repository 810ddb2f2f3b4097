#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests use, when they are missing: the
# compiler, CMake and Ninja, Qt, GoogleTest, the fonts the windows are laid out for (Liberation
# Sans and Mono, metric-compatible with Arial and Courier New), Qt's German translation, and the
# independent peers the tests compare with (python3-crcmod for check values, python3-pymodbus with
# python3-serial-asyncio for its serial Modbus RTU server, socat for the linked pseudo-terminals
# that server sits on, chrony for SNTP, python3-gammu for SMS PDUs).
set -euo pipefail
PKGS=(build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev
      fonts-liberation qt6-translations-l10n
      python3 python3-crcmod python3-pymodbus python3-serial-asyncio socat chrony python3-gammu)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  # chrony is only a test peer: its package must not start a daemon that steers this machine's
  # clock, so no service is started while these packages install.
  policy=/usr/sbin/policy-rc.d
  own_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null && $SUDO chmod 755 "$policy" && own_policy=1
  fi
  status=0
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  if [ "$own_policy" = 1 ]; then $SUDO rm -f "$policy"; fi
  [ "$status" -eq 0 ] || exit "$status"
fi

#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests use, when they are missing: the
# compiler, CMake and Ninja, Qt, GoogleTest, the fonts the windows are laid out for (Liberation
# Sans and Mono, metric-compatible with Arial and Courier New), Qt's German translation, and the
# independent peers the tests compare with (python3-crcmod for check values, python3-pymodbus for
# Modbus).
set -euo pipefail
PKGS=(build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev
      fonts-liberation qt6-translations-l10n
      python3 python3-crcmod python3-pymodbus)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

#!/usr/bin/env bash
# install-deps.sh [PACKAGE...]: installs the Debian packages the build, the
# program and the tests need, plus the given ones (only those that are
# missing), and generates the locales the tests run under when missing.
# Run as root or with sudo available.
set -euo pipefail
# shellcheck source=lib/as-root.sh
source "$(dirname "$0")/lib/as-root.sh"

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-ibase
  firebird3.0-server libfbclient2 firebird-dev firebird3.0-utils
  libjpeg62-turbo-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev clang-tidy ccache
  xvfb xauth fonts-dejavu-core xdotool openbox twm
  locales
  "$@"
)

# One query for all: a line "NAME STATUS" per known package (unknown ones
# only make dpkg-query complain and fail).
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }' || true)"
missing=()
for p in "${PACKAGES[@]}"; do
  case "$installed" in *" $p "*) ;; *) missing+=("$p") ;; esac
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales the date tests run under (tests/grid/datagrid/dates), added to
# the system's locale archive when `locale -a` lacks them. The list is read
# whole first: grep -q leaving a pipe early fails the pipeline (pipefail)
# when `locale -a` still writes, and a locale present was generated again.
available=$(locale -a 2>/dev/null || true)
for name in ru_RU en_US; do
  if ! grep -qix "$name\.utf-\?8" <<<"$available"; then
    echo "Generating the locale $name.UTF-8"
    as_root localedef -i "$name" -c -f UTF-8 -A /usr/share/locale/locale.alias "$name.UTF-8"
  fi
done

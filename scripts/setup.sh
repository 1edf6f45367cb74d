#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; installs nothing that
# is already there, so it is cheap to run before every build.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 wine32:i386
  xvfb xauth x11-utils
  nginx-light curl python3
  googletest libsimpleini-dev rapidjson-dev
  fonts-dejavu-core fonts-liberation2 imagemagick
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# Some kernels run no 32-bit programs natively; Wine's 32-bit side (and so the
# shipped 32-bit exe) then needs the user-mode emulator registered for i386.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
    echo "setup: 32-bit programs do not run natively here; installing qemu-user-static"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      qemu-user-static binfmt-support >/dev/null
  fi
  if [ ! -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && command -v update-binfmts >/dev/null; then
    as_root update-binfmts --enable qemu-i386 || true
  fi
fi

#!/usr/bin/env bash
# Installs what building and testing need on Debian 12; installs nothing that
# is already there, so it is cheap to run before every build.
set -euo pipefail

packages=(
  cmake ninja-build
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 wine32:i386
  xvfb xauth x11-utils
  libgnutls30 libgnutls30:i386  # Wine's bcrypt verifies signatures through gnutls
  nginx-light curl python3 openssl  # openssl: the publisher's kit signs with it
  squid  # a café's cache in front of the test origin; the suites start their own
  winbind  # its ntlm_auth is how Wine's NTLM answers a proxy's logon; no daemon is started
  googletest libsimpleini-dev rapidjson-dev
  fonts-dejavu-core fonts-open-sans imagemagick
  clang libclang-rt-dev  # the native fuzz build: libFuzzer and the sanitizers
  clang-format  # the one code format, checked by the test command
)

# The link lab (scripts/link_lab.sh) brings its own, only when it asks.
if [ "${1:-}" = lab ]; then packages+=(vde2 aria2 iproute2); fi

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
# shipped 32-bit exe) then runs through the user-mode emulator, registered for
# i386 ELF files. Debian's qemu-user-static carries no i386 entry for amd64
# hosts, so the entry is written here. A Wine prefix made before this step has
# a broken 32-bit half; scripts/wine-env.sh makes such a prefix again.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  if ! dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q 'install ok installed'; then
    echo "setup: 32-bit programs do not run natively here; installing qemu-user-static"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      qemu-user-static binfmt-support >/dev/null
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || as_root mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  if [ ! -e "$binfmt/qemu-i386" ]; then
    # The i386 ELF header (class 32-bit, little-endian, machine 3), as the kernel matches it.
    magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
    mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
    printf ':qemu-i386:M::%s:%s:/usr/bin/qemu-i386-static:F\n' "$magic" "$mask" |
      as_root tee "$binfmt/register" >/dev/null 2>&1 || true
  fi
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "setup: 32-bit programs now run through qemu-i386-static"
  else
    echo "setup: cannot register qemu-i386-static for 32-bit programs ($binfmt not writable?);" \
      "the 32-bit tests and the shipped exe will not run on this machine"
  fi
fi

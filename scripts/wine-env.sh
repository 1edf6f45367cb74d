# Sourced: the Wine environment of one build folder ($1). Creates the prefix
# on first use, with fonts that have Vietnamese glyphs in place of the
# Windows fonts the updater asks for.
build_dir=$(cd "$1" && pwd)
export WINEPREFIX="$build_dir/wineprefix"
# Wine takes the ANSI code page (1252 here) and the number formats from the
# locale: the one the tests are written for, whatever the host's.
export LC_ALL=C.UTF-8
# VD_WINEDEBUG turns Wine's own traces on for a run (e.g. "+seh" to see faults).
export WINEDEBUG=${VD_WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Debian's `wine` wrapper always goes through the 32-bit loader, which some
# machines only emulate; 64-bit programs start far faster through wine64.
export WINELOADER=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver64
wine() { "$WINELOADER" "$@"; }
wineserver() { "$WINESERVER" "$@"; }

# Windows' fonts are replaced by one with Vietnamese glyphs, widths near
# Segoe UI's and, like Segoe UI, an ascent with room for a second mark above
# a vowel ("ế", "ố"): in a font whose marks reach its ascent they are cut.
vindoran_font="Open Sans"
prefix_changed=
# What the prefix's 32-bit half can be: "wow64" when 32-bit programs run on
# this machine (natively or emulated), else "64-only".
if /usr/lib/wine/wine --version >/dev/null 2>&1; then wanted_kind=wow64; else wanted_kind=64-only; fi
ready_kind=$(cat "$WINEPREFIX/.vindoran-ready" 2>/dev/null || echo none)
# A prefix made while 32-bit programs could not run has a 32-bit half that
# never works ("could not load kernel32.dll"), even once they can: make it again.
if [ "$ready_kind" = none ] || { [ "$wanted_kind" = wow64 ] && [ "$ready_kind" != wow64 ]; }; then
  echo "wine: creating the prefix in $WINEPREFIX (takes a few minutes once)"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  # A slow or partly failing 32-bit half must not stop us: the 64-bit side is what runs.
  wine wineboot -i >/dev/null 2>&1 || echo "wine: wineboot reported a problem; going on"
  made_kind=64-only
  if [ "$wanted_kind" = wow64 ] && [ -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    made_kind=wow64
  fi
  [ "$made_kind" = "$wanted_kind" ] || echo "wine: the prefix's 32-bit half was not set up"
  prefix_changed=1
  echo "$made_kind" >"$WINEPREFIX/.vindoran-ready"
fi
if [ "$(cat "$WINEPREFIX/.vindoran-fonts" 2>/dev/null)" != "$vindoran_font" ]; then
  reg_file=$(mktemp --suffix=.reg)
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    for font in "Segoe UI" "Segoe UI Semibold" "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif"; do
      printf '"%s"="%s"\r\n' "$font" "$vindoran_font"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
  } >"$reg_file"
  wine regedit /S "Z:${reg_file//\//\\}" >/dev/null 2>&1 || true
  rm -f "$reg_file"
  echo "$vindoran_font" >"$WINEPREFIX/.vindoran-fonts"
  prefix_changed=1
fi
# Wine links the prefix's Desktop to the host user's home: the shortcuts the
# tests write belong in the build folder. A plain folder inside the prefix
# takes the link's place (checked every time: a prefix update remakes links).
for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
  if [ -L "$desktop" ]; then rm -f "$desktop" && mkdir -p "$desktop"; fi
done
# The set-up's server and desktop keep the environment they started with (a
# missing DISPLAY among it); end them so the tests get fresh ones.
if [ -n "$prefix_changed" ]; then
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
fi

# Starts the persistent wineserver and the prefix's own services now, with no
# captured output: a service started by a test would hold its pipe open.
wine_warm_up() {
  wineserver -p || true  # a server still ending from the set-up may refuse it
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

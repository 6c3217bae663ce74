# Sourced by the scripts that run the Windows build under wine
# (scripts/test-windows.sh, scripts/test-windows-render.sh,
# scripts/bench-windows.sh): one 32-bit prefix, by default in the Windows
# build folder, with wine's null graphics driver and no display, made the
# first time; its server is started once for the whole run, and the caller
# ends it (wineserver -k) on its way out.
#   start_wine_prefix WINDOWS-BUILD
start_wine_prefix() {
  export WINEARCH=win32 WINEPREFIX=${VNPDF_WINEPREFIX:-$1/wineprefix} WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
    wineserver -w
  fi
  wineserver -p || true  # already running: it stays
}

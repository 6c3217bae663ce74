#!/usr/bin/env bash
# Cross-builds the interpreter library of the Windows build, VNPSI32.DLL:
# Ghostscript from the distribution's source package, at the version of the
# i386 library the Linux build loads (libgs10), for i686-w64-mingw32, with
# the thirteen programmatic entry points and the standard-stream and poll
# callbacks in the standard calling convention, as in the interpreter's
# Windows builds (a mingw build otherwise leaves them in the C convention),
# and exported by their undecorated names. Its init files and fonts are
# compiled into the library (%rom%), so it needs no resource folder.
#
# Its own libraries come from their source packages too: lcms2, freetype,
# openjpeg and jbig2dec are laid into the interpreter's tree, where its
# build compiles them as it does the libraries it bundles upstream;
# libjpeg-turbo and libpng from the prefix of scripts/windows-deps.sh, zlib
# from its mingw package. Everything is linked statically: the library
# imports only Windows' own DLLs.
#
# Built once per version: a stamp in the output folder names the versions
# and the recipe, so a second run builds nothing.
#
#   scripts/windows-gs.sh DEPS-PREFIX [OUT]   prints the library's path last
#
# OUT defaults to $VNPDF_WINDOWS_GS, else /var/cache/vnpdf-windows/gs where
# that can be written, else build-windows-gs/ in the work tree. With
# VNPDF_WINDOWS_GS_KEEP set the unpacked and built tree stays in the
# temporary folder, to look into a failed build.
set -euo pipefail

tree=$(cd "$(dirname "$0")/.." && pwd)
. "$tree/scripts/lib/source-packages.sh"
host=i686-w64-mingw32
deps=$(cd "${1:?the prefix of scripts/windows-deps.sh}" && pwd)
out=$(cache_folder "${2:-${VNPDF_WINDOWS_GS:-}}" gs "$tree")
jobs=${JOBS:-$(nproc)}
# Raised whenever the way the library is built changes.
recipe=1

# name binary-package folder: the interpreter first, then the libraries laid
# into its tree, each under the folder name its build looks for.
packages=(
  "ghostscript libgs10:i386 ."
  "lcms2 liblcms2-2:i386 lcms2"
  "freetype libfreetype6:i386 freetype"
  "openjpeg2 libopenjp2-7:i386 openjpeg"
  "jbig2dec libjbig2dec0:i386 jbig2dec"
)

stamp_name=recipe-$recipe
for entry in "${packages[@]}"; do
  read -r _ binary _ <<<"$entry"
  installed_source "$binary" windows-gs || exit 1
  stamp_name+="-$source-${version//[:~]/_}"
done
stamp=$out/.built-$stamp_name
if [ -f "$stamp" ] && [ -f "$out/VNPSI32.DLL" ]; then
  echo "$out/VNPSI32.DLL"
  exit 0
fi

log=$out/build.log
: >"$log"
work=$(mktemp -d "${TMPDIR:-/tmp}/vnpdf-windows-gs.XXXXXX")
[ -n "${VNPDF_WINDOWS_GS_KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
started=$(date +%s)
echo "windows-gs: Ghostscript for $host (log: $log)" >&2

# Unpacks a source package into folder $2 of the work folder: the installed
# version, else the newest other one the archive serves (named), else the
# upstream tarball alone.
fetch() {
  local source=$1 version=$2 into=$3 fetched dir
  local download=$work/download-$source
  mkdir -p "$download"
  (
    cd "$download"
    unpack_source "$source" "$version" "$log" windows-gs || {
      [ $? != 1 ] || echo "windows-gs: no source of $source here" >&2
      exit 1
    }
    echo "$source $fetched" >>"$work/sources"
  )
  dir=$(find "$download" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ "$into" = . ]; then
    mv "$dir" "$work/ghostscript"
  else
    rm -rf "$dir/debian"
    mv "$dir" "$work/ghostscript/$into"
  fi
  rm -rf "$download"
}

for entry in "${packages[@]}"; do
  read -r _ binary into <<<"$entry"
  installed_source "$binary" windows-gs
  fetch "$source" "$version" "$into"
done

cd "$work/ghostscript"
{
  # Debian's cross-compiling fix changes configure.ac only; the shipped
  # configure still hands the auxiliary tools' configure an option it no
  # longer knows, and asks the tools, which read no PDF, for a JBIG2 decoder.
  sed -i -e 's/ --disable-fapi / /' \
         -e 's/^if test x"$with_pdf" != x"no" ; then$/if test x"$with_pdf" != x"no" -a x"$enable_auxtools_only" != x"yes" ; then/' configure
  # The standard convention for the entry points and the standard-stream
  # and poll callbacks, as a Windows build has them: _Windows (defined for
  # every file below, as the interpreter's own Windows makefiles do) selects
  # it, but the entry points' header empties it again under mingw.
  # --kill-at below exports them by their undecorated names.
  sed -i '/# ifdef __MINGW32__/,/# endif/{/GSDLLAPI/d}' psi/iapi.h
  # openjpeg's configuration headers, which its own build writes.
  openjp2=openjpeg/src/lib/openjp2
  version=$(sed -n 's/^openjpeg2 \([0-9.]*\).*/\1/p' "$work/sources")
  IFS=. read -r major minor build <<<"$version"
  printf '#define OPJ_HAVE_STDINT_H 1\n#define OPJ_VERSION_MAJOR %s\n#define OPJ_VERSION_MINOR %s\n#define OPJ_VERSION_BUILD %s\n' \
    "$major" "$minor" "$build" >$openjp2/opj_config.h
  printf '#define OPJ_HAVE_INTTYPES_H 1\n#define OPJ_PACKAGE_VERSION "%s"\n#define OPJ_HAVE_MALLOC_H\n#define OPJ_HAVE__ALIGNED_MALLOC\n' \
    "$version" >$openjp2/opj_config_private.h
  # openjpeg 2.5 decodes high-throughput code blocks in a file of its own,
  # which the interpreter's list of openjpeg's files predates.
  if [ -f $openjp2/ht_dec.c ] && ! grep -q ht_dec base/openjpeg.mak; then
    sed -i -e 's/^\(\s*\)\$(OPEN_JPEG_OBJ)\$(OPEN_JPEG_PREFIX)sparse_array.\$(OBJ)$/&\t\\\n\1$(OPEN_JPEG_OBJ)$(OPEN_JPEG_PREFIX)ht_dec.$(OBJ)/' base/openjpeg.mak
    printf '\n$(OPEN_JPEG_OBJ)$(OPEN_JPEG_PREFIX)ht_dec.$(OBJ) : $(OPEN_JPEG_SRC)ht_dec.c $(open_jpeg_HDRS) $(OPEN_JPEG_DEP)\n\t$(OPEN_JPEG_CC) $(OPEN_JPEG_O)ht_dec.$(OBJ) $(C_) $(OPEN_JPEG_SRC)ht_dec.c\n' >>base/openjpeg.mak
  fi
  # The configure build takes the Unix platform files, whose file names have
  # neither drive letters nor backslashes: "Z:/x" is a relative name there,
  # which the list of readable files never matches. The library gets the
  # platform files of the interpreter's own Windows builds instead (the
  # build-time tools keep the Unix ones).
  windows_platform="gp_mswin gp_wgetv gp_wpapr gp_stdia gp_wutf8 gp_winfs gp_ntfs gp_win32 gp_nxpsprn"
  objects=$(printf ' $(GLOBJ)%s.$(OBJ)' $windows_platform)
  sed -i -e '/^unix__=/,/gp_nxpsprn/d' base/unix-aux.mak
  sed -i -e "/^\$(GLGEN)unix_.dev:/i unix__=$objects\n" base/unix-aux.mak
  # Their thread and lock module too: with the placeholder that configure
  # picks for mingw the library allows one instance per process, so a
  # second thread's render could not start.
  printf '\nwinsync_=$(GLOBJ)gp_wsync.$(OBJ)\n$(GLD)winsync.dev : $(ECHOGS_XE) $(winsync_) $(UNIX_AUX_MAK) $(MAKEDIRS)\n\t$(SETMOD) $(GLD)winsync $(winsync_)\n\t$(ADDMOD) $(GLD)winsync -replace $(GLD)nosync\n' >>base/unix-aux.mak
  printf '\n$(GLOBJ)gp_wsync.$(OBJ): $(GLSRC)gp_wsync.c $(AK) $(gp_h) $(gsmemory_h) $(gstypes_h) $(globals_h) $(windows__h) $(UNIX_AUX_MAK) $(MAKEDIRS)\n\t$(GLCC) $(GLO_)gp_wsync.$(OBJ) $(C_) $(GLSRC)gp_wsync.c\n' >>base/unix-aux.mak
  # Those files are written for Microsoft's compiler: mingw's runtime has
  # snprintf already, and its stat structure is the one of _wstat.
  sed -i -e 's/^#include "gp_mswin.h"$/&\nFILE *mswin_popen(const char *cmd, const char *mode);/' \
         -e 's/^#if defined(_MSC_VER) \&\& _MSC_VER>=1900 \(.*\)$/#if (defined(_MSC_VER) \&\& _MSC_VER>=1900) || defined(__MINGW32__) \1/' \
         -e 's/^int gp_stat_impl(const gs_memory_t \*mem, const char \*path, struct _stat64 \*buf)$/int gp_stat_impl(const gs_memory_t *mem, const char *path, struct stat *buf)/' \
         -e 's/ret = _wstat64(uni, buf);/ret = _wstat(uni, (struct _stat *)buf);/' base/gp_mswin.c
  for name in gp_mswin gp_wgetv gp_wpapr gp_wutf8 gp_winfs gp_ntfs gp_win32; do
    printf '\n$(GLOBJ)%s.$(OBJ): $(GLSRC)%s.c $(AK) $(gx_h) $(gp_h) $(gpmisc_h) $(windows__h) $(UNIX_AUX_MAK) $(MAKEDIRS)\n\t$(GLCC) $(GLO_)%s.$(OBJ) $(C_) $(GLSRC)%s.c\n' \
      $name $name $name $name >>base/unix-aux.mak
  done
} >>"$log" 2>&1

mingw_include=/usr/$host/include
export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig:/usr/$host/lib/pkgconfig" PKG_CONFIG_PATH=
# -Dinline: jbig2dec's own configuration defines inline away, and mingw's
# inline functions then clash at link time. Only the display device is
# used; the PNG devices are for looking at a page by hand.
set +e
(
  set -e
  ./configure --host=$host --build="$(gcc -dumpmachine)" CCAUX=gcc \
    CC=$host-gcc-posix AR=$host-gcc-ar-posix RANLIB=$host-gcc-ranlib-posix \
    CFLAGS="-O2 -D_Windows -Dinline=__inline__" CPPFLAGS="-I$deps/include" \
    LDFLAGS="-L$deps/lib -static -static-libgcc -Wl,--kill-at" \
    --without-pcl --without-xps --without-gpdl --without-x --disable-gtk --disable-cups \
    --disable-fontconfig --disable-dbus --without-libidn --without-libpaper --without-ijs \
    --without-libtiff --without-tesseract --without-urf --enable-compile-inits \
    --with-drivers=display,png16m,pnggray,pngmono
  # The Windows platform files' printer support needs the spooler's library
  # (LIBS would reach the build-time tools' configure too).
  sed -i -e 's/^EXTRALIBS=\(.*\)$/EXTRALIBS=\1 -lwinspool/' -e 's/^SYNC=.*/SYNC=winsync/' Makefile
  # The library alone: its loader programs would link against an import
  # library of another name. The build-time tools' headers are looked for
  # under INCLUDE, which would otherwise be the build machine's.
  make -j"$jobs" so-only-subtarget BUILDDIRPREFIX=so INCLUDE="$mingw_include"
) >>"$log" 2>&1
status=$?
set -e
if [ "$status" != 0 ]; then
  echo "windows-gs: the build failed; see $log" >&2
  exit 1
fi
dll=$(ls sobin/libgs-*.dll | head -n 1)
$host-strip -o "$out/VNPSI32.DLL" "$dll"
cp "$work/sources" "$out/sources"
rm -f "$out"/.built-*
touch "$stamp"
echo "windows-gs: built in $(( $(date +%s) - started )) s" >&2
echo "$out/VNPSI32.DLL"

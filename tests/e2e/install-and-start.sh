#!/bin/bash
# install-and-start.sh BUILD DESKTOP_TEST: installs the build into a temporary prefix, checks
# that every installed file is where the desktop looks for it, runs the installed command-line
# tool from the home folder, and starts the installed program from the home folder on a
# virtual display (DESKTOP_TEST's installed-program case).
set -euo pipefail
build="$1"
desktop_test="$2"
prefix="$(mktemp -d /tmp/zdr-prefix.XXXXXX)"
home="$(mktemp -d /tmp/zdr-home.XXXXXX)"
trap 'rm -rf "$prefix" "$home"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

missing=0
for f in bin/zaderoza bin/zaderoza-cli \
         share/zaderoza/Format.xml share/zaderoza/Set.xml share/zaderoza/help.html \
         share/zaderoza/skin/maindlg.png share/zaderoza/skin/maindlg@2x.png share/zaderoza/Skin/button.bmp \
         share/applications/zaderoza.desktop share/metainfo/io.github.zaderoza.metainfo.xml \
         share/icons/hicolor/16x16/apps/zaderoza.png share/icons/hicolor/48x48/apps/zaderoza.png \
         share/icons/hicolor/256x256/apps/zaderoza.png share/icons/hicolor/512x512/apps/zaderoza.png; do
  if [ ! -e "$prefix/$f" ]; then
    echo "not installed: $f"
    missing=1
  fi
done
[ "$missing" = 0 ]
grep -q '^MimeType=.*application/x-iso9660-image' "$prefix/share/applications/zaderoza.desktop"
grep -q '^Exec=zaderoza %f' "$prefix/share/applications/zaderoza.desktop"

# The installed tools answer from the home folder, far from the build.
cd "$home"
# (Outputs are read whole first: grep -q ending early must not fail the writer.)
version="$("$prefix/bin/zaderoza" --version)"
grep -q '^zaderoza ' <<<"$version"
usage="$("$prefix/bin/zaderoza" --help)"
grep -q 'Usage: zaderoza' <<<"$usage"
profiles="$(HOME="$home" "$prefix/bin/zaderoza-cli" profiles)"
grep -qi 'mp4' <<<"$profiles"

HOME="$home" ZDR_PROGRAM="$prefix/bin/zaderoza" ZDR_INSTALLED_SKIN="$prefix/share/zaderoza/skin/" \
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$desktop_test" --gtest_filter='Desktop.Installed*'
echo "installed into a temporary prefix and started from the home folder"

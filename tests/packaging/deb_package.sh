#!/usr/bin/env bash
# Builds the .deb from the build as `make package` does, unpacks it, checks its tree and its
# control data, and runs the unpacked programs (offscreen, with a home of their own).
# Exit 77 (skipped) when the Debian packaging tools are missing.
set -euo pipefail
build=$1
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/install-deps.sh installs dpkg-dev)"
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log") ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$work"/out/co2panel_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb made"; ls -R "$work/out"; exit 1; }
deb=${debs[0]}

control=$(dpkg-deb -f "$deb" Package Version Depends Maintainer)
echo "$control"
grep -q '^Package: co2panel$' <<<"$control" || { echo "wrong package name"; exit 1; }
grep -q '^Depends:.*fonts-noto-cjk' <<<"$control" || { echo "fonts not a dependency"; exit 1; }
grep -q '^Depends:.*libqt6serialport6' <<<"$control" || { echo "no library dependencies"; exit 1; }
grep -q '^Maintainer: .' <<<"$control" || { echo "no maintainer"; exit 1; }

root=$work/root
dpkg-deb -x "$deb" "$root"
app=io.github.co2panel.co2panel
for file in usr/bin/co2panel usr/bin/co2ctl usr/bin/co2sim "usr/share/applications/$app.desktop" \
            usr/lib/systemd/system/co2ctl-serve.service usr/share/doc/co2panel/examples/serve.conf \
            "usr/share/metainfo/$app.metainfo.xml" "usr/share/icons/hicolor/256x256/apps/$app.png" \
            "usr/share/icons/hicolor/scalable/apps/$app.svg"; do
  [ -e "$root/$file" ] || { echo "not in the package: $file"; exit 1; }
done

export HOME=$work/home QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/home/.config
version=$("$root/usr/bin/co2panel" --version)
grep -q "^Version: ${version#co2panel }" <<<"$control" || { echo "version $version differs"; exit 1; }
"$root/usr/bin/co2ctl" --version
ports=$("$root/usr/bin/co2panel" --list-ports)
# Installed, the settings are the user's own.
grep -qF "$XDG_CONFIG_HOME/co2panel" <<<"$ports" || { echo "$ports"; echo "not the per-user folder"; exit 1; }
grep -q '^  COM16' <<<"$ports" || { echo "$ports"; exit 1; }
echo "the package unpacks and runs ($version)"

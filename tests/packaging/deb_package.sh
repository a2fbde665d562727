#!/usr/bin/env bash
# The .deb in DIR, as `make package` builds it: its tree, its control data, and its programs run
# unpacked (offscreen, with a home of their own).
set -euo pipefail
debs=("$1"/co2panel_*.deb)
[ -f "${debs[0]}" ] || { echo "no .deb in $1"; exit 1; }
deb=${debs[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

control=$(dpkg-deb -f "$deb" Package Version Depends Maintainer)
echo "$control"
grep -q '^Package: co2panel$' <<<"$control" || { echo "wrong package name"; exit 1; }
grep -q '^Depends:.*fonts-noto-cjk' <<<"$control" || { echo "fonts not a dependency"; exit 1; }
grep -q '^Depends:.*qt6-translations-l10n' <<<"$control" ||
  { echo "Qt's translations not a dependency"; exit 1; }
grep -q '^Depends:.*libqt6serialport6' <<<"$control" || { echo "no library dependencies"; exit 1; }
grep -q '^Maintainer: .' <<<"$control" || { echo "no maintainer"; exit 1; }

root=$work/root
dpkg-deb -x "$deb" "$root"
app=io.github.co2panel.co2panel
for file in usr/bin/co2panel usr/bin/co2ctl usr/bin/co2serve usr/bin/co2sim \
            "usr/share/applications/$app.desktop" \
            usr/lib/systemd/system/co2ctl-serve.service "usr/lib/systemd/system/co2ctl-serve@.service" \
            usr/share/doc/co2panel/examples/serve.conf \
            "usr/share/metainfo/$app.metainfo.xml" "usr/share/icons/hicolor/256x256/apps/$app.png" \
            "usr/share/icons/hicolor/scalable/apps/$app.svg" usr/share/doc/co2panel/copyright \
            usr/share/doc/co2panel/changelog.gz usr/share/man/man1/co2panel.1.gz \
            usr/share/man/man1/co2ctl.1.gz usr/share/man/man1/co2serve.1.gz \
            usr/share/man/man1/co2sim.1.gz usr/share/man/zh_CN/man1/co2panel.1.gz \
            usr/share/man/zh_CN/man1/co2ctl.1.gz usr/share/man/zh_CN/man1/co2serve.1.gz \
            usr/share/man/zh_CN/man1/co2sim.1.gz usr/share/co2panel/monitoring/co2-alerts.yml \
            usr/share/co2panel/monitoring/co2-dashboard.json; do
  [ -e "$root/$file" ] || { echo "not in the package: $file"; exit 1; }
done

export HOME=$work/home QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$work/home/.config
version=$("$root/usr/bin/co2panel" --version)
grep -q "^Version: ${version#co2panel }" <<<"$control" || { echo "version $version differs"; exit 1; }
"$root/usr/bin/co2ctl" --version
# co2ctl serve is the co2serve beside it.
[ "$("$root/usr/bin/co2ctl" serve --version)" = "co2serve ${version#co2panel }" ] ||
  { echo "co2ctl serve does not run the packaged co2serve"; exit 1; }
ports=$("$root/usr/bin/co2panel" --list-ports)
# Installed, the settings are the user's own.
grep -qF "$XDG_CONFIG_HOME/co2panel" <<<"$ports" || { echo "$ports"; echo "not the per-user folder"; exit 1; }
grep -q '^  COM16' <<<"$ports" || { echo "$ports"; exit 1; }
# Installed, Qt's own texts come from Qt's translations folder.
usage=$("$root/usr/bin/co2panel" --language zh --help | head -n1)
[ "$usage" = "用法：co2panel [选项]" ] || { echo "Chinese usage: $usage"; exit 1; }
echo "the package unpacks and runs ($version)"

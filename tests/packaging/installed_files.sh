#!/usr/bin/env bash
# Installs the build of the sources in SOURCE into a temporary folder as a package would (prefix
# /usr), then checks the tree, the desktop file, the AppStream metainfo and the documentation's
# links, and runs the installed program.
# Exit 77 (skipped) when a checking tool is missing.
set -euo pipefail
. "${0%/*}/missing_tool.sh"
build=$1
source=$2
for tool in desktop-file-validate appstreamcli; do
  if ! command -v "$tool" >/dev/null; then
    missing_tool "$tool is missing (scripts/install-deps.sh installs it)"
  fi
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

app=io.github.co2panel.co2panel
unit=usr/lib/systemd/system/co2ctl-serve.service
template=usr/lib/systemd/system/co2ctl-serve@.service
example=usr/share/doc/co2panel/examples/serve.conf
expected=(usr/bin/co2panel usr/bin/co2sim usr/bin/co2ctl usr/bin/co2serve "$unit" "$template" "$example"
          "usr/share/applications/$app.desktop" "usr/share/metainfo/$app.metainfo.xml"
          "usr/share/icons/hicolor/scalable/apps/$app.svg"
          usr/share/doc/co2panel/copyright usr/share/doc/co2panel/changelog.gz
          usr/share/co2panel/monitoring/co2-alerts.yml usr/share/co2panel/monitoring/co2-dashboard.json)
for page in co2panel co2ctl co2serve co2sim; do
  expected+=("usr/share/man/man1/$page.1.gz" "usr/share/man/zh_CN/man1/$page.1.gz")
done
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
doc=usr/share/doc/co2panel
for page in "$source/README.md" "$source"/docs/*.md "$source"/docs/*.png; do
  expected+=("$doc/$(basename "$page")")
done
for file in "${expected[@]}"; do
  [ -e "$dest/$file" ] || { echo "not installed: $file"; exit 1; }
done
# The README and the pages lie side by side there: every relative link of theirs leads to a file
# installed with them (the anchors are checked on the sources, by docs_links).
for page in "$dest/$doc"/*.md; do
  targets=$(grep -oE '\]\([^)#[:space:]]+' "$page" | cut -c3- | grep -vE '^[A-Za-z][A-Za-z0-9+.-]*:' || true)
  for target in $targets; do
    [ -e "$dest/$doc/$target" ] || { echo "${page##*/} links to $target, not installed"; exit 1; }
  done
done

desktop-file-validate "$dest/usr/share/applications/$app.desktop"
# The menu entry and the software centre say what the program is in Chinese and in English.
for key in 'Name\[en\]' 'Name\[zh_CN\]' 'Comment\[en\]' 'Comment\[zh_CN\]'; do
  grep -q "^$key=" "$dest/usr/share/applications/$app.desktop" || { echo "no $key"; exit 1; }
done
for element in name summary p; do
  grep -q "<$element xml:lang=\"zh_CN\">" "$dest/usr/share/metainfo/$app.metainfo.xml" ||
    { echo "no Chinese <$element> in the metainfo"; exit 1; }
done
appstreamcli validate --no-net "$dest/usr/share/metainfo/$app.metainfo.xml"
version=$(QT_QPA_PLATFORM=offscreen "$dest/usr/bin/co2panel" --version)
grep -q "<release version=\"${version#co2panel }\"" "$dest/usr/share/metainfo/$app.metainfo.xml" ||
  { echo "metainfo release is not $version"; exit 1; }

# The service runs the installed co2serve on the installed settings; the example's keys are all
# known (co2serve gets past them to the port, which is no device here: exit status 2).
grep -qx 'ExecStart=/usr/bin/co2serve --config /etc/co2panel/serve.conf' "$dest/$unit" ||
  { grep ExecStart "$dest/$unit"; echo "the unit does not run the installed co2serve"; exit 1; }
# The template runs one line's file of its own: co2ctl-serve@east runs serve-east.conf.
grep -qx 'ExecStart=/usr/bin/co2serve --config /etc/co2panel/serve-%i.conf' "$dest/$template" ||
  { grep ExecStart "$dest/$template"; echo "the template does not run a line's own file"; exit 1; }
if ! command -v systemd-analyze >/dev/null; then
  missing_tool "systemd-analyze is missing (package systemd)"
fi
# Checked as they would run: the program at the path the unit names, the template as one of its
# instances. Every warning (an unknown key, say) is a fault.
unitdir=$(mktemp -d)
trap 'rm -rf "$dest" "$unitdir"' EXIT
sed "s|/usr/bin/co2serve|$dest/usr/bin/co2serve|" "$dest/$unit" > "$unitdir/co2ctl-serve.service"
sed "s|/usr/bin/co2serve|$dest/usr/bin/co2serve|" "$dest/$template" > "$unitdir/co2ctl-serve@.service"
for name in co2ctl-serve.service co2ctl-serve@east.service; do
  said=$(cd "$unitdir" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify "$unitdir/$name" 2>&1)
  [ -z "$said" ] || { echo "$said"; echo "$name does not verify"; exit 1; }
done
set +e
said=$("$dest/usr/bin/co2serve" --config "$dest/$example" 2>&1)
status=$?
set -e
[ "$status" -eq 2 ] || { echo "$said"; echo "example settings: exit status $status, not 2"; exit 1; }
# co2ctl serve runs the installed co2serve beside it.
served=$("$dest/usr/bin/co2ctl" serve --version)
[ "$served" = "co2serve ${version#co2panel }" ] ||
  { echo "$served"; echo "co2ctl serve does not run the installed co2serve"; exit 1; }
echo "installed tree, desktop file, metainfo, service and its example settings are fine ($version)"

#!/usr/bin/env bash
# Looks at the program as a user would: runs Ostrel under Xvfb with a window
# manager, plays a short script of keys, and takes screenshots.
#   tools/screenshot.sh OUTDIR [PROFILE_DIR] [-- step ...]
# Steps: "shot NAME", "key KEYS", "type TEXT", "click X Y", "drag X1 Y1 X2 Y2"
# (press at the first point, move to the second, release), "sleep SECONDS".
# With no steps it shows the first start on an empty profile.
set -euo pipefail
cd "$(dirname "$0")/.."
for p in xdotool openbox imagemagick xvfb; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p" >/dev/null; }
done
out=${1:?output folder}; shift
profile=$(mktemp -d)
if [ $# -gt 0 ] && [ "$1" != "--" ]; then profile=$1; shift; fi
[ "${1:-}" = "--" ] && shift
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=("sleep 3" "shot 1-startup-message" "key Return" "sleep 2" "shot 2-preferences"
                               "key Escape" "sleep 2" "shot 3-main-window")
mkdir -p "$out"
export XDG_CONFIG_HOME=$profile
export XDG_DATA_HOME=$profile/data  # a first start makes its folders here
cat > "$profile/session.sh" <<SESSION
#!/usr/bin/env bash
openbox >/dev/null 2>&1 &
sleep 1
$(pwd)/build/app/Ostrel >/dev/null 2>&1 &
for step in $(printf '%q ' "${steps[@]}"); do
  set -- \$step
  case \$1 in
    shot) import -window root "$out/\$2.png" ;;
    key) shift; xdotool key --delay 100 "\$@" ;;
    type) shift; xdotool type --delay 30 "\$*" ;;
    click) xdotool mousemove "\$2" "\$3" click 1 ;;
    drag) xdotool mousemove "\$2" "\$3" mousedown 1 sleep 0.3 mousemove "\$4" "\$5" sleep 0.3 mouseup 1 ;;
    sleep) sleep "\$2" ;;
  esac
done
kill %2 2>/dev/null || true
SESSION
chmod +x "$profile/session.sh"
xvfb-run -a -s "-screen 0 1280x1024x24" "$profile/session.sh"
echo "screenshots in $out"

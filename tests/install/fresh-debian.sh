#!/usr/bin/env bash
# The README's two commands on a machine that has nothing yet: builds a minimal Debian 12
# root (debootstrap --variant=minbase bookworm, then only git, ca-certificates and sudo),
# clones this repository into it and, as root and as a user with passwordless sudo, each in a
# root of its own, checks that `./scripts/run` shows the window and `./scripts/test` exits 0.
# Prints how long each took. Run on demand, as root (it mounts and chroots); it takes a while
# and downloads some 500 packages per root.
#
#   sudo tests/install/fresh-debian.sh [root|user]...    (default: root user)
#
# It clones the committed HEAD of the repository it lies in. Environment:
#   FRESH_DEBIAN_MIRROR  Debian archive (http://deb.debian.org/debian)
#   FRESH_DEBIAN_CPUS    the CPUs the commands inside may use (0-5), as CI's machine may have few
#   FRESH_DEBIAN_STEPS   "run test" (default) or one of them
#   FRESH_DEBIAN_KEEP=1  keeps the roots and logs under the work folder it names
# The display is a virtual X server of the host's: a user's machine has one already, so
# `./scripts/run` must not need to install it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$here" rev-parse --show-toplevel)
mirror=${FRESH_DEBIAN_MIRROR:-http://deb.debian.org/debian}
cpus=${FRESH_DEBIAN_CPUS:-0-5}
steps=${FRESH_DEBIAN_STEPS:-run test}
modes=("$@")
[ ${#modes[@]} -gt 0 ] || modes=(root user)
for mode in "${modes[@]}"; do
    case "$mode" in
    root | user) ;;
    *)
        echo "usage: fresh-debian.sh [root|user]..." >&2
        exit 2
        ;;
    esac
done
[ "$(id -u)" -eq 0 ] || { echo "fresh-debian.sh: run it as root (it mounts and chroots)" >&2; exit 2; }

# Mounts made from here on are this process's own and vanish with it, whatever ends it.
if [ -z "${FRESH_DEBIAN_PRIVATE_MOUNTS:-}" ]; then
    exec env FRESH_DEBIAN_PRIVATE_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
fi

host_tools=(debootstrap:debootstrap Xvfb:xvfb xwininfo:x11-utils import:imagemagick identify:imagemagick
    taskset:util-linux)
missing=()
for entry in "${host_tools[@]}"; do
    command -v "${entry%%:*}" >/dev/null || missing+=("${entry#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "fresh-debian: installing on this machine: ${missing[*]}"
    env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /var/tmp/fresh-debian.XXXXXX)
xvfb_pid=""
mounted=()
mount_root() { # ROOT: what programs in it expect: /proc, /sys, /dev with /dev/pts and /dev/shm
    mount -t proc proc "$1/proc"
    mount --rbind /sys "$1/sys"
    mount --rbind /dev "$1/dev"
    mounted+=("$1")
}
unmount_root() { # ROOT
    local dir
    for dir in proc sys dev; do
        mountpoint -q "$1/$dir" && umount -R "$1/$dir"
    done
    return 0
}
cleanup() {
    set +e # every step, whatever failed before
    local root
    for root in "${mounted[@]}"; do
        unmount_root "$root" 2>/dev/null
    done
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if [ -n "${FRESH_DEBIAN_KEEP:-}" ]; then
        echo "fresh-debian: kept $work"
        return
    fi
    # Never delete through a mount that is still there.
    if grep -qF " $work/" /proc/self/mounts; then
        echo "fresh-debian: $work still has mounts; not deleting it" >&2
        return
    fi
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

log() { echo "fresh-debian: $* ($(date -u +%T))"; }
fail() {
    echo "FAIL: $*"
    exit 1
}

# --- The base root: what a minimal Debian 12 machine has, and git, ca-certificates, sudo ---
base="$work/base"
log "debootstrap --variant=minbase bookworm from $mirror"
debootstrap --variant=minbase bookworm "$base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 30 "$work/debootstrap.log"; fail "debootstrap failed"; }
cat >"$base/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
EOF
cp /etc/resolv.conf "$base/etc/resolv.conf"
mount_root "$base"
chroot "$base" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
chroot "$base" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    git ca-certificates sudo >/dev/null
chroot "$base" apt-get clean
# The certificate authorities this machine adds to Debian's (a network that inspects TLS has
# one): without them npm in the root cannot reach its registry where the host can.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    cp /usr/local/share/ca-certificates/*.crt "$base/usr/local/share/ca-certificates/"
    chroot "$base" update-ca-certificates >/dev/null
fi
unmount_root "$base"
# The packages a fresh machine has, to tell later what the scripts installed.
chroot "$base" dpkg-query -W -f='${Package}\n' | sort >"$work/base-packages"
log "base root: $(wc -l <"$work/base-packages") packages"

# --- A virtual X server on the host: the display a user's desktop would give ---------------
# A black root window, so that only a drawn window makes the screen more than one colour.
# The root reaches it over TCP on this machine: sharing the socket folder would let servers
# in the root and here take each other's display numbers.
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -listen tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 150); do
    [ -s "$work/display" ] && break
    sleep 0.2
done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=":$(head -n1 "$work/display")"
root_display="127.0.0.1$display"

# in_root ROOT MODE COMMAND: runs the shell command in the root, as root or as the user, in
# the clone, on the CPUs $cpus, with the environment a login there has.
in_root() {
    local root=$1 mode=$2 command=$3
    if [ "$mode" = root ]; then
        taskset -c "$cpus" chroot "$root" env -i HOME=/root TERM=dumb \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            bash -lc "cd ~/wallpaper && $command"
    else
        taskset -c "$cpus" chroot "$root" runuser -l dev -c "cd ~/wallpaper && $command"
    fi
}

results=()
for mode in "${modes[@]}"; do
    root="$work/$mode"
    cp -a "$base" "$root"
    mount_root "$root"
    home=/root
    if [ "$mode" = user ]; then
        chroot "$root" useradd -m -s /bin/bash dev
        echo 'dev ALL=(ALL) NOPASSWD:ALL' >"$root/etc/sudoers.d/dev"
        chmod 440 "$root/etc/sudoers.d/dev"
        home=/home/dev
    fi
    git clone -q --no-hardlinks "$repo" "$root$home/wallpaper"
    [ "$mode" = user ] && chroot "$root" chown -R dev:dev "$home/wallpaper"

    if [[ " $steps " == *" run "* ]]; then
        log "$mode: ./scripts/run on $display"
        start=$SECONDS
        in_root "$root" "$mode" "DISPLAY=$root_display ./scripts/run" >"$work/$mode-run.log" 2>&1 &
        run_pid=$!
        shown=""
        while kill -0 "$run_pid" 2>/dev/null && [ $((SECONDS - start)) -lt 3600 ]; do
            sleep 2
            # The window alone: its background colour is not yet the wallpaper drawn. (import
            # given a name it cannot find waits for a click, so the id is looked up first.)
            window=$(xwininfo -display "$display" -name "Live wallpaper" 2>/dev/null |
                awk '/Window id:/ {print $4}') || true
            [ -n "$window" ] || continue
            import -display "$display" -window "$window" "$work/$mode-shot.png" 2>/dev/null ||
                continue
            deviation=$(identify -format '%[fx:standard_deviation]' "$work/$mode-shot.png") ||
                continue
            if awk -v d="$deviation" 'BEGIN {exit !(d > 0.005)}'; then
                shown=$((SECONDS - start))
                break
            fi
        done
        # SIGTERM to the program alone (the one whose root is this root): it ends as a closed
        # window does, and its exit code comes back through the shells and chroot.
        for pid in $(pgrep -x wallpaper); do
            [ "$(readlink "/proc/$pid/root")" = "$root" ] && kill -TERM "$pid"
        done
        code=0
        wait "$run_pid" || code=$?
        [ -n "$shown" ] || { tail -n 40 "$work/$mode-run.log"; fail "$mode: ./scripts/run showed no window"; }
        # A window closed by SIGTERM ends with 0.
        [ "$code" -eq 0 ] || { tail -n 20 "$work/$mode-run.log"; fail "$mode: the window ended with $code on SIGTERM"; }
        chroot "$root" dpkg-query -W -f='${Package}\n' | sort >"$work/$mode-run-packages"
        added=$(comm -13 "$work/base-packages" "$work/$mode-run-packages" | wc -l)
        results+=("$mode: ./scripts/run showed the window after ${shown} s, installing $added packages")
        log "${results[-1]}"
    fi

    if [[ " $steps " == *" test "* ]]; then
        log "$mode: ./scripts/test"
        start=$SECONDS
        if ! in_root "$root" "$mode" ./scripts/test >"$work/$mode-test.log" 2>&1; then
            grep -E "FAILED|Failed|failed|Error" "$work/$mode-test.log" | tail -n 40
            FRESH_DEBIAN_KEEP=1
            fail "$mode: ./scripts/test failed after $((SECONDS - start)) s; its log: $work/$mode-test.log"
        fi
        results+=("$mode: ./scripts/test exited 0 after $((SECONDS - start)) s")
        log "${results[-1]}"
    fi
    unmount_root "$root"
done
printf '%s\n' "${results[@]}"

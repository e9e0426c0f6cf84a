#!/usr/bin/env bash
# The Debian package on a clean machine: builds a minimal Debian 12 root (essential packages and
# apt, from this machine's own mirror), installs the package there with apt, and runs
# check_installed.sh in it as an unprivileged user. Downloaded packages are kept under the
# dependency prefix, so later runs fetch only the package lists.
# Usage: clean_root_test.sh <package.deb> <dependency prefix>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
deb=$(realpath "$1")
archives=$2/clean-root/archives

skip() { echo "clean root: SKIPPED, this machine cannot create a Debian root: $*" >&2; exit 0; }
command -v mmdebstrap >/dev/null || skip "mmdebstrap is not installed"
if [ "$(id -u)" -eq 0 ]; then
  mode=root
elif unshare --user --map-root-user true 2>/dev/null && grep -q "^$(id -un):" /etc/subuid 2>/dev/null; then
  mode=unshare
else
  skip "it needs root, or user namespaces with subordinate ids for $(id -un) (mmdebstrap --mode=unshare)"
fi
mirror=$("$repo/scripts/debian-mirror.sh")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the checks read: a two-page PDF made like the demo vault's, and the tiny test model.
"$repo/scripts/make-demo-samples.py" "$work/samples" >/dev/null
mkdir -p "$work/in"
cp "$deb" "$work/in/cartulo-tools.deb"
cp "$work/samples/northwind-invoice-2024-11.pdf" "$work/in/invoice.pdf"
cp -r "$repo/tests/data/embedding" "$work/in/model"
cp "$here/check_installed.sh" "$work/in/"
chmod -R a+rX "$work/in"
mkdir -p "$archives"

start=$(date +%s)
# The root is thrown away at the end (target /dev/null). The hooks keep the downloaded packages
# (sync-in/sync-out), install the package with apt, and run the checks as nobody.
mmdebstrap --mode="$mode" --variant=apt --quiet \
  --skip=download/empty --skip=essential/unlink \
  --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
  --setup-hook="sync-in '$archives' /var/cache/apt/archives/" \
  --customize-hook="copy-in '$work/in' /tmp" \
  --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/in/cartulo-tools.deb >/dev/null' \
  --customize-hook="sync-out /var/cache/apt/archives '$archives'" \
  --customize-hook='mkdir -p "$1"/tmp/home && chown 65534:65534 "$1"/tmp/home' \
  --customize-hook='chroot --userspec=65534:65534 "$1" env -i HOME=/tmp/home PATH=/usr/bin:/bin sh /tmp/in/check_installed.sh /tmp/in' \
  bookworm /dev/null "deb $mirror bookworm main"
echo "clean root: the package installed with apt and its programs ran as nobody ($(( $(date +%s) - start )) s)"

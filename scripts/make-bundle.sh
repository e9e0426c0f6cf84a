#!/usr/bin/env bash
# Packs cartulo-mcp of a build folder into an MCP bundle, the file desktop assistant hosts
# install in one step: <output folder>/cartulo-tools-<version>-linux-<arch>.mcpb (its path is
# the last line of output). The bundle holds
#   manifest.json                      packaging/mcpb-manifest.json, with the version and the tool
#                                      list that the program reports (scripts/bundle-manifest.cjs)
#   server/linux/bin/cartulo-mcp       the program, stripped
#   server/linux/lib/cartulo-tools/    every library it loads beyond the C and C++ runtimes, found
#                                      through its run path as in the installed tree
#   server/linux/share/cartulo-tools/  the search's table of translations, found beside the
#                                      program as in the installed tree
#   LICENSE, copyright, copyright.<Debian package of each library copied from the system>,
#   copyright.freedict (the dictionaries the table is read from)
# and is checked with the bundle tool of the format's makers, which must accept it without a
# warning. Nothing in it names a folder of the build machine.
# Usage: make-bundle.sh <build folder> <output folder>; CARTULO_NODE_DIR names the folder where
# scripts/install-deps.sh installed the npm packages.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
out=$2
mcpb=${CARTULO_NODE_DIR:?must name the npm packages of scripts/install-deps.sh}/node_modules/.bin/mcpb
log() { echo "make-bundle: $*" >&2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/cartulo-tools
bin=$stage/server/linux/bin
lib=$stage/server/linux/lib/cartulo-tools
mkdir -p "$bin" "$lib"
install -m 755 "$build/bin/cartulo-mcp" "$bin/"
strip --strip-unneeded "$bin/cartulo-mcp"
install -m 644 "$repo/LICENSE" "$repo/packaging/copyright" "$stage/"
install -D -m 644 "$build/share/cartulo-tools/translations.tsv" "$stage/server/linux/share/cartulo-tools/translations.tsv"
install -m 644 /usr/share/doc/dict-freedict-eng-nld/copyright "$stage/copyright.freedict"

# The C and C++ runtimes come from the host: glibc is tied to the host's loader, and any
# system new enough for the program's glibc has a C++ runtime new enough for it too.
libraries=$(ldd "$build/bin/cartulo-mcp" | awk '$2 == "=>" {print $1, $3}')
while read -r name path; do
  case $name in
    linux-vdso.so.* | ld-linux*.so.* | libc.so.* | libm.so.* | libpthread.so.* | libdl.so.* | librt.so.* | \
    libstdc++.so.* | libgcc_s.so.*) continue ;;
  esac
  [ -f "$path" ] || { log "$name: not found"; exit 1; }
  real=$(realpath "$path")
  install -m 644 "$real" "$lib/$name"
  case $(realpath -s "$path") in
    "$build/lib/cartulo-tools/"*) ;;  # the program's own private library: packaging/copyright has its licence
    *)
      # merged /usr: dpkg may know the file under /lib rather than /usr/lib
      package=$(dpkg-query -S "$real" 2>/dev/null || dpkg-query -S "${real#/usr}" 2>/dev/null) \
        || { log "$name: no Debian package owns $real, so its licence is unknown"; exit 1; }
      package=${package%%:*}
      install -m 644 "/usr/share/doc/$package/copyright" "$stage/copyright.$package" ;;
  esac
done <<< "$libraries"

node "$repo/scripts/bundle-manifest.cjs" "$repo/packaging/mcpb-manifest.json" "$build/bin/cartulo-mcp" \
  "$stage/manifest.json"
checked=$("$mcpb" validate "$stage/manifest.json" 2>&1) || { echo "$checked" >&2; exit 1; }
[ "$checked" = "Manifest schema validation passes!" ] || { log "the bundle tool warns:"; echo "$checked" >&2; exit 1; }

version=$(node -p 'require(process.argv[1]).version' "$stage/manifest.json")
mkdir -p "$out"
bundle=$(realpath "$out")/cartulo-tools-$version-linux-$(node -p process.arch).mcpb
(cd "$stage" && "$mcpb" pack . "$bundle") >&2
echo "$bundle"

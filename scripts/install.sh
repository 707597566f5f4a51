#!/usr/bin/env bash
# make install, make install-strip and make uninstall. An install copies what `make build` made, and
# nothing else: it builds nothing, so `sudo make install` after a build as yourself leaves the build
# folder yours. The only file it writes there is the record of what it put in place, which `make
# uninstall` reads, and that file goes to the folder's owner.
#   scripts/install.sh install|install-strip|uninstall BUILD PREFIX DESTDIR
# PREFIX is "" when not given: the prefix the build was made for.
set -euo pipefail
cd "$(dirname "$0")/.."
action=$1 build=${2%/} asked=${3%/} destdir=${4%/}
record=$build/install_record.txt

say() { echo "make $action: $*" >&2; }

# The make command line that does `target` with this BUILD and `extra` arguments, ready to paste.
command_line() {
  local target=$1 extra=${2:-} line
  line="make $target"
  [ "$build" = build ] || line+=" BUILD=$(printf %q "$build")"
  echo "$line$extra"
}

# The prefix the build folder was configured with, "" when it never was.
configured=""
if [ -f "$build/CMakeCache.txt" ]; then
  configured=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
  configured=${configured%/}
fi

# The record leaves the folder's owner its owner, whoever installs.
hand_back() {
  if [ "$(id -u)" -eq 0 ]; then chown --reference="$build" "$@"; fi
}

install_files() {
  local prefix_argument=""
  [ -z "$asked" ] || prefix_argument=" PREFIX=$(printf %q "$asked")"
  local as=""
  [ -z "${SUDO_USER:-}" ] || as=" as yourself, not through sudo,"
  # `make build` writes installed/ready, holding the prefix, once everything installed is made.
  local ready=$build/installed/ready built=""
  [ -f "$ready" ] && built=$(head -n 1 "$ready") && built=${built%/}
  if [ -z "$built" ] || [ "$built" != "$configured" ]; then
    say "$build/ holds no finished build to install; make it first,$as with: $(command_line build "$prefix_argument")"
    exit 1
  fi
  if [ -n "$asked" ] && [ "$asked" != "$built" ]; then
    say "$build/ is built for $built, and what it installs names the places under it; to install under $asked," \
        "build for it first: $(command_line build "$prefix_argument")"
    exit 1
  fi
  local newer
  newer=$(find CMakeLists.txt cmake src tools man examples editors docs README.md CHANGELOG.md LICENSE \
               -newer "$ready" -type f ! -name '.*' -print -quit 2>/dev/null || true)
  if [ -n "$newer" ]; then
    say "$newer changed after $build/ was built; build it again first,$as with: $(command_line build)"
    exit 1
  fi

  rm -f "$build/install_manifest.txt"
  local strip=()
  [ "$action" = install-strip ] && strip=(--strip)
  if ! DESTDIR="$destdir" cmake --install "$build" ${strip[@]+"${strip[@]}"}; then
    [ "$(id -u)" -eq 0 ] || say "could not put everything in place under $destdir$built; if it is not yours:" \
                                "sudo $(command_line "$action" "${destdir:+ DESTDIR=$(printf %q "$destdir")}")"
    exit 1
  fi
  { printf 'prefix %s\ndestdir %s\n' "$built" "$destdir"; cat "$build/install_manifest.txt"; echo; } >"$record.new"
  hand_back "$record.new"
  mv "$record.new" "$record"
  rm -f "$build/install_manifest.txt"
}

uninstall_files() {
  if [ ! -f "$record" ]; then
    say "nothing to remove: $build/ holds no record of an install ($record, which make install writes)"
    exit 1
  fi
  local prefix destdir_then
  prefix=$(sed -n '1s/^prefix //p' "$record")
  destdir_then=$(sed -n '2s/^destdir //p' "$record")
  local wanted=${asked:-${configured:-$prefix}}
  if [ "$prefix" != "$wanted" ] || [ "$destdir_then" != "$destdir" ]; then
    local where="$prefix" fix=""
    [ "$prefix" = "$configured" ] || fix=" PREFIX=$(printf %q "$prefix")"
    [ -z "$destdir_then" ] || { where="$prefix in DESTDIR $destdir_then"; fix=" DESTDIR=$(printf %q "$destdir_then")$fix"; }
    local here="$wanted"
    [ -z "$destdir" ] || here="$wanted in DESTDIR $destdir"
    say "the last install from $build/ went to $where, not $here; to remove it: $(command_line uninstall "$fix")"
    exit 1
  fi
  local removed=0 gone=0 file
  while IFS= read -r file; do
    [ -n "$file" ] || continue
    file=$destdir$file
    if [ -e "$file" ] || [ -L "$file" ]; then
      rm -f -- "$file"
      echo "removed $file"
      removed=$((removed + 1))
    else
      gone=$((gone + 1))
    fi
  done < <(tail -n +3 "$record")
  # Quorin's own folders, deepest first, once nothing is left in them.
  local folder
  while IFS= read -r folder; do
    folder=$destdir$prefix/$folder
    if [ -d "$folder" ] && rmdir -- "$folder" 2>/dev/null; then echo "removed $folder/"; fi
  done < <(sort -r "$build/installed/own_folders" 2>/dev/null)
  rm -f "$record"
  if [ "$gone" -eq 0 ]; then
    say "removed the $removed files the last install put in place"
  else
    say "removed $removed of the $((removed + gone)) files the last install put in place; $gone were gone already"
  fi
}

case $action in
  install | install-strip) install_files ;;
  uninstall) uninstall_files ;;
  *) echo "usage: scripts/install.sh install|install-strip|uninstall BUILD PREFIX DESTDIR" >&2; exit 2 ;;
esac

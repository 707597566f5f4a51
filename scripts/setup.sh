#!/usr/bin/env bash
# Makes sure this machine has what the tests, the benchmarks and the optional sjt outputs need:
# Debian packages (installed with apt-get, as root or else through sudo) and the test tools in
# tests/web (installed with `npm ci` from the committed lock file). Where neither root nor sudo is at
# hand it stops with the one command that installs what is missing, so a test never passes only
# because its tool is absent. `make setup` runs it; `make test` does first.
#   scripts/setup.sh            everything `make test` needs
set -euo pipefail
cd "$(dirname "$0")/.."

# Each package, and why:
#   tmux             the real-terminal tests run the viewer inside it
#   libgtest-dev     GoogleTest, for the test binary
#   chromium         the exported web site is tested in a real browser (headless)
#   fonts-dejavu-core  a font with the box-drawing glyphs, for the browser's screenshots
#   libansilove-dev  sjt is built with its header for png, which loads the library to draw pages in
#                    the PC's own font
#   graphviz         sjt map writes pictures through dot; the tests check dot accepts the map
#   libpng-dev       the tests decode sjt png's pictures to check their pixels
#   mandoc           lints the manual pages
#   man-db           the manual pages are checked as `man -l` shows them
#   ncurses-term     the terminfo entries the key decoder is tested against
#   libncurses-dev   the benchmark's yardstick for bytes sent
#   dpkg-dev file    CPack works out the package's dependencies with dpkg-shlibdeps
#   libre2-dev       sjt find matches patterns in linear time, whatever the pattern
#   libmicrohttpd-dev  sjt serve's HTTP server (event-driven: slow or stalled clients hold no thread)
#   pkg-config       CMake finds RE2 and libmicrohttpd through it, and the folders bash-completion and
#                    fish keep completions in
#   firefox-esr      the web site is tested in Firefox as well as Chromium
#   texinfo          makeinfo's site of the same text is the benchmark's yardstick for size
#   zsh fish bash-completion  the shell completions are tested in each shell, as installed and as
#                    a new user starts it
#   lintian          the Debian package is checked the way Debian checks packages
#   vim              the .sjs syntax file is tested in Vim run headless
#   time             GNU time measures the peak memory of an archive's export (make bench)
#   emscripten       builds the viewer a second time for web pages, which sjt html's sites run
#   parallel         GNU parallel runs an archive's export in shares (sjt html --shard) and the join
#                    after them, as a batch engine would
packages=(tmux libgtest-dev chromium fonts-dejavu-core libansilove-dev graphviz libpng-dev mandoc man-db
          ncurses-term libncurses-dev dpkg-dev file libre2-dev libmicrohttpd-dev pkg-config firefox-esr
          texinfo zsh fish bash-completion lintian vim time emscripten parallel)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$package")
done
# Node.js may come from outside Debian; only its absence asks for Debian's. npm is asked for once
# Node.js is in place, and only if it did not come with it: some nodejs packages (NodeSource's) carry
# their own npm and conflict with Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)

# apt-get as root, or through sudo; without either, the command to give as root.
updated=no
install_packages() {
  local as=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup: missing $*; as root, install them with:" >&2
      echo "  apt-get install --no-install-recommends $*" >&2
      exit 1
    fi
    as=(sudo)
  fi
  if ! command -v apt-get >/dev/null 2>&1; then
    echo "setup: missing $*, and this system has no apt-get to install them with" >&2
    exit 1
  fi
  echo "setup: installing $*${as:+ (through sudo)}"
  if [ "$updated" = no ]; then
    ${as[@]+"${as[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    updated=yes
  fi
  ${as[@]+"${as[@]}"} env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}

[ ${#missing[@]} -eq 0 ] || install_packages "${missing[@]}"
command -v npm >/dev/null 2>&1 || install_packages npm

# npm ci only when the installed tree is not the locked one.
web=tests/web
if ! cmp -s "$web/package-lock.json" "$web/node_modules/.package-lock.json.ci" 2>/dev/null; then
  echo "setup: npm ci in $web"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$web/package-lock.json" "$web/node_modules/.package-lock.json.ci"
fi

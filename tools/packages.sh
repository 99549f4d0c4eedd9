# Sourced by ./run, ./test and ./fuzz.sh: installs the Debian packages Quorvane
# needs, asking apt only when one of them is missing, so a prepared machine
# pays nothing.

# What the program needs to be built and started by ./run: the compiler and
# the libraries; the time zones, the Japanese fonts and a color emoji font
# (mails' emoji are drawn from it, not as boxes), the nkf program the
# optional converter runs, and the MIME and desktop databases ferrimont
# updates.
QV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n
  libicu-dev libarchive-dev liblhasa-dev libxxhash-dev
  tzdata fonts-noto-cjk fonts-noto-color-emoji shared-mime-info desktop-file-utils
  nkf
)

# What ./test adds: GoogleTest for the test programs, clang for the fuzz
# build (./fuzz.sh), an X server for
# the screenshots and the preview benchmark, a window manager that draws
# frames (openbox) and the X tools that ask it where windows are, close them
# and press keys (xprop and xwininfo, wmctrl, xdotool) for the test of the
# program's windows, what the ferrimont tests ask the
# desktop's file types with, and the browser check of the HTML export
# (Debian's Chromium and Node.js; npm and playwright-core follow below),
# and Python, whose email package reads the mails the exports write.
QV_TEST_PACKAGES=(
  libgtest-dev libgmock-dev python3
  clang libclang-rt-14-dev
  xvfb xauth
  openbox x11-utils wmctrl xdotool
  xdg-utils libfile-mimeinfo-perl libglib2.0-bin
  chromium nodejs
)

# Installs those of the packages named that are missing, in one apt run.
qv_install_missing() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The program's packages (./run).
qv_install_packages() {
  qv_install_missing "${QV_PACKAGES[@]}"
}

# The program's packages and those the tests add (./test, ./fuzz.sh).
qv_install_test_packages() {
  qv_install_missing "${QV_PACKAGES[@]}" "${QV_TEST_PACKAGES[@]}"
}

# Configures and builds; with target names, builds only those (and what
# they need), otherwise everything.
qv_configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  # QV_TESTS=ON (./test) makes the test programs a requirement.
  cmake -S . -B build -G Ninja -DQV_WERROR="$werror" -DQV_TESTS="${QV_TESTS:-OFF}" >/dev/null
  qv_build build "$@"
}

# How many compile jobs (and test programs in ./test) run at once: QV_JOBS,
# else CMake's own CMAKE_BUILD_PARALLEL_LEVEL, else one per core. Prints the
# number; any other value than a whole number from 1 to 9999 is refused
# with the variable's name.
qv_jobs() {
  local name=QV_JOBS value=${QV_JOBS:-}
  if [ -z "$value" ] && [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
    name=CMAKE_BUILD_PARALLEL_LEVEL value=$CMAKE_BUILD_PARALLEL_LEVEL
  fi
  if [ -z "$value" ]; then
    nproc
  elif [[ $value =~ ^[1-9][0-9]{0,3}$ ]]; then
    echo "$value"
  else
    echo "$name=$value: the number of jobs at once must be a whole number from 1 to 9999, such as $name=2" >&2
    return 1
  fi
}

# Builds the build folder given with qv_jobs jobs; with target names after
# it, only those (and what they need), otherwise everything.
qv_build() {
  local dir=$1 jobs
  shift
  jobs=$(qv_jobs)
  local targets=()
  [ "$#" -gt 0 ] && targets=(--target "$@")
  cmake --build "$dir" -j "$jobs" "${targets[@]}"
}

# The rest of the browser check of the HTML export (./test): npm (bundled
# with some Node.js builds, a package of its own in Debian) and
# playwright-core from npm, pinned, in the ignored folder .cache/browser-check.
QV_PLAYWRIGHT_VERSION=1.66.0
QV_PLAYWRIGHT_DIR=.cache/browser-check

qv_install_npm() {
  command -v npm >/dev/null 2>&1 && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends npm
}

# Asks npm only when the pinned version is not there yet, so a prepared
# machine needs no network; fails when it cannot be had.
qv_install_browser_check() {
  qv_install_npm
  local have
  have=$(cd "$QV_PLAYWRIGHT_DIR" 2>/dev/null &&
         node -p "require('./node_modules/playwright-core/package.json').version" 2>/dev/null || true)
  [ "$have" = "$QV_PLAYWRIGHT_VERSION" ] && return 0
  echo "Installing playwright-core@$QV_PLAYWRIGHT_VERSION into $QV_PLAYWRIGHT_DIR"
  mkdir -p "$QV_PLAYWRIGHT_DIR"
  npm install --prefix "$QV_PLAYWRIGHT_DIR" --no-audit --no-fund --no-save --loglevel=error \
    "playwright-core@$QV_PLAYWRIGHT_VERSION"
}

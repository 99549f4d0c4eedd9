# Sourced by ./run and ./test: installs the Debian packages Quorvane needs,
# asking apt only when one of them is missing, so a prepared machine pays nothing.
QV_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  qt6-base-dev qt6-translations-l10n
  libicu-dev libarchive-dev liblhasa-dev
  tzdata fonts-noto-cjk shared-mime-info desktop-file-utils
  clang libclang-rt-14-dev
  xvfb xauth
  xdg-utils libfile-mimeinfo-perl libglib2.0-bin
  nkf
)

qv_install_packages() {
  local missing=()
  local p
  for p in "${QV_PACKAGES[@]}"; do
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

qv_configure_and_build() {
  local werror=OFF
  [ "${CI:-}" = "true" ] && werror=ON
  cmake -S . -B build -G Ninja -DQV_WERROR="$werror" >/dev/null
  cmake --build build -j "$(nproc)"
}

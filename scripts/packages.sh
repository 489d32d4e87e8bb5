# The Debian packages that building, testing and running the suite need, and their check.
# Sourced by scripts/test and scripts/run.

packages=(build-essential cmake ninja-build pkg-config python3 libsqlite3-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core libjpeg-dev libpng-dev
          clang libclang-rt-dev locales)

# install_missing_packages SCRIPT: installs the missing packages with apt-get when run as root;
# otherwise names them and exits with status 1.
install_missing_packages() {
    local missing=()
    local package
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$1: missing packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

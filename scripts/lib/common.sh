# Shared by the scripts in scripts/: finding the project, installing what is missing, configuring and building.
# Source it; it defines functions only.

orlit_root() { cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd; }

# Packages the build and the tests need, by the names that Debian 12, Debian 13 and Debian testing share (git
# gives the packages their date and lets the package tests copy the tree; the stand-in HTTP server of the demo
# needs python3; cpack's .deb packages need dpkg-shlibdeps from dpkg-dev, and file; the update check's tests
# start nginx as the update server and squid as a forward proxy; the manual page test renders orlit-host's
# page with groff; the declarations test reads the installed headers with clang). The package tests check
# the packages with lintian.
ORLIT_PACKAGES=(git cmake ninja-build g++ clang pkg-config qtbase5-dev zlib1g-dev libboost-dev libgtest-dev libgmock-dev
    python3 locales-all openssl dpkg-dev file nginx squid groff-base)
ORLIT_PACKAGE_TEST_PACKAGES=(lintian)
ORLIT_BENCH_PACKAGES=(libbenchmark-dev libinih-dev libssl-dev)
# The docs target (HTML of the public headers) and its test.
ORLIT_DOCS_PACKAGES=(doxygen)
# A build against Qt 6 (scripts/test --qt6) takes these instead of qtbase5-dev: Qt 6 Core and Network with
# their CMake packages and moc.
ORLIT_QT6_PACKAGES=(qt6-base-dev)

# orlit_sanitizer_packages: installs clang where it is missing, then prints the packages of a sanitizer build,
# one a line: clang and the sanitizer runtime of that clang's major version (libclang-rt-14-dev for clang 14
# on Debian 12, libclang-rt-19-dev on Debian 13, ...), so that the runtime always matches the compiler that
# the presets call.
orlit_sanitizer_packages() {
    orlit_ensure_packages clang >&2 || return 1
    local version
    version=$(clang -dumpversion) || { echo "orlit: clang -dumpversion failed" >&2; return 1; }
    printf '%s\n' clang "libclang-rt-${version%%.*}-dev"
}

# orlit_packages_for_qt MAJOR: prints ORLIT_PACKAGES, one a line, with the Qt packages of Qt MAJOR (5 or 6).
orlit_packages_for_qt() {
    local pkg
    for pkg in "${ORLIT_PACKAGES[@]}"; do
        [ "$1" = 6 ] && [ "$pkg" = qtbase5-dev ] && continue
        printf '%s\n' "$pkg"
    done
    [ "$1" != 6 ] || printf '%s\n' "${ORLIT_QT6_PACKAGES[@]}"
}

# orlit_ensure_packages PKG...: installs the Debian packages that are not installed yet.
orlit_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "orlit: please install these packages (no apt-get on this machine): ${missing[*]}" >&2
        return 1
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "orlit: missing packages ${missing[*]}; run as root or install sudo, then try again" >&2
            return 1
        fi
    fi
    echo "orlit: installing ${missing[*]}"
    "${sudo[@]}" apt-get update -qq || { echo "orlit: apt-get update failed" >&2; return 1; }
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        || { echo "orlit: could not install ${missing[*]}" >&2; return 1; }
}

# orlit_configure_and_build PRESET BUILD_DIR [cmake options...]: configures BUILD_DIR with the configure preset
# PRESET of CMakePresets.json and the options (each run, so that changed options take effect; CMake keeps
# what did not change) and builds it; a second run rebuilds only what changed.
orlit_configure_and_build() {
    local preset=$1 build=$2
    shift 2
    local root
    root=$(orlit_root)
    (cd "$root" && cmake --preset "$preset" -B "$build" "$@") || return 1
    cmake --build "$build" -- -j"$(nproc)" || return 1
}

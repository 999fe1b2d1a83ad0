# Shared by the Windows build scripts (sourced): the cache, the toolchain, and Debian sources fetched
# through a private apt configuration, so that the machine's own stays untouched.
win_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
win_cache=${MEMVELA_WIN_CACHE:-$HOME/.cache/memvela}
win_toolchain=$win_root/cmake/mingw-w64-x86_64.cmake
win_jobs=${JOBS:-2}

win_apt() {
    local aptdir=$win_cache/apt
    mkdir -p "$aptdir/lists/partial" "$aptdir/archives/partial" "$aptdir/cache"
    if [ ! -f "$aptdir/sources.list" ]; then
        local mirror
        mirror=$(grep -rhoE '^(URIs:|deb) +https?://[^ ]*/debian/?( |$)' /etc/apt/sources.list \
            /etc/apt/sources.list.d/ 2>/dev/null | grep -oE 'https?://[^ ]*' | head -1 || true)
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
            "${mirror:-http://deb.debian.org/debian} bookworm main" > "$aptdir/sources.list"
    fi
    apt-get -o "Dir::Etc::sourcelist=$aptdir/sources.list" -o Dir::Etc::sourceparts=- \
        -o "Dir::State::Lists=$aptdir/lists" -o "Dir::Cache=$aptdir/cache" \
        -o "Dir::Cache::Archives=$aptdir/archives" -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1 "$@"
}

# Unpacks Debian's source of PACKAGE at VERSION into DIR (once). When the mirror lacks the Debian part,
# the upstream tarball alone is used and the script says so.
win_debian_source() {
    local package=$1 version=$2 dir=$3
    [ -f "$dir/CMakeLists.txt" ] && return 0
    local src=$win_cache/src upstream=${version%-*}
    upstream=${upstream#*:}
    mkdir -p "$src"
    [ -d "$win_cache/apt/lists" ] && ls "$win_cache/apt/lists/"*Sources* > /dev/null 2>&1 || win_apt update
    (cd "$src" && win_apt source --download-only "$package=$version") || true
    rm -rf "$dir"
    if [ -f "$src/${package}_${version}.dsc" ] && [ -f "$src/${package}_${version}.debian.tar.xz" ]; then
        dpkg-source -x "$src/${package}_${version}.dsc" "$dir"
    else
        local orig
        orig=$(ls "$src/${package}_${upstream}".orig.tar.* 2>/dev/null | head -1)
        [ -n "$orig" ] || { echo "no source of $package $version could be fetched" >&2; return 1; }
        echo "note: the Debian part of $package $version is missing on the mirror; building the upstream" \
            "tarball without Debian's patches" >&2
        mkdir -p "$dir"
        tar -xf "$orig" -C "$dir" --strip-components=1
    fi
}

# True when PREFIX was built from exactly TEXT (the stamp written by win_stamp).
win_fresh() { [ -f "$1/.memvela-stamp" ] && [ "$(cat "$1/.memvela-stamp")" = "$2" ]; }
win_stamp() { printf '%s' "$2" > "$1/.memvela-stamp"; }

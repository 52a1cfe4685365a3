#!/bin/sh
# Installs everything a fresh Debian 12 x86_64 machine needs to build and test
# the runtime: the i386 libraries it links against (and OpenAL Soft, which
# it loads for the game's openal32 calls), the mingw cross compiler
# for the Windows test programs and qemu-i386 to run i386 programs on kernels
# that cannot. opengl32's adapters are generated from the OpenGL registry
# (khronos-api) and glu32 calls Mesa's GLU. The text tests read the
# Liberation fonts (metric-compatible with the fonts games ship) and judge
# them with Debian's python3 and fontTools. The image decoder's tests make their corpus with ImageMagick,
# icoutils and libtiff's tools, and its fuzz run builds against the build
# machine's own libpng, libjpeg-turbo and libtiff. The component-service
# tests judge the XML DOM with xmllint and the regular expressions with
# pcre2test, and the DOM tree's mutation run builds against the build
# machine's own TinyXML. The Wayland tests run the demo under weston's
# headless backend, given a seat by a weston module of their own built
# against libweston's headers. The tests on Xvfb read what the X server
# holds (a window's pixels, its cursor, its gamma table) with small
# programs of the build machine built against Xlib, XFixes and RandR; the
# ones of what a player does to a window through a window manager
# (minimise, restore) run Debian's jwm beside the game. ccache keeps what
# the build compiled, for the next build of the same sources. Run
# as root. Quick when everything is already
# present.
set -eu

I386_PACKAGES="
libc6-dev:i386
zlib1g-dev:i386
libfreetype-dev:i386
libfontconfig-dev:i386
libpng-dev:i386
libjpeg62-turbo-dev:i386
libtiff-dev:i386
libpcre3-dev:i386
libtinyxml-dev:i386
libtommath-dev:i386
libtomcrypt-dev:i386
libsdl2-dev:i386
libwayland-dev:i386
libegl-dev:i386
libgl-dev:i386
libegl-mesa0:i386
libgl1-mesa-dri:i386
libgtest-dev:i386
libavformat-dev:i386
libavcodec-dev:i386
libswscale-dev:i386
libswresample-dev:i386
libavutil-dev:i386
libxkbcommon-dev:i386
libxkbcommon-x11-dev:i386
libx11-dev:i386
libxfixes-dev:i386
libxrandr-dev:i386
libcurl4-openssl-dev:i386
libopenal-dev:i386
libglu1-mesa-dev:i386
"
HOST_PACKAGES="
ccache
gcc-multilib
g++-multilib
qemu-user
gcc-mingw-w64-i686
g++-mingw-w64-i686
cmake
ninja-build
pkg-config
openssl
ca-certificates
netbase
iproute2
ffmpeg
python3
sox
glslang-tools
glslang-dev
libgtest-dev
xkb-data
libx11-data
xvfb
xdotool
jwm
libx11-dev
libxfixes-dev
libxrandr-dev
xclip
x11-xkb-utils
imagemagick
icoutils
libtiff-tools
libpng-dev
libjpeg62-turbo-dev
libtiff-dev
fonts-liberation
python3-fonttools
khronos-api
libxml2-utils
pcre2-utils
libtinyxml-dev:amd64
weston
libweston-10-dev
"

missing=""
for p in $I386_PACKAGES $HOST_PACKAGES; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    case "$status" in
        "install ok installed"*) ;;
        *) missing="$missing $p" ;;
    esac
done

if [ -z "$missing" ]; then
    echo "setup: all packages present"
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages:$missing" >&2
    echo "setup: run this script as root to install them" >&2
    exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
echo "setup: installed$missing"

# Sourced by the scripts (not run): the repository root, the virtual
# environment first on PATH, ccache in front of the compilers where it is
# installed, and the installation of missing Debian packages.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PATH="$root/.venv/bin:$PATH"
export CCACHE_BASEDIR="$root"
# For cmake's configure step (launcher) and for builds that cmake starts on
# its own, such as pip's (the environment variables).
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi

# apt_install package...: installs those of the Debian packages that are
# missing (with sudo unless root); quick when all are there.
apt_install() {
  local name=${0##*/} missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "$name: installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q || { echo "$name: apt-get update failed" >&2; return 1; }
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" \
    || { echo "$name: apt-get install failed for: ${missing[*]}" >&2; return 1; }
}

# Parallel build and test jobs: every core unless QUARNELITE_JOBS says fewer
# (several builds sharing one machine).
jobs=${QUARNELITE_JOBS:-$(nproc)}

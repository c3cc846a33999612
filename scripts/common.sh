# Shared by the scripts: repo root, generator and compiler launcher.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${BRAKVEL_JOBS:-2}"
cmake_common=(-G Ninja)
if command -v ccache >/dev/null 2>&1; then
  cmake_common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root"
fi

# Shared by the scripts: repo root, generator and compiler launcher.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${BRAKVEL_JOBS:-2}"

# The compiler launcher is part of every compile command, so a tree configured
# without it and later with it compiles everything again. It is decided after
# the set-up, which installs ccache: a fresh machine's first build already uses it.
decide_compiler_launcher() {
  cmake_common=(-G Ninja)
  if command -v ccache >/dev/null 2>&1; then
    cmake_common+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$root"
    # lets ccache keep the compiles that use a precompiled header
    export CCACHE_SLOPPINESS=pch_defines,time_macros
  fi
}

# Installs what is missing (scripts/setup.sh [build]), then decides the launcher.
set_up_machine() {
  "$root/scripts/setup.sh" "$@"
  decide_compiler_launcher
}

decide_compiler_launcher

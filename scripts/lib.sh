# Shared by scripts/run and scripts/test: installs what is missing and builds.
# shellcheck shell=bash

QUAMO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
QUAMO_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev ncurses-base ncurses-bin
                libgtest-dev libgmock-dev tmux clang libclang-rt-dev
                libcairo2-dev libpango1.0-dev fonts-liberation2 poppler-utils
                nlohmann-json3-dev iso-codes
                libcups2-dev cups cups-client cups-daemon cups-filters cups-ipp-utils socat openssl
                dbus dbus-daemon curl python3-vobject)
# What scripts/package needs besides the build dependencies listed in debian/control.
QUAMO_PACKAGING=(debhelper dpkg-dev fakeroot lintian man-db git)

# quamo_install [PACKAGES...]: installs those of PACKAGES (default QUAMO_PACKAGES) not yet installed.
quamo_install() {
  local missing=() wanted=("$@")
  [ $# -eq 0 ] && wanted=("${QUAMO_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" >&2
}

# quamo_build DIR [cmake options...] [-- targets...]
quamo_build() {
  local dir=$1 options=() targets=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=("$@")
  cmake -S "$QUAMO_ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$(nproc)"
  fi
}

# quamo_fuzz_targets: the names of the libFuzzer targets of fuzz/.
quamo_fuzz_targets() {
  for src in "$QUAMO_ROOT"/fuzz/*.cpp; do basename "$src" .cpp; done
}

# quamo_build_fuzz: builds every libFuzzer target of fuzz/ with clang in build-fuzz/.
quamo_build_fuzz() {
  local targets
  mapfile -t targets < <(quamo_fuzz_targets)
  quamo_build "$QUAMO_ROOT/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUAMO_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++ -- "${targets[@]}"
}

# quamo_fuzz_all BUILD-DIR SECONDS: runs every fuzz target on its corpus, all at once;
# fails on a finding.
quamo_fuzz_all() {
  local dir=$1 seconds=$2 status=0 names=() pids=()
  mkdir -p "$dir/artifacts"
  for src in "$QUAMO_ROOT"/fuzz/*.cpp; do
    local name
    name=$(basename "$src" .cpp)
    mkdir -p "$dir/corpus/$name"
    echo "fuzzing $name for ${seconds}s" >&2
    (cd "$dir" && exec "./$name" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=20 \
      -artifact_prefix="$dir/artifacts/$name-" -print_final_stats=0 \
      "$dir/corpus/$name" "$QUAMO_ROOT/fuzz/corpus/$name" >"$dir/$name.log" 2>&1) &
    names+=("$name")
    pids+=($!)
  done
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzz target ${names[$i]} found a fault; see $dir/${names[$i]}.log and $dir/artifacts/" >&2
      tail -20 "$dir/${names[$i]}.log" >&2
      status=1
    fi
  done
  return $status
}

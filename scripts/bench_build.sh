# Sourced: builds the bench exes (bench/) of this checkout, Release, x86_64.
#   bench_build BUILD-DIR UPDATE-HOST TARGET...
bench_build() {
  local build=$1 host=$2
  shift 2
  # Until the top-level CMakeLists adds bench/ itself, it is added from here.
  cat >"$build/add-bench.cmake" <<'CMAKE'
file(READ "${CMAKE_SOURCE_DIR}/CMakeLists.txt" _top)
if(NOT _top MATCHES "add_subdirectory\\(bench\\)")
  add_subdirectory("${CMAKE_SOURCE_DIR}/bench" "${CMAKE_BINARY_DIR}/bench")
endif()
CMAKE
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64-posix.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVINDORAN_UPDATE_HOST="$host" \
    -DCMAKE_PROJECT_AutoupdateVindoran_INCLUDE="$build/add-bench.cmake" >/dev/null
  cmake --build "$build" --target "$@"
}

# Header-only libraries from Debian live in /usr/include beside Linux headers,
# which must never reach a Windows build: expose just them through a folder
# of links in the build tree.
set(_headers_dir ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${_headers_dir})
foreach(_entry SimpleIni.h rapidjson)
  if(NOT EXISTS /usr/include/${_entry})
    message(FATAL_ERROR "/usr/include/${_entry} is missing: run scripts/setup.sh")
  endif()
  file(CREATE_LINK /usr/include/${_entry} ${_headers_dir}/${_entry} SYMBOLIC)
endforeach()
add_library(third_party_headers INTERFACE)
target_include_directories(third_party_headers SYSTEM INTERFACE ${_headers_dir})

# GoogleTest from Debian's source package, built with the cross compiler.
function(add_googletest)
  if(TARGET gtest)
    return()
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

# Shared compile settings and the helpers that declare subsystem libraries and test suites.

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC ON)

add_library(veltrano_options INTERFACE)
target_compile_options(veltrano_options INTERFACE -Wall -Wextra)
if(VELTRANO_WERROR)
  target_compile_options(veltrano_options INTERFACE -Werror)
endif()
if(VELTRANO_SANITIZE)
  target_compile_options(veltrano_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(veltrano_options INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(veltrano_options INTERFACE VELTRANO_SANITIZER_BUILD=1)
endif()
target_compile_definitions(veltrano_options INTERFACE QT_DEPRECATED_WARNINGS)

# veltrano_add_subsystem(<target> [EXCLUDE <folder> ...] [LIBS ...]): a static library of every
# source under the calling directory, its folders by concern included; folders named in EXCLUDE
# belong to a library of their own. Includes name the layer and the folder from src/
# ("data/formats/hdf5/WQM_HDF5Loader.h"), so a cross-layer include shows in every line.
function(veltrano_add_subsystem target)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h"
    "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc" "${CMAKE_CURRENT_SOURCE_DIR}/*.ui")
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}(/|$)")
  endforeach()
  if(NOT sources)
    return() # the layer has no code yet
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(${target} PUBLIC veltrano_options ${ARG_LIBS})
endfunction()

# veltrano_add_test_suite(<name> SOURCES ... [LIBS ...] [GL]): one GoogleTest executable with the
# shared test main. GL suites need a display (xvfb-run) and carry the ctest label "gl"; the others
# run on Qt's offscreen platform.
function(veltrano_add_test_suite name)
  cmake_parse_arguments(ARG "GL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE veltrano_testsupport ${ARG_LIBS})
  # Failed comparisons show Qt values as text.
  target_compile_options(${name} PRIVATE
    "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/common/QtPrinters.h")
  if(ARG_GL)
    set(labels gl)
    set(env "VELTRANO_TEST_GL=1")
  else()
    set(labels unit)
    set(env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT 900)
endfunction()

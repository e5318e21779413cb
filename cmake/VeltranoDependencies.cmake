# Finds every outside library the viewer uses and fails with the name of the Debian package
# that provides a missing one (scripts/install-deps.sh installs them all).

macro(veltrano_require found what package)
  if(NOT ${found})
    message(FATAL_ERROR "${what} was not found. Install the Debian package '${package}' "
                        "(scripts/install-deps.sh installs every dependency).")
  endif()
endmacro()

find_package(Qt5 5.15 QUIET COMPONENTS Core Gui Widgets Network OpenGL Xml Test)
veltrano_require(Qt5_FOUND "Qt 5 (Core, Gui, Widgets, Network, OpenGL, Xml, Test)" "qtbase5-dev")
find_package(Qt5WebKitWidgets QUIET)
veltrano_require(Qt5WebKitWidgets_FOUND "QtWebKit (Qt5WebKitWidgets)" "libqt5webkit5-dev")

find_package(HDF5 QUIET COMPONENTS C CXX)
if(NOT HDF5_FOUND OR NOT HDF5_CXX_LIBRARIES)
  veltrano_require(FALSE "HDF5 with its C++ API" "libhdf5-dev")
endif()
add_library(veltrano::hdf5 INTERFACE IMPORTED)
target_include_directories(veltrano::hdf5 SYSTEM INTERFACE ${HDF5_INCLUDE_DIRS})
target_link_libraries(veltrano::hdf5 INTERFACE ${HDF5_CXX_LIBRARIES} ${HDF5_LIBRARIES})
target_compile_definitions(veltrano::hdf5 INTERFACE ${HDF5_DEFINITIONS})

find_package(PkgConfig QUIET)
veltrano_require(PKG_CONFIG_FOUND "pkg-config" "pkg-config")
pkg_check_modules(LZ4 QUIET IMPORTED_TARGET liblz4)
veltrano_require(LZ4_FOUND "LZ4" "liblz4-dev")
find_path(FLANN_INCLUDE_DIR flann/flann.hpp)
find_library(FLANN_CPP_LIBRARY flann_cpp)
if(NOT FLANN_INCLUDE_DIR OR NOT FLANN_CPP_LIBRARY)
  veltrano_require(FALSE "FLANN" "libflann-dev")
endif()
add_library(veltrano::flann INTERFACE IMPORTED)
target_include_directories(veltrano::flann SYSTEM INTERFACE ${FLANN_INCLUDE_DIR})
target_link_libraries(veltrano::flann INTERFACE ${FLANN_CPP_LIBRARY} PkgConfig::LZ4)

find_path(ANNOY_INCLUDE_DIR annoylib.h
  PATHS /usr/lib/R/site-library/RcppAnnoy/include /usr/local/lib/R/site-library/RcppAnnoy/include)
find_path(ANNOY_KISSRANDOM_DIR kissrandom.h
  PATHS /usr/lib/R/site-library/RcppAnnoy/include /usr/local/lib/R/site-library/RcppAnnoy/include)
if(NOT ANNOY_INCLUDE_DIR OR NOT ANNOY_KISSRANDOM_DIR)
  veltrano_require(FALSE "Annoy's headers (annoylib.h, kissrandom.h)" "r-cran-rcppannoy")
endif()
add_library(veltrano::annoy INTERFACE IMPORTED)
target_include_directories(veltrano::annoy SYSTEM INTERFACE ${ANNOY_INCLUDE_DIR})
find_package(Threads REQUIRED)
target_link_libraries(veltrano::annoy INTERFACE Threads::Threads)

find_path(LODEPNG_INCLUDE_DIR lodepng.h)
find_library(LODEPNG_LIBRARY lodepng)
if(NOT LODEPNG_INCLUDE_DIR OR NOT LODEPNG_LIBRARY)
  veltrano_require(FALSE "LodePNG" "liblodepng-dev")
endif()
add_library(veltrano::lodepng INTERFACE IMPORTED)
target_include_directories(veltrano::lodepng SYSTEM INTERFACE ${LODEPNG_INCLUDE_DIR})
target_link_libraries(veltrano::lodepng INTERFACE ${LODEPNG_LIBRARY})

find_package(ZLIB QUIET)
veltrano_require(ZLIB_FOUND "zlib" "zlib1g-dev")

find_package(OpenMP QUIET COMPONENTS CXX)
veltrano_require(OpenMP_CXX_FOUND "OpenMP" "libgomp1 (g++) or libomp-dev")

find_package(OpenGL QUIET)
veltrano_require(OPENGL_FOUND "OpenGL" "libgl1-mesa-dev")

if(VELTRANO_BUILD_TESTS)
  find_package(GTest QUIET)
  veltrano_require(GTest_FOUND "GoogleTest" "libgtest-dev")
endif()
if(VELTRANO_BUILD_BENCH)
  find_package(benchmark QUIET)
  veltrano_require(benchmark_FOUND "Google Benchmark" "libbenchmark-dev")
endif()

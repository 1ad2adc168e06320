# cmake --install: the tools (tools/CMakeLists.txt installs them), the shared library,
# the public headers, the library's data, the Tcl package, a CMake package and a
# pkg-config file. Every installed file finds the others relative to itself, so an
# installation works wherever it is put or moved to. CPack makes the Debian package
# of the same files under /usr (cpack -G DEB in the build folder, or scripts/package).
include(CMakePackageConfigHelpers)

set(DSPPLUGIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dspplugin)

install(TARGETS dspplugin EXPORT dsppluginTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS dspplugin_tcl LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/dspplugin)
install(FILES ${DSPPLUGIN_TCL_PACKAGE_DIR}/pkgIndex.tcl DESTINATION ${CMAKE_INSTALL_LIBDIR}/dspplugin)
install(FILES ${PROJECT_SOURCE_DIR}/platform/acg/data/ip_catalog.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/dspplugin)

# The headers keep the spelling they have inside the project: with
# -I PREFIX/include/dspplugin, #include "waveviewer/HDSWaConverter.h".
foreach(layer platform waveviewer dsp)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/dspplugin
    FILES_MATCHING PATTERN "*.h" PATTERN "data" EXCLUDE)
endforeach()

# The guide, with the pages and pictures it links to.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

# find_package(dspplugin 0.1) and the target dspplugin::dspplugin.
install(EXPORT dsppluginTargets NAMESPACE dspplugin:: DESTINATION ${DSPPLUGIN_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/dsppluginConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dsppluginConfig.cmake INSTALL_DESTINATION ${DSPPLUGIN_CMAKE_DIR})
# Before 1.0 a minor version may change the interface: 0.1 takes 0.1.x only.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dsppluginConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dsppluginConfig.cmake ${PROJECT_BINARY_DIR}/dsppluginConfigVersion.cmake
  DESTINATION ${DSPPLUGIN_CMAKE_DIR})

# pkg-config: the prefix is found from the .pc file's own folder.
file(RELATIVE_PATH DSPPLUGIN_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" DSPPLUGIN_PC_TO_PREFIX "${DSPPLUGIN_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/dspplugin.pc.in ${PROJECT_BINARY_DIR}/dspplugin.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dspplugin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The Debian package. Its run-time dependencies are named by package: the C and C++
# run-times, libxml2, the Tcl 8.6 library and shell (for the Tcl package), Boost's
# thread library of the version built against, and the line editor dspsh uses.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dspplugin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "DSP plug-in library: wave data conversion and DSP sources, with its tools and Tcl package")
set(CPACK_PACKAGE_DESCRIPTION
  "Converts the DSP tool's wave data (.wfv) into waveform databases and wave configurations, and gives design projects DSP sources. Holds the shared library, its headers, CMake and pkg-config files, the Tcl package dspplugin and the tools wfv2wdb, wfvinfo, wfvgen, wcfgstyle, wavediff and dspsh.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# The shlibs file lets other packages depend on the library's soname, and the
# library in /usr/lib gets the ldconfig run on install and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "DSP plug-in library developers <dspplugin@example.org>")
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgcc-s1, libxml2, libtcl8.6, tcl8.6, libboost-thread${Boost_VERSION_MAJOR}.${Boost_VERSION_MINOR}.${Boost_VERSION_PATCH}, libedit2")
include(CPack)

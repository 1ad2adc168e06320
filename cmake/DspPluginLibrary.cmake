# libdspplugin.so: the plug-in the suite loads, holding the platform layer (which
# stands for the suite here), the wave conversion and the DSP sources. It is made of
# the three static libraries whole, so their objects are compiled once for the tests
# (which link the archives) and for the shared library; loading it runs every static
# initialiser, the DSP source kind's registration among them.
#
# Only the library's own names are exported (cmake/dspplugin.map); the template code
# of the standard library and Boost it instantiates stays inside.

# What a program or library of the build needs to compile against the layers'
# headers without linking any of them: the tools' helper libraries use it, and each
# program then links either the shared library or the static ones, never both.
add_library(dspplugin_headers INTERFACE)
target_link_libraries(dspplugin_headers INTERFACE Boost::boost)
target_include_directories(dspplugin_headers SYSTEM INTERFACE ${TCL_INCLUDE_PATH} ${LIBXML2_INCLUDE_DIRS})

# The catalogue's place relative to the library's folder, the same in the build
# folder (copied there below) and in every installation.
file(RELATIVE_PATH DSPPLUGIN_CATALOG_FROM_LIBRARY ${CMAKE_INSTALL_FULL_LIBDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/dspplugin/ip_catalog.xml)
configure_file(${PROJECT_SOURCE_DIR}/platform/acg/data/ip_catalog.xml ${DSPPLUGIN_DATA_DIR}/ip_catalog.xml COPYONLY)

add_library(dspplugin SHARED ${PROJECT_SOURCE_DIR}/platform/acg/HACGCatalogLocation.cpp)
add_library(dspplugin::dspplugin ALIAS dspplugin)
target_compile_definitions(dspplugin PRIVATE
  DSPPLUGIN_IP_CATALOG_BESIDE_LIBRARY="${DSPPLUGIN_CATALOG_FROM_LIBRARY}")
target_link_libraries(dspplugin
  PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,waveviewer,dsp>" ${CMAKE_DL_LIBS}
  PUBLIC Boost::headers)
# A shared library that leaves a symbol undefined fails at link time, not at load time;
# except where clang's sanitizer and coverage run-times are left for the program to bring.
set(DSPPLUGIN_NO_UNDEFINED "LINKER:--no-undefined")
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (DSPPLUGIN_SANITIZE OR DSPPLUGIN_FUZZ))
  set(DSPPLUGIN_NO_UNDEFINED "")
endif()
target_link_options(dspplugin PRIVATE
  "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/dspplugin.map" ${DSPPLUGIN_NO_UNDEFINED})
set_property(TARGET dspplugin APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/dspplugin.map)
target_compile_features(dspplugin PUBLIC cxx_std_17)
target_include_directories(dspplugin PUBLIC
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>"
  "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/dspplugin>")
set_target_properties(dspplugin PROPERTIES
  # The platform library comes with waveviewer and dsp, and is taken whole as well.
  LINK_LIBRARY_OVERRIDE_platform WHOLE_ARCHIVE
  VERSION ${PROJECT_VERSION}
  # Before 1.0 every minor version may change the interface.
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
  LIBRARY_OUTPUT_DIRECTORY ${DSPPLUGIN_LIBRARY_DIR}
  EXPORT_NAME dspplugin)

# Install rules: the filter and its utility library, the public headers, the host kit
# (librbhost.so and include/rbhost/), the Parquet writer on it (librbparquet.so and
# include/rbparquet/), a pkg-config file for each of rbfilter and rbhost, a CMake package
# (find_package(rbfilter) gives rbfilter::rbfilter, rbfilter::quorvel, rbfilter::rbhost and
# rbfilter::rbparquet), the tools and rbdump's man page.
include(CMakePackageConfigHelpers)

set(RBFILTER_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rbfilter)

# Installed headers live in include/rbfilter/: both <rbfilter/filter.h> and <filter.h> work.
target_include_directories(rbfilter INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# The kit is built with the tools; its shared form is the one installed.
set(rbfilter_installed_libraries rbfilter quorvel)
if(TARGET rbhost_shared)
  list(APPEND rbfilter_installed_libraries rbhost_shared)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/hostkit/include/rbhost
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
endif()
if(TARGET rbparquet_shared)
  list(APPEND rbfilter_installed_libraries rbparquet_shared)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/parquet/include/rbparquet
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
endif()
install(TARGETS ${rbfilter_installed_libraries} EXPORT rbfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The C headers and the C++ ones that the host kit's headers include.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rbfilter
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(EXPORT rbfilterTargets NAMESPACE rbfilter:: DESTINATION ${RBFILTER_CMAKE_DIR})

set(rbfilter_config_in ${PROJECT_BINARY_DIR}/rbfilterConfig.cmake.in)
file(WRITE ${rbfilter_config_in} [=[
@PACKAGE_INIT@
include("${CMAKE_CURRENT_LIST_DIR}/rbfilterTargets.cmake")
check_required_components(rbfilter)
]=])
configure_package_config_file(${rbfilter_config_in} ${PROJECT_BINARY_DIR}/rbfilterConfig.cmake
  INSTALL_DESTINATION ${RBFILTER_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rbfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rbfilterConfig.cmake
              ${PROJECT_BINARY_DIR}/rbfilterConfigVersion.cmake
  DESTINATION ${RBFILTER_CMAKE_DIR})

# pkg-config: hosts usually dlopen the filter, but may link it; quorvel comes along in Libs,
# since a host calls its utilities (UTSetGlobalOption) itself. The prefix is found from the
# .pc file's own place, so `cmake --install --prefix` works too.
file(RELATIVE_PATH rbfilter_pc_to_prefix
     ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" rbfilter_pc_to_prefix "${rbfilter_pc_to_prefix}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/rbfilter.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@rbfilter_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: rbfilter
Description: @PROJECT_DESCRIPTION@
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lrbfilter -lquorvel
Cflags: -I${includedir} -I${includedir}/rbfilter
]=])
install(FILES ${PROJECT_BINARY_DIR}/rbfilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The kit loads the filter at run time (beside librbhost.so by default), so it links neither
# the filter nor the utility library; its headers need C++20 and include the filter's as
# <rbfilter/...>.
if(TARGET rbhost_shared)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/rbhost.pc @ONLY CONTENT [=[
prefix=${pcfiledir}/@rbfilter_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: rbhost
Description: Host kit of rbfilter: databases as typed columnar batches (C++20)
Version: @PROJECT_VERSION@
Libs: -L${libdir} -lrbhost
Cflags: -I${includedir}
]=])
  install(FILES ${PROJECT_BINARY_DIR}/rbhost.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

foreach(tool rbdump rbmake)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET rbdump)
  install(FILES ${PROJECT_SOURCE_DIR}/man/rbdump.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

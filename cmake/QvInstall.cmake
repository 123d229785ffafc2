# What `cmake --install` puts in the prefix: the engine's headers (include/qvengine/engine/...),
# its static libraries, the CMake package (find_package(qvengine CONFIG): qvengine::engine
# and one target per layer) and a pkg-config file (qvengine.pc).
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/engine/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qvengine/engine
        FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.inc")
install(TARGETS ${QV_LAYER_TARGETS} qvengine EXPORT qvengineTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
set(QV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qvengine)
install(EXPORT qvengineTargets NAMESPACE qvengine:: DESTINATION ${QV_CMAKE_DIR})

# The drawing libraries' pkg-config names, for the package's own lookup and for qvengine.pc.
set(QV_DRAWING_MODULES cairo pango pangocairo fontconfig libjpeg freetype2 harfbuzz harfbuzz-subset libdeflate)
list(JOIN QV_DRAWING_MODULES " " QV_DRAWING_MODULES_TEXT)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qvengineConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qvengineConfig.cmake INSTALL_DESTINATION ${QV_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvengineConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvengineConfig.cmake ${PROJECT_BINARY_DIR}/qvengineConfigVersion.cmake
        DESTINATION ${QV_CMAKE_DIR})

# Static libraries link in dependency order, top layer first.
set(QV_PC_LIBS)
foreach(target IN LISTS QV_LAYER_TARGETS)
  get_target_property(kind ${target} TYPE)
  if(NOT kind STREQUAL "INTERFACE_LIBRARY")
    list(PREPEND QV_PC_LIBS "-l${target}")
  endif()
endforeach()
list(JOIN QV_PC_LIBS " " QV_PC_LIBS)
# Relocatable: the prefix is found from where the file lies (lib/pkgconfig/qvengine.pc), so
# `cmake --install --prefix` anywhere gives a file that names that prefix.
file(RELATIVE_PATH QV_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
set(QV_PC_PREFIX "\${pcfiledir}/${QV_PC_UP}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qvengine.pc.in ${PROJECT_BINARY_DIR}/qvengine.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qvengine.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

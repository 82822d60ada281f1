# The Debian package `qmvk` (`cpack -G DEB` in a build folder; it lands in
# <build>/package): everything `cmake --install` puts in place, under /usr,
# its dependencies computed from the modules (dpkg-shlibdeps) plus a Java
# runtime, and maintainer scripts that register the component servers in the
# machine's registry at installation and take them out at removal
# (docs/packaging.md).
include_guard(GLOBAL)
if(NOT TARGET qmvk)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qmvk)
set(CPACK_PACKAGE_VENDOR Quillmere)
set(CPACK_PACKAGE_CONTACT "Quillmere qmvk maintainers <qmvk@quillmere.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quillmere signature capture for Java: the native library and its components")
set(CPACK_PACKAGE_DESCRIPTION "The native half of the com.quillmere.signature Java library (libqmvk.so, its jar),
the qmwin layer it runs on, the stand-in signature and wizard COM servers registered in the
machine's registry, the registry tools qmreg and qmregsvr, and the debug output viewer qmdbgview.")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION java)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libqmwin.so is the package's own, in its private module folder: dpkg-shlibdeps finds it there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CPACK_PACKAGING_INSTALL_PREFIX}/${QM_INSTALL_MODULEDIR})
# The JNI library needs a JVM to load it; the classes are built for Java 17.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "default-jre-headless (>= 2:1.17) | java17-runtime-headless")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# A source package (`package_source`) holds the tree without its builds.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git" "/build/")

set(qm_deb_scripts "")
set(QM_PACKAGE_BINDIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR})
set(QM_PACKAGE_MODULEDIR ${CPACK_PACKAGING_INSTALL_PREFIX}/${QM_INSTALL_MODULEDIR})
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/${script}.in ${CMAKE_BINARY_DIR}/packaging/debian/${script}
                 @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND qm_deb_scripts ${CMAKE_BINARY_DIR}/packaging/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${qm_deb_scripts})

include(CPack)

# Where an installed qmvk lives, and the rules that put it there
# (docs/packaging.md). The folders are relative to the prefix, so that
# `cmake --install <build> --prefix <any>` and the Debian package (prefix
# /usr) take the same layout:
#   QM_INSTALL_JNIDIR     the JNI library, where Debian's JVMs look by default
#   QM_INSTALL_MODULEDIR  libqmwin.so and the component servers, side by side
#   QM_INSTALL_JAVADIR    the jars
#   QM_INSTALL_MAVENDIR   the Maven repository (the POM, the sources and Javadoc jars)
#   QM_INSTALL_INCLUDEDIR the headers of the layer and of the components' interfaces
# Every installed module finds the layer through a run path relative to
# itself ($ORIGIN): a copied or relocated prefix keeps working, and no
# module carries a path of the build.
include_guard(GLOBAL)

# Debian's multiarch folder for every prefix, not only /usr (GNUInstallDirs'
# own rule): the package is staged from a build configured for /usr/local.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)

set(QM_INSTALL_JNIDIR ${CMAKE_INSTALL_LIBDIR}/jni)
set(QM_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/qmvk)
set(QM_INSTALL_JAVADIR ${CMAKE_INSTALL_DATADIR}/java)
set(QM_INSTALL_MAVENDIR ${CMAKE_INSTALL_DATADIR}/maven-repo)
set(QM_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qmvk)

# The build tree's run paths are relative too ($ORIGIN/../lib for bin/), so
# a copied lib/ folder finds itself.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# _qm_origin_rpath(<var> <installed folder>): the run path from that folder
# to the module folder.
function(_qm_origin_rpath var from)
  # (Relative folders are compared under one stand-in prefix.)
  set(from_abs ${from})
  set(to_abs ${QM_INSTALL_MODULEDIR})
  foreach(path from_abs to_abs)
    if(NOT IS_ABSOLUTE ${${path}})
      set(${path} /qm-prefix/${${path}})
    endif()
  endforeach()
  file(RELATIVE_PATH relative ${from_abs} ${to_abs})
  if(relative STREQUAL "")
    set(${var} "$ORIGIN" PARENT_SCOPE)
  else()
    set(${var} "$ORIGIN/${relative}" PARENT_SCOPE)
  endif()
endfunction()

# Called once every target exists (at the end of the top folder).
function(qm_install_product)
  if(NOT TARGET qmvk)
    return()
  endif()
  _qm_origin_rpath(module_rpath ${QM_INSTALL_MODULEDIR})
  _qm_origin_rpath(jni_rpath ${QM_INSTALL_JNIDIR})
  _qm_origin_rpath(tool_rpath ${CMAKE_INSTALL_BINDIR})

  set(modules qmwin qmsig qmwiz)
  set(tools qmreg qmregsvr qmdbgview)
  set_target_properties(${modules} PROPERTIES INSTALL_RPATH "${module_rpath}")
  set_target_properties(qmvk PROPERTIES INSTALL_RPATH "${jni_rpath}")
  # (qmdbgview needs nothing of the package.)
  set_target_properties(qmreg qmregsvr PROPERTIES INSTALL_RPATH "${tool_rpath}")

  install(TARGETS ${modules} LIBRARY DESTINATION ${QM_INSTALL_MODULEDIR} COMPONENT runtime)
  install(TARGETS qmvk LIBRARY DESTINATION ${QM_INSTALL_JNIDIR} COMPONENT runtime)
  install(TARGETS ${tools} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

  # A component author's headers: the layer's Windows-named ones and the
  # components' interfaces, in a folder of their own (a windows.h straight
  # in /usr/include would shadow every other).
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/platform/include/ DESTINATION ${QM_INSTALL_INCLUDEDIR}
          COMPONENT development)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/quillmere/com DESTINATION ${QM_INSTALL_INCLUDEDIR}/quillmere
          COMPONENT development)
  file(RELATIVE_PATH pc_to_prefix /qm-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /qm-prefix)
  set(QM_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
  string(REGEX REPLACE "/$" "" QM_PC_PREFIX "${QM_PC_PREFIX}")
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/qmwin.pc.in ${CMAKE_BINARY_DIR}/qmwin.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/qmwin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

  # The POM, the sources and the Javadoc jar where Maven finds them, in
  # Debian's repository folder; the jar itself lies in share/java once, and
  # the repository links to it.
  if(TARGET qmvk_java)
    get_target_property(jar qmvk_java JAR_FILE)
    get_target_property(pom qmvk_java QMVK_POM)
    get_target_property(sources_jar qmvk_java QMVK_SOURCES_JAR)
    get_target_property(javadoc_jar qmvk_java QMVK_JAVADOC_JAR)
    if(pom AND sources_jar AND javadoc_jar)
      set(repo ${QM_INSTALL_MAVENDIR}/com/quillmere/qmvk/${PROJECT_VERSION})
      install(FILES ${pom} ${sources_jar} ${javadoc_jar} DESTINATION ${repo} COMPONENT java)
      get_filename_component(jar_name ${jar} NAME)
      file(RELATIVE_PATH to_jar /qm-prefix/${repo} /qm-prefix/${QM_INSTALL_JAVADIR}/${jar_name})
      install(CODE "file(CREATE_LINK [[${to_jar}]] \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${repo}/${jar_name}\" SYMBOLIC)"
              COMPONENT java)
    endif()
  endif()

  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)
  install(FILES ${PROJECT_SOURCE_DIR}/java/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/java COMPONENT documentation)
endfunction()

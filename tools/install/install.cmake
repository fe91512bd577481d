# install.cmake - what `cmake --install` puts under the prefix, the man
# pages, and the Debian package (`cpack -G DEB`). Included by the top
# CMakeLists.txt after every program target exists.
#
#   bin/                          finlines finlines-shot finlines-batch mesh2dat
#   FINLINES_INSTALL_DATA_DIR     the four bundled models and data/README.md
#   share/doc/finlines/           README.md, docs/, copyright, changelog.gz
#   share/man/man1/               PROGRAM.1.gz, one a program
#
# Our own libraries are static and the rest are the system's, so the
# installed programs run from any prefix with no RPATH and no environment.
# The test and benchmark programs are not installed.

# The programs and the NAME line of each one's man page: one row each.
set(FINLINES_INSTALLED_PROGRAMS)
set(FINLINES_MAN_NAME_finlines "draws the feature lines of triangle meshes in a window")
set(FINLINES_MAN_NAME_finlines-shot "draws what the finlines viewer shows into a PNG or SVG file, without a display")
set(FINLINES_MAN_NAME_finlines-batch "draws many pictures of many meshes with finlines-shot's frame, on every core")
set(FINLINES_MAN_NAME_mesh2dat "converts a mesh file to the finlines model format")
# Each program's page under docs/, from which its man page takes the
# sections --help has no place for (tools/install/man_extras.py).
set(FINLINES_PAGE_finlines docs/viewer.md)
set(FINLINES_PAGE_finlines-shot docs/shot.md)
set(FINLINES_PAGE_finlines-batch docs/batch.md)
set(FINLINES_PAGE_mesh2dat docs/mesh2dat.md)
foreach(program finlines finlines-shot finlines-batch mesh2dat)
  if(TARGET ${program})
    list(APPEND FINLINES_INSTALLED_PROGRAMS ${program})
  endif()
endforeach()

install(TARGETS ${FINLINES_INSTALLED_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/face.dat data/venus.dat data/lrover.dat data/sparks.dat data/README.md
        DESTINATION ${FINLINES_INSTALL_DATA_DIR})
# docs/ keeps its name so that README's links to docs/... hold.
install(FILES README.md CHANGELOG.md tools/install/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})
# "Open with finlines" for mesh files in a desktop's file manager; in a
# terminal, where the viewer's banner waits for Enter.
install(FILES tools/install/finlines.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The release's changelog, in the form Debian keeps one (a package whose
# version has no Debian revision carries it as changelog.gz), dated by the
# checkout's last commit so that a rebuild of it makes the same package
# (SOURCE_DATE_EPOCH when set; the time of configuring outside a checkout).
# string(TIMESTAMP) reads SOURCE_DATE_EPOCH; the commit's time stands in for it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND GIT_FOUND AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_CURRENT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  string(TIMESTAMP FINLINES_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP FINLINES_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
set(FINLINES_MAINTAINER "finlines developers <finlines@example.org>")
# Written only when it changes, so that a new configure rebuilds nothing.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package/changelog
     CONTENT "finlines (${PROJECT_VERSION}) unstable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n -- ${FINLINES_MAINTAINER}  ${FINLINES_RELEASE_DATE}\n")

# Man pages: help2man at build time from each program's --help, gzipped as
# Debian wants them. help2man takes a "Usage:" line as the synopsis; our
# programs print "usage:", which tools/install/man_help.sh turns for it. The
# footer carries the project version rather than the checkout's revision,
# so that the pages and the package do not change with every commit.
find_program(HELP2MAN help2man)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(GZIP gzip REQUIRED)
set(FINLINES_MAN_PAGES)
if(HELP2MAN)
  foreach(program ${FINLINES_INSTALLED_PROGRAMS})
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    set(extras ${CMAKE_BINARY_DIR}/man/${program}.h2m)
    set(source_page ${CMAKE_CURRENT_SOURCE_DIR}/${FINLINES_PAGE_${program}})
    add_custom_command(
      OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/install/man_extras.py
              ${source_page} ${program} ${extras}
      COMMAND ${HELP2MAN} --no-info --name=${FINLINES_MAN_NAME_${program}}
              --version-string=${program}\ ${PROJECT_VERSION}
              --include=${extras} --output=${page}.raw
              "sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/install/man_help.sh $<TARGET_FILE:${program}>"
      COMMAND awk -v out=${page} -f ${CMAKE_CURRENT_SOURCE_DIR}/tools/install/man_tables.awk ${page}.raw
      COMMAND ${GZIP} -9nf ${page}
      DEPENDS ${program} ${CMAKE_CURRENT_SOURCE_DIR}/tools/install/man_help.sh
              ${CMAKE_CURRENT_SOURCE_DIR}/tools/install/man_extras.py
              ${CMAKE_CURRENT_SOURCE_DIR}/tools/install/man_tables.awk ${source_page}
      COMMENT "Man page of ${program}"
      VERBATIM)
    list(APPEND FINLINES_MAN_PAGES ${page}.gz)
  endforeach()
  add_custom_target(finlines_man_pages ALL DEPENDS ${FINLINES_MAN_PAGES})
  install(FILES ${FINLINES_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found (Debian: help2man): the build and the install go on "
                  "without man pages")
  add_custom_target(finlines_man_pages)
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                   COMMAND ${GZIP} -9nkf ${CMAKE_BINARY_DIR}/package/changelog
                   DEPENDS ${CMAKE_BINARY_DIR}/package/changelog VERBATIM)
add_custom_target(finlines_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything `cmake --install` copies, for a build that makes only that.
add_custom_target(finlines_installed DEPENDS ${FINLINES_INSTALLED_PROGRAMS} finlines_man_pages
                  finlines_changelog)
# The Python module installs itself (python/CMakeLists.txt) where it is built.
if(TARGET finlines_python)
  add_dependencies(finlines_installed finlines_python)
endif()

# The Debian package: `cpack -G DEB` in the build folder writes
# finlines_VERSION_ARCH.deb, the files above under /usr, its dependencies
# found by dpkg-shlibdeps from the installed programs. Configure with
# -DCMAKE_INSTALL_PREFIX=/usr so that the data folder built into the programs
# is the package's.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME finlines)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FINLINES_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FINLINES_MAINTAINER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "feature-line viewer for triangle meshes")
# The long description, after the summary line; CPack indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "finlines draws the silhouettes, ridges, valleys and intersection curves of
triangle meshes over the flat-shaded object or alone, plainly or in a
charcoal style, one triangle at a time with OpenGL depth and stencil tests.
.
The package holds the viewer (finlines), its headless twin that writes PNG
and SVG pictures without a display (finlines-shot), a batch renderer for
many meshes and views (finlines-batch), a converter from common mesh
formats (mesh2dat) and four bundled models.")
include(CPack)

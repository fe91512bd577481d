# Installs the Python module where the interpreter it was built for looks
# under the prefix of this install (CMAKE_INSTALL_PREFIX here is the one
# given to `cmake --install --prefix`, or the configured one):
#   /usr        lib/python3/dist-packages      (Debian's own packages)
#   /usr/local  lib/python3.N/dist-packages    (Debian's python3 reads it)
#   any other   lib/python3.N/site-packages    (a venv, ~/.local's user site,
#                                               PYTHONPATH=PREFIX/lib/...)
# On an interpreter that is not Debian's, dist-packages is site-packages.
# The variables come from python/CMakeLists.txt.
if(finlines_python_dir)
  set(dir "${finlines_python_dir}")
elseif(finlines_python_packages STREQUAL "dist" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(dir lib/python3/dist-packages)
elseif(finlines_python_packages STREQUAL "dist" AND CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  set(dir lib/python${finlines_python_version}/dist-packages)
else()
  set(dir lib/python${finlines_python_version}/site-packages)
endif()
file(INSTALL "${finlines_module}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${dir}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Stripped as install(TARGETS) strips the programs (`cmake --install --strip`,
# the Debian package).
if(CMAKE_INSTALL_DO_STRIP AND finlines_strip)
  get_filename_component(name "${finlines_module}" NAME)
  execute_process(COMMAND "${finlines_strip}" --strip-unneeded "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}/${name}")
endif()
